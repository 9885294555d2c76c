#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_device.h"

namespace vantel::soak {

// The one or two faults of the run with this seed: any step, any action, struck once, twice,
// three times or always, after letting up to kMaxSkip occurrences pass. The same seed draws the
// same faults.
std::vector<sim::Fault> DrawFaults(uint64_t seed);

// The faults as `vantel-sim` options: "--fault PacketAck:Nak:2:5 --fault ...".
std::string FaultOptions(const std::vector<sim::Fault>& faults);

inline constexpr int kMaxSkip = 15;

}  // namespace vantel::soak
