#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vantel::win32 {

// Carries calls from worker threads to the window's thread, each caller waiting until its call
// has run, and releases every waiting caller when the window begins to close, so a worker
// blocked in a window call can never hold up the end.
class WindowCalls {
  public:
    // wake: posts the window's own message that makes its thread call RunPending. Calls run on
    // the thread that creates this object.
    explicit WindowCalls(std::function<void()> wake);
    WindowCalls(const WindowCalls&) = delete;
    WindowCalls& operator=(const WindowCalls&) = delete;

    // Runs the call on the window's thread and returns once it has run: at once when called on
    // that thread. Returns false without running it, or without waiting for it to end, once
    // Close has been called. The call must own whatever it uses.
    bool Run(std::function<void()> call);
    // Runs the calls waiting now; on the window's thread, for the message that wake posted.
    void RunPending();
    // From now on calls return at once without effect; callers waiting now are released.
    void Close();

  private:
    struct Pending {
        std::function<void()> call;
        bool done = false;
    };

    const std::thread::id owner_ = std::this_thread::get_id();
    std::function<void()> wake_;
    std::mutex mutex_;
    std::deque<std::shared_ptr<Pending>> queue_;
    std::condition_variable changed_;
    bool closed_ = false;
};

}  // namespace vantel::win32
