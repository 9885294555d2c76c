#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vantel::qt {

// Carries calls from worker threads to the UI thread, each caller waiting until its call has run,
// and lets the window release every waiting caller when it begins to close, so a worker blocked
// in a window call can never hold up the shutdown.
class UiCalls {
  public:
    // Calls run on the thread of the context object, and only while it exists.
    explicit UiCalls(QObject& context) : context_(context) {}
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
    void Execute(const std::shared_ptr<Pending>& pending);

    QObject& context_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
};

}  // namespace vantel::qt
