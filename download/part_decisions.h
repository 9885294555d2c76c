#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/main_window_object.h"
#include "download/download_part.h"
#include "download/download_result.h"
#include "download/download_rules.h"
#include "firmware/inspection.h"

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
    FileIncorrect,     // the package is too short: the download refuses it before any part
    DeviceNotRead,     // the database: the device's versions could not be read
    NoDatabaseTaken,   // the database: the device's model takes none
    WrongDbKind,       // the database: the device's model takes the other kind
    OnlyDated,         // the database: a device of unknown model takes only a dated one
};

// The fault with which a download fails when it meets the reason; None when the reason lets it
// go on. A package that the model check refuses is Refused rather than Failed: None too, and the
// plan's refusal says why.
DownloadFault RefusalFault(PartReason reason);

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

// One part of a plan and the answer.
struct PartDecision {
    DownloadPart part = DownloadPart::Ui;
    PartChoice choice;
};

// The UI, DSP and GPS images, in this order, by the image lengths and the version texts of the
// device and the package that the state holds.
std::array<PartDecision, 3> DecideImages(const CQuillonState& state, bool recovery);

// As "Start Download" leaves the state for the worker: a device whose DSP version, or GPS version
// on a model with GPS, is unread gets its UI image too, so its UI version is taken as unread.
void ForgetUiVersionOfIncompleteDevice(CQuillonState& state);

// The decisions of a download of the inspected file (packageLength bytes long) to the device
// whose versions were read, asked in the download's order and with the device asked where the
// download asks it (its sound and database versions); sends nothing else. A package that the
// model check, the K2 rule or its length refuses is refused whole (refusal says why, but for its
// length). A real download may still stop earlier: at a trailer it finds incorrect or a transfer
// that fails.
struct PartPlan {
    ModelCheck refusal = ModelCheck::Pass;
    std::vector<PartDecision> parts;
};
PartPlan DecideParts(CQuillonState& state, uint64_t packageLength, bool recovery);

// Whether the download refuses what the plan holds: the whole package, or a rule of the database
// step.
bool PlanRefuses(const PartPlan& plan);

// Whether the inspected file is one that the download takes and that holds no part: a download
// of it sends nothing, whatever the device.
bool NothingToSend(const Inspection& inspection);

}  // namespace vantel
