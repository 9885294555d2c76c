#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/main_window_object.h"
#include "download/download_rules.h"

// Whether a download sends each part, decided part by part at the moment of that part with what
// is known then: the download acts on these answers and the dry run asks them in the same order,
// only putting the reasons into words.
namespace vantel {

enum class PartReason {
    NotInPackage,      // the part's length is 0
    Recovery,          // "Recovery Mode" sends every part that is present
    VersionDiffers,    // the device's version text differs from the package's
    SameVersion,       // the device has the package's version
    WithoutComparing,  // a device of unknown model takes a dated database without comparing
    ModelRefused,      // the package's model check refused the whole package
    DeviceNotRead,     // the database: the device's versions could not be read
    NoDatabaseTaken,   // the database: the device's model takes none
    WrongDbKind,       // the database: the device's model takes the other kind
    OnlyDated,         // the database: a device of unknown model takes only a dated one
};

struct PartChoice {
    bool send = false;
    PartReason reason = PartReason::NotInPackage;
    std::string deviceVersion;  // the device's version text that was compared, when one was
};

// The device's version text of a part, asked of the device only when a decision needs it.
using DeviceVersionAsk = std::function<std::string()>;

// An image (step 9): recovery is "Recovery Mode" as read for the images.
PartChoice DecideImage(uint32_t length, std::string_view deviceVersion,
                       std::string_view fileVersion, bool recovery);
// The sound data (step 11.4): the device is asked its sound version unless recovery.
PartChoice DecideSound(uint32_t length, std::string_view fileVersion, bool recovery,
                       const DeviceVersionAsk& deviceVersion);
// The GPS database (step 12): the device is asked its database version unless its versions were
// not read; then the rules by model and kind.
PartChoice DecideDatabase(uint32_t length, uint8_t deviceModel, uint8_t dbKind,
                          std::string_view fileVersion, bool recovery,
                          const DeviceVersionAsk& deviceVersion);

// One part of a dry run: its label and the answer.
struct PartDecision {
    std::string part;  // "UI", "DSP", "GPS", "Sound data" or "GPS DB"
    PartChoice choice;
};

// The decisions of a download of the inspected file to the device whose versions were read, asked
// in the download's order and with the device asked where the download asks it (its sound and
// database versions); sends nothing else. A package the model check or the K2 rule refuses is
// refused whole (refusal says why). A real download may still stop earlier: at a file it finds
// incorrect or a transfer that fails.
struct PartPlan {
    ModelCheck refusal = ModelCheck::Pass;
    std::vector<PartDecision> parts;
};
PartPlan DecideParts(CQuillonState& state, bool recovery);

}  // namespace vantel
