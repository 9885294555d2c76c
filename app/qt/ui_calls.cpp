#include "app/qt/ui_calls.h"

#include <QMetaObject>
#include <QThread>

namespace vantel::qt {

bool UiCalls::Run(std::function<void()> call) {
    if (QThread::currentThread() == thread()) {
        if (IsClosed()) {
            return false;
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
    QMetaObject::invokeMethod(this, "RunNext", Qt::QueuedConnection);
    changed_.wait(lock, [&] { return pending->done || closed_; });
    return pending->done;
}

void UiCalls::RunNext() {
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || queue_.empty()) {
            return;
        }
        pending = queue_.front();
        queue_.pop_front();
    }
    pending->call();
    {
        std::lock_guard lock(mutex_);
        pending->done = true;
    }
    changed_.notify_all();
}

void UiCalls::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
    }
    changed_.notify_all();
}

bool UiCalls::IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace vantel::qt
