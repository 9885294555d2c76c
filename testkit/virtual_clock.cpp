/*
 * Moves virtual time atomically, while the mutex guards only the recorded sleeps.
 */
#include "testkit/virtual_clock.h"

namespace vantel::testing {

void VirtualClock::Sleep(uint32_t ms) {
    {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(ms);
    }
    now_ += ms;
}

void VirtualClock::AdvanceTo(uint64_t time) {
    uint64_t now = now_.load();
    // A failed exchange reloads now, so the loop ends if another thread got further.
    while (now < time && !now_.compare_exchange_weak(now, time)) {
    }
}

std::vector<uint32_t> VirtualClock::Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

}  // namespace vantel::testing
