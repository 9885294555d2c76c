#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vantel::platform::posix {

using SteadyTime = std::chrono::steady_clock::time_point;

// The transmit side of a tty as a bounded write sees it. A seam: a pseudo-terminal's queue is
// always empty, so only a scripted driver can show a drain that never ends.
class TransmitSide {
  public:
    virtual ~TransmitSide() = default;

    virtual SteadyTime Now() = 0;
    // Hands bytes to the driver without blocking; the number taken, 0 when its queue is full.
    // Returns -1 on any other failure.
    virtual int64_t Offer(std::span<const uint8_t> bytes) = 0;
    // Waits up to ms for room in the driver's queue; whether there is some.
    virtual bool WaitForRoom(int ms) = 0;
    // Bytes the driver holds that have not left the host yet.
    virtual size_t Queued() = 0;
    // Discards those bytes; received bytes stay.
    virtual void DropQueued() = 0;
    // Sleeps ms while the driver sends.
    virtual void Pause(int ms) = 0;
};

// How often a write looks whether the driver has sent everything: there is no event for it.
inline constexpr std::chrono::milliseconds kDrainPollInterval{1};

// Writes the bytes and waits until they have left the host, both until the deadline at the
// latest (SteadyTime::max(): no limit). What the driver still holds at the deadline is dropped,
// so it cannot go out later. Returns the number of bytes that left the host.
size_t WriteWithin(TransmitSide& side, std::span<const uint8_t> bytes, SteadyTime deadline);

}  // namespace vantel::platform::posix
