#include "app/qt/ui_calls.h"

#include <QMetaObject>
#include <QThread>

namespace vantel::qt {

bool UiCalls::Run(std::function<void()> call) {
    if (QThread::currentThread() == context_.thread()) {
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
    // Posted while holding the lock, so Close cannot slip in between the check and the post.
    QMetaObject::invokeMethod(
        &context_, [this, pending] { Execute(pending); }, Qt::QueuedConnection);
    changed_.wait(lock, [&] { return pending->done || closed_; });
    return pending->done;
}

void UiCalls::Execute(const std::shared_ptr<Pending>& pending) {
    if (IsClosed()) {
        return;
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
    }
    changed_.notify_all();
}

bool UiCalls::IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace vantel::qt
