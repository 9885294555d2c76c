#include "platform/stop_signal.h"

#include <signal.h>

namespace vantel::platform {
namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

// Blocked here, the signals stay pending until sigwait takes them; threads started later inherit
// the mask, so none of them is chosen to die of one.
StopSignals::StopSignals() {
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::~StopSignals() {
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// A member, not static: the signals are blocked only while the object lives, and sigwait on an
// unblocked one is undefined.
void StopSignals::WaitForStop() {  // NOLINT(readability-convert-member-functions-to-static)
    const sigset_t set = StopSet();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
}

}  // namespace vantel::platform
