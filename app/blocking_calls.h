#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vantel {

// Carries calls from worker threads to the window's thread, each caller waiting until its call
// has run, and releases every waiting caller when the window begins to close, so a worker
// blocked in a window call can never hold up the end. Every hand-over between the threads goes
// through this object's lock; the toolkit only has to wake the window's thread.
class BlockingCalls {
  public:
    // wake: asks the window's thread, through the toolkit's own queue, to call RunPending. It is
    // called with this object's lock held, so it must only post. Calls run on the thread that
    // creates this object.
    explicit BlockingCalls(std::function<void()> wake);
    BlockingCalls(const BlockingCalls&) = delete;
    BlockingCalls& operator=(const BlockingCalls&) = delete;

    // Runs the call on the window's thread and returns once it has run: at once when called on
    // that thread. Returns false without running it, or without waiting for it to end, once
    // Close has been called. The call must own whatever it uses: it may still run after its
    // caller has been released.
    bool Run(std::function<void()> call);
    // Runs the calls waiting now; on the window's thread, when wake has asked for it.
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

}  // namespace vantel
