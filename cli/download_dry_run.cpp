#include "cli/download_dry_run.h"

#include <array>

#include "download/database_upload.h"
#include "download/download_rules.h"
#include "download/download_worker.h"
#include "firmware/package_layout.h"
#include "firmware/version_display.h"
#include "protocol/predownload_queries.h"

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

PartDecision ByVersion(std::string_view part, std::string_view device, std::string_view file,
                       bool recovery) {
    if (recovery) {
        return {std::string(part), true, "recovery mode sends every part"};
    }
    return {std::string(part), ImageWanted(device, file, false), VersionWords(device, file)};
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

PartDecision DecideDatabase(CQuillonState& state, bool recovery) {
    const std::string part(kDatabaseLabel);
    if (state.m_gpsDbLength == 0) {
        return {part, false, "not in the package"};
    }
    const uint8_t model = state.m_deviceModelCode;
    if (model == kModelNotRead) {
        return {part, false, "refused: the device's versions could not be read"};
    }
    const std::string deviceVersion = ReadDbVersion(state);
    const uint8_t kind = state.m_dbKind;
    const std::string device = "the device " + ModelText(model);
    switch (DatabaseRule(model, kind, recovery)) {
        case DbRule::Send:
            if (recovery) {
                return {part, true, "recovery mode sends every part"};
            }
            return {part, true, device + " takes a dated database without comparing versions"};
        case DbRule::SendIfVersionDiffers:
            return {part, deviceVersion != state.m_fileDbVersion.Get(),
                    VersionWords(deviceVersion, state.m_fileDbVersion.Get())};
        case DbRule::WrongModel:
            if (RequiredDbKind(model) == kDbKindNone) {
                return {part, false, "refused: " + device + " takes no GPS database"};
            }
            return {part, false, "refused: " + device + " does not take " + KindName(kind)};
        case DbRule::InvalidDb:
            return {part, false, "refused: " + device + " takes only a dated database"};
    }
    return {part, false, ""};
}

}  // namespace

std::vector<PartDecision> DecideParts(CQuillonState& state, bool recovery) {
    const std::array<std::string_view, 4> firmwareParts = {kUiLabel, kDspLabel, kGpsLabel,
                                                           kSoundLabel};
    std::vector<PartDecision> parts;
    if (state.m_fileHasImages == 1) {
        ModelCheck check = CheckPackageModel(state.m_fileModelCode, state.m_deviceModelCode);
        if (check == ModelCheck::Pass) {
            check = CheckGpsImage(state.m_deviceModelCode, state.m_subImageLength);
        }
        if (check != ModelCheck::Pass) {
            const std::string why = "refused: " + std::string(RefusalMessage(check));
            for (const std::string_view part : firmwareParts) {
                parts.push_back({std::string(part), false, why});
            }
            parts.push_back({std::string(kDatabaseLabel), false, why});
            return parts;
        }
        const std::array<uint32_t, 3> lengths = {state.m_mainImageLength, state.m_dspImageLength,
                                                 state.m_subImageLength};
        const std::array<std::pair<std::string, std::string>, 3> versions = {
            std::pair{state.m_deviceUiVersion.Get(), state.m_fileUiVersion.Get()},
            std::pair{state.m_deviceDspVersion.Get(), state.m_fileDspVersion.Get()},
            std::pair{state.m_deviceGpsVersion.Get(), state.m_fileGpsVersion.Get()}};
        for (size_t i = 0; i < lengths.size(); ++i) {
            if (lengths[i] == 0) {
                parts.push_back({std::string(firmwareParts[i]), false, "not in the package"});
                continue;
            }
            parts.push_back(
                ByVersion(firmwareParts[i], versions[i].first, versions[i].second, recovery));
        }
        if (state.m_soundDataLength == 0) {
            parts.push_back({std::string(kSoundLabel), false, "not in the package"});
        } else if (recovery) {
            parts.push_back({std::string(kSoundLabel), true, "recovery mode sends every part"});
        } else {
            parts.push_back(ByVersion(kSoundLabel, ReadSoundVersion(state),
                                      state.m_fileSoundVersion.Get(), false));
        }
    }
    parts.push_back(DecideDatabase(state, recovery));
    return parts;
}

}  // namespace vantel::cli
