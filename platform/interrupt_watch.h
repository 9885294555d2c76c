#pragma once

#include <memory>

#include "platform/stop_request.h"

namespace vantel::platform {

// The exit code of a program that the user interrupted: 128 plus the interrupt's signal number,
// as shells report it.
inline constexpr int kInterruptedExitCode = 130;

// Turns the user's interrupts into a stop request while it lives: the first Ctrl-C (on POSIX also
// a termination request or the terminal hanging up) raises the request, from a thread of the
// watch's own; any later one ends the process at once with kInterruptedExitCode, without closing
// anything. Make it before starting any thread: on POSIX the threads started later leave these
// interrupts to the watch. One per process at a time. The request must outlive the watch; after
// the watch is destroyed, interrupts end the process as they did before.
class InterruptWatch {
  public:
    explicit InterruptWatch(StopRequest& request);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

  private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher_;
};

}  // namespace vantel::platform
