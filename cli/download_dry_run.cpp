/*
 * Words the reason a dry run prints beside each part. WhyText maps the decision's reason to a
 * phrase and fills in versions, model and database kind from the state, which it only reads. The
 * state must therefore be the one the plan was decided from, with the device's versions and the
 * package already read into it.
 */
#include "cli/download_dry_run.h"

#include "download/download_result.h"
#include "firmware/package_layout.h"
#include "firmware/version_display.h"

namespace vantel::cli {
namespace {

// Device "1.02" and package "1.03" give "the device has version 1.02, the package 1.03".
std::string VersionWords(std::string_view device, std::string_view file) {
    const std::string deviceText =
        device == kUnreadVersion ? std::string("unknown") : std::string(device);
    // Compares the raw text; "unknown" replaces the unread marker for display only.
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

// The result follows "the device " in a sentence. A code without a name is printed as a number:
// 200 would give "of unknown model (code 200)".
std::string ModelText(uint8_t model) {
    const char* name = ModelName(model);
    return name == nullptr ? "of unknown model (code " + std::to_string(model) + ")"
                           : std::string(name);
}

// The package's version text of a part.
std::string FileVersion(DownloadPart part, const CQuillonState& state) {
    // Without a default label, a compiler that checks enum switches can report a part added later
    // but not handled here.
    switch (part) {
        case DownloadPart::Ui:
            return state.m_fileUiVersion.Get();
        case DownloadPart::Dsp:
            return state.m_fileDspVersion.Get();
        case DownloadPart::Gps:
            return state.m_fileGpsVersion.Get();
        case DownloadPart::Sound:
            return state.m_fileSoundVersion.Get();
        case DownloadPart::Database:
            return state.m_fileDbVersion.Get();
    }
    return "";
}

}  // namespace

std::string WhyText(const PartPlan& plan, const PartDecision& part, const CQuillonState& state) {
    const std::string device = "the device " + ModelText(state.m_deviceModelCode);
    switch (part.choice.reason) {
        case PartReason::NotInPackage:
            return "not in the package";
        case PartReason::Recovery:
            return "recovery mode sends every part";
        // Both reasons share one wording, because VersionWords compares the two texts itself and
        // says whether they are the same.
        case PartReason::VersionDiffers:
        case PartReason::SameVersion:
            return VersionWords(part.choice.deviceVersion, FileVersion(part.part, state));
        case PartReason::WithoutComparing:
            return device + " takes a dated database without comparing versions";
        case PartReason::ModelRefused:
            // The refusal belongs to the whole plan, so every part refused for the model shows the
            // same message.
            return "refused: " + std::string(RefusalMessage(plan.refusal));
        case PartReason::FileIncorrect:
            return "refused: " + std::string(kFileIncorrectMessage);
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

}  // namespace vantel::cli
