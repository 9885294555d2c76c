#pragma once

#include <cstdint>

namespace vantel::platform {

// The system's millisecond tick counter and sleep. Deadlines are measured as the unsigned
// difference of two readings, so the 32-bit wrap (every 49.7 days) does no harm.
class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds on a steady clock, truncated to 32 bits.
    virtual uint32_t TickCount() = 0;
    // Blocks the calling thread for at least ms milliseconds.
    virtual void Sleep(uint32_t ms) = 0;
};

// The process-wide steady clock.
Clock& SystemClock();

}  // namespace vantel::platform
