/*
 * Turns part lengths, version texts and the "Recovery Mode" flag into a yes or no with a reason
 * for each package part. DecideParts runs the whole sequence: checks that can refuse the package
 * come first, then the images, the sound data and the database. Image decisions use versions
 * already held in the state, while the sound and database decisions ask the device through a
 * callback. RefusalFault then maps a reason to a fault, and PlanRefuses uses that mapping to judge
 * a finished plan.
 */
#include "download/part_decisions.h"

#include <algorithm>
#include <utility>

#include "firmware/package_layout.h"
#include "firmware/version_display.h"
#include "protocol/predownload_queries.h"

namespace vantel {
namespace {

// Every part refused for one reason, as the download refuses a package whole.
void RefuseEveryPart(PartPlan& plan, PartReason reason) {
    for (const DownloadPart part : kDownloadParts) {
        plan.parts.push_back({part, {false, reason, {}}});
    }
}

}  // namespace

// ModelRefused gives None here, so a caller must also look at the plan's refusal, as PlanRefuses
// does.
DownloadFault RefusalFault(PartReason reason) {
    switch (reason) {
        case PartReason::NotInPackage:
        case PartReason::Recovery:
        case PartReason::VersionDiffers:
        case PartReason::SameVersion:
        case PartReason::WithoutComparing:
        case PartReason::ModelRefused:
            return DownloadFault::None;
        case PartReason::FileIncorrect:
            return DownloadFault::FileIncorrect;
        case PartReason::DeviceNotRead:
            return DownloadFault::DbVersionsNotRead;
        case PartReason::NoDatabaseTaken:
        case PartReason::WrongDbKind:
            return DownloadFault::DbWrongModel;
        case PartReason::OnlyDated:
            return DownloadFault::DbInvalid;
    }
    return DownloadFault::None;
}

PartChoice DecideImage(uint32_t length, std::string_view deviceVersion,
                       std::string_view fileVersion, bool recovery) {
    // Length is tested before recovery, so recovery never sends a part the package lacks. The
    // empty result means "do not send" with reason NotInPackage.
    if (length == 0) {
        return {};
    }
    if (recovery) {
        return {true, PartReason::Recovery, {}};
    }
    const bool differs = ImageWanted(deviceVersion, fileVersion, false);
    return {differs, differs ? PartReason::VersionDiffers : PartReason::SameVersion,
            std::string(deviceVersion)};
}

PartChoice DecideSound(uint32_t length, std::string_view fileVersion, bool recovery,
                       const DeviceVersionAsk& deviceVersion) {
    if (length == 0) {
        return {};
    }
    if (recovery) {
        return {true, PartReason::Recovery, {}};
    }
    // The device is queried while this argument is evaluated, so an absent part or a recovery run
    // costs no query. Recovery is false by this point.
    return DecideImage(length, deviceVersion(), fileVersion, false);
}

PartChoice DecideDatabase(uint32_t length, uint8_t deviceModel, uint8_t dbKind,
                          std::string_view fileVersion, bool recovery,
                          const DeviceVersionAsk& deviceVersion) {
    if (length == 0) {
        return {};
    }
    // This must precede the query below: with the model unread, the device is not asked at all.
    if (deviceModel == kModelNotRead) {
        return {false, PartReason::DeviceNotRead, {}};
    }
    // Unlike the sound data, the database version is asked even in recovery, and every result
    // below carries it.
    std::string device = deviceVersion();
    switch (DatabaseRule(deviceModel, dbKind, recovery)) {
        case DbRule::Send:
            return {true, recovery ? PartReason::Recovery : PartReason::WithoutComparing,
                    std::move(device)};
        case DbRule::SendIfVersionDiffers: {
            // Plain text inequality, not an ordering: with "1.02" on the device and "1.01" in the
            // file, the older database is sent.
            const bool differs = device != fileVersion;
            return {differs, differs ? PartReason::VersionDiffers : PartReason::SameVersion,
                    std::move(device)};
        }
        case DbRule::WrongModel:
            // Both reasons end in the same fault, DbWrongModel; they differ only in what can be
            // told to the user.
            return {false,
                    RequiredDbKind(deviceModel) == kDbKindNone ? PartReason::NoDatabaseTaken
                                                               : PartReason::WrongDbKind,
                    std::move(device)};
        case DbRule::InvalidDb:
            return {false, PartReason::OnlyDated, std::move(device)};
    }
    return {};
}

std::array<PartDecision, 3> DecideImages(const CQuillonState& state, bool recovery) {
    return {
        PartDecision{DownloadPart::Ui,
                     DecideImage(state.m_mainImageLength, state.m_deviceUiVersion.Get(),
                                 state.m_fileUiVersion.Get(), recovery)},
        PartDecision{DownloadPart::Dsp,
                     DecideImage(state.m_dspImageLength, state.m_deviceDspVersion.Get(),
                                 state.m_fileDspVersion.Get(), recovery)},
        PartDecision{DownloadPart::Gps,
                     DecideImage(state.m_subImageLength, state.m_deviceGpsVersion.Get(),
                                 state.m_fileGpsVersion.Get(), recovery)},
    };
}

// Has to run before DecideImages or DecideParts, which compare the stored UI version and do not
// call this themselves.
void ForgetUiVersionOfIncompleteDevice(CQuillonState& state) {
    if (DeviceVersionsIncomplete(state.m_deviceDspVersion.Get(), state.m_deviceGpsVersion.Get(),
                                 state.m_deviceModelCode)) {
        state.m_deviceUiVersion = kUnreadVersion;
    }
}

PartPlan DecideParts(CQuillonState& state, uint64_t packageLength, bool recovery) {
    PartPlan plan;
    // Without images the model, length and GPS checks are all skipped, and the plan holds the
    // database decision alone.
    if (state.m_fileHasImages == 1) {
        plan.refusal = CheckPackageModel(state.m_fileModelCode, state.m_deviceModelCode);
        if (plan.refusal != ModelCheck::Pass) {
            RefuseEveryPart(plan, PartReason::ModelRefused);
            return plan;
        }
        if (packageLength < kMinPackageSize) {
            // Refusal is still Pass here, so only the FileIncorrect reason marks the plan as
            // refused.
            RefuseEveryPart(plan, PartReason::FileIncorrect);
            return plan;
        }
        plan.refusal = CheckGpsImage(state.m_deviceModelCode, state.m_subImageLength);
        if (plan.refusal != ModelCheck::Pass) {
            RefuseEveryPart(plan, PartReason::ModelRefused);
            return plan;
        }
        for (const PartDecision& image : DecideImages(state, recovery)) {
            plan.parts.push_back(image);
        }
        // The lambda borrows the state by reference, which holds because DecideSound calls it, if
        // at all, before returning.
        plan.parts.push_back({DownloadPart::Sound,
                              DecideSound(state.m_soundDataLength, state.m_fileSoundVersion.Get(),
                                          recovery, [&state] { return ReadSoundVersion(state); })});
    }
    // The early returns above keep a refused package from causing any device query. A plan that
    // gets here with images has five entries, absent parts included as NotInPackage.
    plan.parts.push_back({DownloadPart::Database,
                          DecideDatabase(state.m_gpsDbLength, state.m_deviceModelCode,
                                         state.m_dbKind, state.m_fileDbVersion.Get(), recovery,
                                         [&state] { return ReadDbVersion(state); })});
    return plan;
}

bool PlanRefuses(const PartPlan& plan) {
    // Both tests are needed: a model refusal shows only in the first, a short package or a
    // database rule only in the second.
    return plan.refusal != ModelCheck::Pass ||
           std::any_of(plan.parts.begin(), plan.parts.end(), [](const PartDecision& part) {
               return RefusalFault(part.choice.reason) != DownloadFault::None;
           });
}

bool NothingToSend(const Inspection& inspection) {
    // A package without a UI image names no model, so the model check passes it for any device.
    return inspection.HoldsNoPart() && inspection.fileLength >= kMinPackageSize;
}

}  // namespace vantel
