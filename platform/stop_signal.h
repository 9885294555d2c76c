#pragma once

namespace vantel::platform {

// The requests to stop that a program started from a terminal or a script gets: an interrupt,
// a termination, its terminal hanging up. While the object lives they no longer end the
// process; WaitForStop waits for one. Make it before starting any thread, which then leaves these
// requests to it. One per process.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Blocks until a request to stop arrives.
    void WaitForStop();
};

}  // namespace vantel::platform
