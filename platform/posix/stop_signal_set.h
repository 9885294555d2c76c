#pragma once

#include <signal.h>

namespace vantel::platform {

// The signals that ask a program started from a terminal or a script to stop: an interrupt, a
// termination, its terminal hanging up.
inline sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace vantel::platform
