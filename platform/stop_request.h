#pragma once

#include <atomic>

namespace vantel::platform {

// A request that work stop at its next safe point. Raised from any thread (the command line's
// interrupt watch raises it on Ctrl-C); the work asks Raised() between its steps. Never lowered.
class StopRequest {
  public:
    void Raise() { raised_.store(true); }
    bool Raised() const { return raised_.load(); }

  private:
    std::atomic<bool> raised_{false};
};

// Whether the request is given and raised: work that was handed none never stops early.
inline bool StopRaised(const StopRequest* request) {
    return request != nullptr && request->Raised();
}

}  // namespace vantel::platform
