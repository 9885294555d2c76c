#include "platform/interrupt_watch.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/posix/stop_signal_set.h"

namespace vantel::platform {

struct InterruptWatch::Watcher {
    explicit Watcher(StopRequest& stop) : request(stop) {}

    // Blocked signals stay pending until sigwait takes them here, so no other thread is
    // interrupted in a system call and none is chosen to die of one.
    void Run() {
        const sigset_t set = StopSignalSet();
        bool raised = false;
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) {
                continue;
            }
            if (closing.load()) {
                return;
            }
            if (raised) {
                _exit(kInterruptedExitCode);
            }
            raised = true;
            request.Raise();
        }
    }

    StopRequest& request;
    std::atomic<bool> closing{false};
    std::thread thread;
};

InterruptWatch::InterruptWatch(StopRequest& request)
    : watcher_(std::make_unique<Watcher>(request)) {
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher_->thread = std::thread([watcher = watcher_.get()] { watcher->Run(); });
}

InterruptWatch::~InterruptWatch() {
    watcher_->closing.store(true);
    // A signal aimed at the watcher's thread alone wakes its sigwait.
    pthread_kill(watcher_->thread.native_handle(), SIGINT);
    watcher_->thread.join();
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace vantel::platform
