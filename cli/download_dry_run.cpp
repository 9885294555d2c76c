#include "cli/download_dry_run.h"

#include "download/download_result.h"
#include "firmware/package_layout.h"
#include "firmware/version_display.h"

namespace vantel::cli {
namespace {

std::string VersionWords(std::string_view device, std::string_view file) {
    const std::string deviceText =
        device == kUnreadVersion ? std::string("unknown") : std::string(device);
    if (device == file) {
        return "the device has version " + deviceText + ", the same as the package";
    }
    return "the device has version " + deviceText + ", the package " + std::string(file);
}

const char* KindName(uint8_t kind) {
    if (kind == kDbKindDated) {
        return "a dated database (LRDB)";
    }
    if (kind == kDbKindNumbered) {
        return "a numbered database (DFDB)";
    }
    return "no valid database";
}

std::string ModelText(uint8_t model) {
    const char* name = ModelName(model);
    return name == nullptr ? "of unknown model (code " + std::to_string(model) + ")"
                           : std::string(name);
}

// The package's version text of a part.
std::string FileVersion(std::string_view part, const CQuillonState& state) {
    if (part == kUiLabel) {
        return state.m_fileUiVersion.Get();
    }
    if (part == kDspLabel) {
        return state.m_fileDspVersion.Get();
    }
    if (part == kGpsLabel) {
        return state.m_fileGpsVersion.Get();
    }
    if (part == kSoundLabel) {
        return state.m_fileSoundVersion.Get();
    }
    return state.m_fileDbVersion.Get();
}

}  // namespace

std::string WhyText(const PartPlan& plan, const PartDecision& part, const CQuillonState& state) {
    const std::string device = "the device " + ModelText(state.m_deviceModelCode);
    switch (part.choice.reason) {
        case PartReason::NotInPackage:
            return "not in the package";
        case PartReason::Recovery:
            return "recovery mode sends every part";
        case PartReason::VersionDiffers:
        case PartReason::SameVersion:
            return VersionWords(part.choice.deviceVersion, FileVersion(part.part, state));
        case PartReason::WithoutComparing:
            return device + " takes a dated database without comparing versions";
        case PartReason::ModelRefused:
            return "refused: " + std::string(RefusalMessage(plan.refusal));
        case PartReason::DeviceNotRead:
            return "refused: the device's versions could not be read";
        case PartReason::NoDatabaseTaken:
            return "refused: " + device + " takes no GPS database";
        case PartReason::WrongDbKind:
            return "refused: " + device + " does not take " + KindName(state.m_dbKind);
        case PartReason::OnlyDated:
            return "refused: " + device + " takes only a dated database";
    }
    return "";
}

bool PlanRefuses(const PartPlan& plan) {
    if (plan.refusal != ModelCheck::Pass) {
        return true;
    }
    for (const PartDecision& part : plan.parts) {
        switch (part.choice.reason) {
            case PartReason::DeviceNotRead:
            case PartReason::NoDatabaseTaken:
            case PartReason::WrongDbKind:
            case PartReason::OnlyDated:
                return true;
            default:
                break;
        }
    }
    return false;
}

}  // namespace vantel::cli
