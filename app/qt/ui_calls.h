#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vantel::qt {

// Carries calls from worker threads to the UI thread, each caller waiting until its call has run,
// and lets the window release every waiting caller when it begins to close, so a worker blocked
// in a window call can never hold up the shutdown.
//
// The calls wait in a queue of this object's own; the event posted to the UI thread carries no
// data, so every hand-over between the threads goes through this object's lock.
class UiCalls final : public QObject {
    Q_OBJECT

  public:
    // Calls run on the thread that creates this object (the UI thread), and only while it
    // exists.
    UiCalls() = default;
    UiCalls(const UiCalls&) = delete;
    UiCalls& operator=(const UiCalls&) = delete;

    // Runs the call on the UI thread and returns once it has run: at once when called on the UI
    // thread. Returns false without running it, or without waiting for it to end, once Close has
    // been called. The call must own whatever it uses: it may still run after its caller has
    // been released.
    bool Run(std::function<void()> call);

    // From now on calls return at once without effect; callers waiting now are released.
    void Close();
    bool IsClosed() const;

  private:
    struct Pending {
        std::function<void()> call;
        bool done = false;
    };
    // Runs the oldest waiting call; one is posted for each call queued.
    Q_INVOKABLE void RunNext();

    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<Pending>> queue_;
    std::condition_variable changed_;
    bool closed_ = false;
};

}  // namespace vantel::qt
