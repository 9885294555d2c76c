/*
 * Provides one shared millisecond clock on steady time, which changes to the wall clock do not
 * move.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace vantel::platform {
namespace {

class SteadyClock final : public Clock {
  public:
    uint32_t TickCount() override {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        // The cast wraps after 2^32 ms, about 49.7 days; unsigned differences stay right across
        // it.
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace vantel::platform
