#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "firmware/version_display.h"

namespace vantel {

// One firmware image and the version number its trailer carries (0 to 1023; 0 makes a file the
// inspection refuses).
struct ImagePart {
    std::vector<uint8_t> data;  // at least one byte: an image of length 0 is absent
    uint16_t version = 1;
};

// Sound data and its version. The builder pads the data with zeros to a multiple of 4 and appends
// 12 bytes that regroup (sound constant) to the version, so Ls = padded size + 12.
struct SoundPart {
    std::vector<uint8_t> data;
    uint16_t version = 1;
};

enum class DatabaseKind { Dated, Numbered };

// A GPS database: its data followed by the 12-byte tail (database word, version, tag).
struct DatabasePart {
    std::vector<uint8_t> data;
    DatabaseKind kind = DatabaseKind::Dated;
    uint32_t version = 20140312;  // YYYYMMDD (dated) or 1 to 9999 (numbered); not checked
    uint16_t word = 1;            // what the first tail field regroups to; the upload refuses 0
};

struct PackageContents {
    uint8_t model = kModelK4;  // model code of the "MAI" trailer (0 to 63)
    std::optional<ImagePart> ui;
    std::optional<ImagePart> dsp;
    std::optional<ImagePart> gps;
    std::optional<SoundPart> sound;
    std::optional<DatabasePart> database;
};

// Padding after each image.
inline constexpr uint8_t kImagePaddingByte = 0xFF;
// A package that holds a database ends with these bytes, so that its last four bytes are never a
// database tag (a file ending in one is a database-only file).
inline constexpr uint8_t kPackageEndByte = 0xFF;
inline constexpr uint32_t kPackageEndSize = 4;

// Why the contents cannot be laid out ("" when it can): a "MAI" image of 16 MiB or more, an empty
// image, a version number above 1023, a model code above 63, or parts too long for 32-bit lengths.
std::string PackageContentsProblem(const PackageContents& contents);

// The bytes of the package file. Expects a contents without a problem.
std::vector<uint8_t> BuildPackage(const PackageContents& contents);

// The bytes of a database-only file: the database data and its tail, nothing else.
std::vector<uint8_t> BuildDatabaseOnlyFile(const DatabasePart& database);

}  // namespace vantel
