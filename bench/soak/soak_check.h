#pragma once

#include <map>
#include <string>
#include <vector>

#include "bench/soak/soak_run.h"

namespace vantel::soak {

// The device's last "received:" line of each part it got, by the JSON's part label ("UI", ...,
// "Sound data", "GPS DB").
using PartLines = std::map<std::string, std::string>;

// What the fault-free run delivered: every part the package holds, whole. Empty, with why, when
// that run went otherwise.
PartLines CleanParts(const RunRecord& record, std::string& why);

enum class Verdict {
    Completed,      // exit 0, and every part the device holds is what the clean run delivered
    FailedCleanly,  // exit 1 with a download failure message and a reason
    Violation,      // anything else: a crash, a hang, another exit code, a damaged part...
};

struct Judgement {
    Verdict verdict = Verdict::Violation;
    std::string result;    // the JSON's "result" on one line; for a violation, what was wrong
    std::string reason{};  // the JSON's "reason"
};

Judgement Judge(const RunRecord& record, const PartLines& clean);

}  // namespace vantel::soak
