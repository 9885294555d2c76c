#include "download/part_decisions.h"

#include <array>
#include <utility>

#include "download/download_result.h"
#include "firmware/package_layout.h"
#include "firmware/version_display.h"
#include "protocol/predownload_queries.h"

namespace vantel {

PartChoice DecideImage(uint32_t length, std::string_view deviceVersion,
                       std::string_view fileVersion, bool recovery) {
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
    return DecideImage(length, deviceVersion(), fileVersion, false);
}

PartChoice DecideDatabase(uint32_t length, uint8_t deviceModel, uint8_t dbKind,
                          std::string_view fileVersion, bool recovery,
                          const DeviceVersionAsk& deviceVersion) {
    if (length == 0) {
        return {};
    }
    if (deviceModel == kModelNotRead) {
        return {false, PartReason::DeviceNotRead, {}};
    }
    std::string device = deviceVersion();
    switch (DatabaseRule(deviceModel, dbKind, recovery)) {
        case DbRule::Send:
            return {true, recovery ? PartReason::Recovery : PartReason::WithoutComparing,
                    std::move(device)};
        case DbRule::SendIfVersionDiffers: {
            const bool differs = device != fileVersion;
            return {differs, differs ? PartReason::VersionDiffers : PartReason::SameVersion,
                    std::move(device)};
        }
        case DbRule::WrongModel:
            return {false,
                    RequiredDbKind(deviceModel) == kDbKindNone ? PartReason::NoDatabaseTaken
                                                               : PartReason::WrongDbKind,
                    std::move(device)};
        case DbRule::InvalidDb:
            return {false, PartReason::OnlyDated, std::move(device)};
    }
    return {};
}

PartPlan DecideParts(CQuillonState& state, bool recovery) {
    PartPlan plan;
    const std::array<std::string_view, 4> firmwareParts = {kUiLabel, kDspLabel, kGpsLabel,
                                                           kSoundLabel};
    if (state.m_fileHasImages == 1) {
        plan.refusal = CheckPackageModel(state.m_fileModelCode, state.m_deviceModelCode);
        if (plan.refusal == ModelCheck::Pass) {
            plan.refusal = CheckGpsImage(state.m_deviceModelCode, state.m_subImageLength);
        }
        if (plan.refusal != ModelCheck::Pass) {
            for (const std::string_view part : firmwareParts) {
                plan.parts.push_back({std::string(part), {false, PartReason::ModelRefused, {}}});
            }
            plan.parts.push_back(
                {std::string(kDatabaseLabel), {false, PartReason::ModelRefused, {}}});
            return plan;
        }
        const std::array<uint32_t, 3> lengths = {state.m_mainImageLength, state.m_dspImageLength,
                                                 state.m_subImageLength};
        const std::array<std::pair<std::string, std::string>, 3> versions = {
            std::pair{state.m_deviceUiVersion.Get(), state.m_fileUiVersion.Get()},
            std::pair{state.m_deviceDspVersion.Get(), state.m_fileDspVersion.Get()},
            std::pair{state.m_deviceGpsVersion.Get(), state.m_fileGpsVersion.Get()}};
        for (size_t i = 0; i < lengths.size(); ++i) {
            plan.parts.push_back(
                {std::string(firmwareParts[i]),
                 DecideImage(lengths[i], versions[i].first, versions[i].second, recovery)});
        }
        plan.parts.push_back({std::string(kSoundLabel),
                              DecideSound(state.m_soundDataLength, state.m_fileSoundVersion.Get(),
                                          recovery, [&state] { return ReadSoundVersion(state); })});
    }
    plan.parts.push_back({std::string(kDatabaseLabel),
                          DecideDatabase(state.m_gpsDbLength, state.m_deviceModelCode,
                                         state.m_dbKind, state.m_fileDbVersion.Get(), recovery,
                                         [&state] { return ReadDbVersion(state); })});
    return plan;
}

}  // namespace vantel
