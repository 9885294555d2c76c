#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace vantel::testing {

// A tick counter that moves only when told: by Sleep, by Advance, or by a scripted serial read
// that would have waited. Time is kept in 64 bits; TickCount shows its low 32 bits, so a clock
// started near 0xFFFFFFFF wraps as the real counter does. Safe to use from any thread.
class VirtualClock final : public platform::Clock {
  public:
    explicit VirtualClock(uint32_t startTick = 0) : now_(startTick) {}

    uint32_t TickCount() override { return static_cast<uint32_t>(now_.load()); }
    // Returns at once, having moved the clock by ms; every sleep is recorded.
    void Sleep(uint32_t ms) override;

    // Milliseconds since the virtual epoch, without the 32-bit wrap.
    uint64_t Now() const { return now_.load(); }
    void Advance(uint64_t ms) { now_ += ms; }
    // Moves the clock forward to the time (never backward).
    void AdvanceTo(uint64_t time);

    std::vector<uint32_t> Sleeps() const;

  private:
    std::atomic<uint64_t> now_;
    mutable std::mutex mutex_;
    std::vector<uint32_t> sleeps_;
};

}  // namespace vantel::testing
