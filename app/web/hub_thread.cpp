/*
 * Hands tasks from the posting threads to the one thread in Run through a locked queue, oldest
 * first.
 */
#include "app/web/hub_thread.h"

#include <utility>

namespace vantel {

void HubThread::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_one();
}

void HubThread::Run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            posted_.wait(lock, [&] { return !tasks_.empty(); });
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // The lock is released by now, so a task may itself call Post.
        task();
    }
}

}  // namespace vantel
