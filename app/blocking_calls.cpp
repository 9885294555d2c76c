/*
 * A worker's call is queued as a shared record, the window's thread runs it, and the done flag set
 * under the lock releases the worker. Calls made on the owner thread skip the queue, because
 * waiting there for RunPending would deadlock.
 */
#include "app/blocking_calls.h"

namespace vantel {

BlockingCalls::BlockingCalls(std::function<void()> wake) : wake_(std::move(wake)) {}

bool BlockingCalls::Run(std::function<void()> call) {
    if (std::this_thread::get_id() == owner_) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                return false;
            }
        }
        call();
        return true;
    }
    auto pending = std::make_shared<Pending>();
    pending->call = std::move(call);
    std::unique_lock lock(mutex_);
    if (closed_) {
        return false;
    }
    queue_.push_back(pending);
    wake_();
    changed_.wait(lock, [&] { return pending->done || closed_; });
    return pending->done;
}

void BlockingCalls::RunPending() {
    for (;;) {
        std::shared_ptr<Pending> next;
        {
            std::lock_guard lock(mutex_);
            if (closed_ || queue_.empty()) {
                return;
            }
            next = queue_.front();
            queue_.pop_front();
        }
        // Runs with the lock free, so the call may itself use Run or Close.
        next->call();
        {
            std::lock_guard lock(mutex_);
            next->done = true;
        }
        changed_.notify_all();
    }
}

void BlockingCalls::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // A released caller still holds its own reference to its record.
        queue_.clear();
    }
    changed_.notify_all();
}

}  // namespace vantel
