#include "platform/stop_signal.h"

#include "platform/posix/stop_signal_set.h"

namespace vantel::platform {

// Blocked here, the signals stay pending until sigwait takes them; threads started later inherit
// the mask, so none of them is chosen to die of one.
StopSignals::StopSignals() {
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::~StopSignals() {
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// A member, not static: the signals are blocked only while the object lives, and sigwait on an
// unblocked one is undefined.
void StopSignals::WaitForStop() {  // NOLINT(readability-convert-member-functions-to-static)
    const sigset_t set = StopSignalSet();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
}

}  // namespace vantel::platform
