#pragma once

#include <string>
#include <vector>

#include "sim/sim_device.h"

namespace vantel::soak {

// The programs a run starts.
struct Programs {
    std::vector<std::string> vantel;  // the program and any arguments before the command's own
    std::string sim;                  // vantel-sim
};

// Where the simulated device's port is made and how `vantel` names it. Empty: the device's own
// path, named as it is. Otherwise the device links its port to `link`, and `vantel` is told
// `name`, for a program that reaches the link under a name of its own (a COM port under Wine).
struct PortSlot {
    std::string link;
    std::string name;
};

// What one run left behind.
struct RunRecord {
    bool deviceStarted = false;
    bool hung = false;               // `vantel` was still running at the deadline and was killed
    int exitCode = -1;               // -1: killed, crashed or not started
    std::string out;                 // `vantel`'s standard output: the JSON object
    std::string err;                 // its standard error
    std::vector<std::string> lines;  // every line the simulated device printed after its path
};

inline constexpr int kRunDeadlineMs = 60'000;

// Starts a fresh simulated K4 with the faults and runs `vantel download PACKAGE --port P --json`
// against it, for at most kRunDeadlineMs. scratch names a file prefix of the caller's for the
// programs' error output.
RunRecord RunOnce(const Programs& programs, const std::string& package,
                  const std::vector<sim::Fault>& faults, const PortSlot& slot,
                  const std::string& scratch);

}  // namespace vantel::soak
