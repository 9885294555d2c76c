#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vantel {

// The page's handler thread: a worker that runs the tasks posted to it, one after another, so the
// hub's handlers run on one thread as they do in a window, and the page's main thread never waits
// for them.
class HubThread {
  public:
    HubThread() = default;
    HubThread(const HubThread&) = delete;
    HubThread& operator=(const HubThread&) = delete;

    // From any thread; returns at once.
    void Post(std::function<void()> task);
    // Runs the posted tasks, forever; on the handler thread.
    [[noreturn]] void Run();

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace vantel
