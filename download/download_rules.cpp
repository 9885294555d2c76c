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
    return model == kModelK4 || model == kModelK9;
}

bool TakesNumberedDb(uint8_t model) {
    return model == kModelK4Velo || model == kModelK9Velo;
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
    if (lenient && deviceModel == kUnnamedModel) {
        return ModelCheck::Pass;
    }
    if (deviceModel == kModelNotRead) {
        return ModelCheck::VersionsNotRead;
    }
    return deviceModel == fileModel ? ModelCheck::Pass : ModelCheck::WrongModel;
}

bool ImageWanted(std::string_view deviceVersion, std::string_view fileVersion, bool recovery) {
    return recovery || deviceVersion != fileVersion;
}

DbRule DatabaseRule(uint8_t deviceModel, uint8_t dbKind, bool recovery) {
    if (deviceModel == kUnnamedModel) {
        return dbKind == kDbKindDated ? DbRule::Send : DbRule::InvalidDb;
    }
    uint8_t required = kDbKindNone;
    if (TakesDatedDb(deviceModel)) {
        required = kDbKindDated;
    } else if (TakesNumberedDb(deviceModel)) {
        required = kDbKindNumbered;
    }
    if (required == kDbKindNone || dbKind != required) {
        return DbRule::WrongModel;
    }
    return recovery ? DbRule::Send : DbRule::SendIfVersionDiffers;
}

uint8_t Allowance(uint64_t packetCount) {
    return static_cast<uint8_t>(packetCount / kPacketsPerAllowanceStep * kUnitsPerAllowanceStep);
}

}  // namespace vantel
