#include "platform/interrupt_watch.h"

#include <windows.h>

#include <atomic>

namespace vantel::platform {
namespace {

// The console calls the handler on a thread of its own, so the watch's state is shared through
// lock-free atomics.
std::atomic<StopRequest*> watchedRequest{nullptr};
std::atomic<int> interruptsSeen{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    StopRequest* request = watchedRequest.load();
    if (request == nullptr) {
        return FALSE;
    }
    if (interruptsSeen.fetch_add(1) > 0) {
        ::TerminateProcess(::GetCurrentProcess(), kInterruptedExitCode);
    }
    request->Raise();
    return TRUE;
}

}  // namespace

struct InterruptWatch::Watcher {};

InterruptWatch::InterruptWatch(StopRequest& request) {
    interruptsSeen.store(0);
    watchedRequest.store(&request);
    // Fails only when the handler list is full; the interrupts then end the process as before.
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    watchedRequest.store(nullptr);
}

}  // namespace vantel::platform
