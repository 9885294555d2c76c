#pragma once

#include <chrono>

namespace vantel::platform {

// Returns at the time point, to within a few microseconds: a sleep ends late by up to the
// system's timer slack (50 us and more), which a device paced to the byte would pass on to
// whoever measures it. Sleeps to just short of the time, then spins; cuts the calling thread's
// timer slack the first time.
void WaitPreciselyUntil(std::chrono::steady_clock::time_point when);

}  // namespace vantel::platform
