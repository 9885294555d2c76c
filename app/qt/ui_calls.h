#pragma once

#include <QObject>
#include <functional>

#include "app/blocking_calls.h"

namespace vantel::qt {

// The worker calls' queue, woken through Qt's event loop. The posted event carries no data, so
// every hand-over between the threads goes through the queue's own lock, where the thread
// sanitizer can see it (Qt's own queue synchronises with futexes, which it cannot).
class UiCalls final : public QObject {
    Q_OBJECT

  public:
    // Calls run on the thread that creates this object (the UI thread), and only while it
    // exists.
    UiCalls() = default;
    UiCalls(const UiCalls&) = delete;
    UiCalls& operator=(const UiCalls&) = delete;

    // As BlockingCalls::Run and BlockingCalls::Close.
    bool Run(std::function<void()> call) { return calls_.Run(std::move(call)); }
    void Close() { calls_.Close(); }

  private:
    Q_INVOKABLE void RunPending() { calls_.RunPending(); }

    BlockingCalls calls_{
        [this] { QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection); }};
};

}  // namespace vantel::qt
