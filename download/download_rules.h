#pragma once

#include <cstdint>
#include <string_view>

// The rules by which a download decides what it sends, shared by the worker and by the command
// line's dry run so that both give the same answer.
namespace vantel {

// A firmware package shorter than this cannot hold a header and one trailer: the download finds
// it incorrect before it reads a part.
inline constexpr uint64_t kMinPackageSize = 27;

// Whether a firmware package may go to the device, and if not, why.
enum class ModelCheck {
    Pass,
    VersionsNotRead,  // the device's versions could not be read (device code 255)
    WrongModel,       // the codes differ, or the package's code names no model
    NoGps,            // the package has a GPS image and the device is a K2, which has no GPS
};
// The check by the package's and the device's model codes, made before the file is read:
// never NoGps.
ModelCheck CheckPackageModel(uint8_t fileModel, uint8_t deviceModel);
// The check once the package's GPS image length is known: Pass or NoGps.
ModelCheck CheckGpsImage(uint8_t deviceModel, uint32_t gpsImageLength);

// Whether the device's versions are too incomplete to trust its UI version: no DSP version, or no
// GPS version on a model that has GPS. Such a device is sent its UI image too.
bool DeviceVersionsIncomplete(std::string_view deviceDspVersion, std::string_view deviceGpsVersion,
                              uint8_t deviceModel);

// Whether an image goes out: always in recovery mode, otherwise when the device's version text
// differs from the package's.
bool ImageWanted(std::string_view deviceVersion, std::string_view fileVersion, bool recovery);

// What the database step does, by the device's model code and the database's kind.
enum class DbRule {
    Send,                  // sent without comparing versions
    SendIfVersionDiffers,  // sent when the device's database version text differs
    WrongModel,            // the model takes no database, or another kind
    InvalidDb,             // unknown model (code 0) and not a dated database
};
// deviceModel 255 (versions not read) is refused before this rule is asked.
DbRule DatabaseRule(uint8_t deviceModel, uint8_t dbKind, bool recovery);
// The database kind the device's model takes (kDbKindDated, kDbKindNumbered), kDbKindNone for a
// model without GPS. A device of unknown model (code 0) takes a dated database.
uint8_t RequiredDbKind(uint8_t deviceModel);

// The progress units an image or the sound data spends before its packets: ten for every whole
// 90 packets, as one byte.
uint8_t Allowance(uint64_t packetCount);

}  // namespace vantel
