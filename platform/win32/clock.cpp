/*
 * Backs Clock with the system's millisecond tick count, which wraps to zero after about 49.7 days,
 * and ::Sleep.
 */
#include "platform/clock.h"

#include <windows.h>

namespace vantel::platform {
namespace {

class TickClock final : public Clock {
  public:
    uint32_t TickCount() override { return ::GetTickCount(); }
    void Sleep(uint32_t ms) override { ::Sleep(ms); }
};

}  // namespace

Clock& SystemClock() {
    static TickClock clock;
    return clock;
}

}  // namespace vantel::platform
