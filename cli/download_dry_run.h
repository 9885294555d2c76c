#pragma once

#include <string>
#include <vector>

#include "core/main_window_object.h"

namespace vantel::cli {

// Whether a download would send one part, and why.
struct PartDecision {
    std::string part;  // "UI", "DSP", "GPS", "Sound data" or "GPS DB"
    bool send = false;
    std::string why;
};

// What a download of the inspected file would send to the device whose versions were read, by the
// rules the download worker follows: the model check, the K2 rule, version texts or recovery, the
// database's model and kind. Asks the device for its sound and database versions where the worker
// would; sends nothing else. A refused model or K2 rule refuses every part. A real download may
// still stop earlier: at a file it finds incorrect or a transfer that fails.
std::vector<PartDecision> DecideParts(CQuillonState& state, bool recovery);

}  // namespace vantel::cli
