/*
 * Sleeps until 150 microseconds before the given time, then spins on the steady clock, so that a
 * slightly late wake-up is absorbed by the spin.
 */
#include "platform/precise_wait.h"

#include <sys/prctl.h>

#include <thread>

namespace vantel::platform {
namespace {

constexpr auto kSpinTime = std::chrono::microseconds(150);
constexpr unsigned long kTimerSlackNs = 1000;

}  // namespace

void WaitPreciselyUntil(std::chrono::steady_clock::time_point when) {
    // Timer slack belongs to a thread, so each calling thread cuts its own, once.
    thread_local bool slackCut = false;
    if (!slackCut) {
        ::prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
        slackCut = true;
    }
    std::this_thread::sleep_until(when - kSpinTime);
    while (std::chrono::steady_clock::now() < when) {
    }
}

}  // namespace vantel::platform
