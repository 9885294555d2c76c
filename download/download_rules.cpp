/*
 * Decides what a download may send, from model codes, version texts and lengths alone. No state is
 * kept, so equal inputs give equal answers. RequiredDbKind ties models to database kinds, and both
 * the package check and the database rule rest on it: a change there alters both.
 */
#include "download/download_rules.h"

#include "firmware/package_layout.h"
#include "firmware/version_display.h"

namespace vantel {
namespace {

constexpr uint64_t kPacketsPerAllowanceStep = 90;
constexpr uint64_t kUnitsPerAllowanceStep = 10;
// Package model 0 (a code without a name) is refused by the check; a device of model 0 takes
// packages of the dated-database models.
constexpr uint8_t kUnnamedModel = 0;

bool TakesDatedDb(uint8_t model) {
    // RequiredDbKind also gives the dated kind for model 0, so without the second test a package
    // of model 0 would count as lenient.
    return RequiredDbKind(model) == kDbKindDated && model != kUnnamedModel;
}

bool TakesNumberedDb(uint8_t model) {
    return RequiredDbKind(model) == kDbKindNumbered;
}

}  // namespace

ModelCheck CheckPackageModel(uint8_t fileModel, uint8_t deviceModel) {
    if (fileModel == kModelNotRead) {
        return ModelCheck::Pass;
    }
    const bool lenient = fileModel == kModelK2 || TakesDatedDb(fileModel);
    if (!lenient && !TakesNumberedDb(fileModel)) {
        return ModelCheck::WrongModel;
    }
    // Must precede the comparison below, as 0 equals no lenient code. A K4 package passes here for
    // a device of model 0; a K4 Velo package ends as WrongModel.
    if (lenient && deviceModel == kUnnamedModel) {
        return ModelCheck::Pass;
    }
    if (deviceModel == kModelNotRead) {
        return ModelCheck::VersionsNotRead;
    }
    return deviceModel == fileModel ? ModelCheck::Pass : ModelCheck::WrongModel;
}

ModelCheck CheckGpsImage(uint8_t deviceModel, uint32_t gpsImageLength) {
    return gpsImageLength != 0 && deviceModel == kModelK2 ? ModelCheck::NoGps : ModelCheck::Pass;
}

bool DeviceVersionsIncomplete(std::string_view deviceDspVersion, std::string_view deviceGpsVersion,
                              uint8_t deviceModel) {
    return deviceDspVersion == kUnreadVersion ||
           (deviceGpsVersion == kUnreadVersion && deviceModel != kModelK2);
}

bool ImageWanted(std::string_view deviceVersion, std::string_view fileVersion, bool recovery) {
    return recovery || deviceVersion != fileVersion;
}

uint8_t RequiredDbKind(uint8_t deviceModel) {
    switch (deviceModel) {
        case kUnnamedModel:
        case kModelK4:
        case kModelK9:
            return kDbKindDated;
        case kModelK4Velo:
        case kModelK9Velo:
            return kDbKindNumbered;
        default:
            return kDbKindNone;
    }
}

DbRule DatabaseRule(uint8_t deviceModel, uint8_t dbKind, bool recovery) {
    const uint8_t required = RequiredDbKind(deviceModel);
    // Handled first, so model 0 gets InvalidDb rather than WrongModel, and a dated database is
    // sent without comparing versions.
    if (deviceModel == kUnnamedModel) {
        return dbKind == required ? DbRule::Send : DbRule::InvalidDb;
    }
    if (required == kDbKindNone || dbKind != required) {
        return DbRule::WrongModel;
    }
    return recovery ? DbRule::Send : DbRule::SendIfVersionDiffers;
}

uint8_t Allowance(uint64_t packetCount) {
    // Dividing first drops a partial step: 89 packets give 0, 200 give 20.
    return static_cast<uint8_t>(packetCount / kPacketsPerAllowanceStep * kUnitsPerAllowanceStep);
}

}  // namespace vantel
