#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "firmware/bit_pairs.h"

namespace vantel {

// The byte layout of package files. A firmware package is a 12-byte header (with an optional
// sound extension), up to three padded images each closed by a 9-byte trailer, optional sound
// data with a 7-byte trailer and an optional GPS database behind a 12-byte descriptor. A file
// whose last four bytes are a database tag is a database-only file: one GPS database, nothing
// else. Offsets are 64-bit here so that no sum of 32-bit lengths can wrap back into the file.

inline constexpr uint32_t kPackageHeaderSize = 12;
inline constexpr uint32_t kSoundExtensionProbeSize = 5;  // "SNDD" and the extension length N
inline constexpr uint32_t kSoundExtensionOffset = kPackageHeaderSize;
inline constexpr uint32_t kLengthFieldSize = 4;
inline constexpr uint32_t kImageTrailerSize = 9;
inline constexpr uint32_t kSoundTrailerSize = 7;
inline constexpr uint32_t kDbDescriptorSize = 12;
inline constexpr uint32_t kDbTailSize = 12;
inline constexpr uint32_t kDbVersionAndTagSize = 8;  // the last 8 bytes of the tail
inline constexpr uint32_t kSoundVersionSize = 12;    // the last 12 bytes of the sound data
inline constexpr uint32_t kTagSize = 4;
inline constexpr uint32_t kSectionNameSize = 3;
inline constexpr uint32_t kImagePaddingUnit = 512;
// The usual extension length: the header is then 24 bytes and the sound length sits at offset 20.
inline constexpr uint8_t kUsualSoundExtensionLength = 12;

// The header's sound flag: only this value announces the extension.
inline constexpr uint8_t kSoundFlagExtended = 1;

inline constexpr std::string_view kTrailerTag = "DKSW";
inline constexpr std::string_view kSoundExtensionTag = "SNDD";
inline constexpr std::string_view kDbDescriptorTag = "GPSD";
inline constexpr std::string_view kDatedDbTag = "LRDB";
inline constexpr std::string_view kNumberedDbTag = "DFDB";
inline constexpr std::string_view kSoundSectionName = "SDB";

// Regrouping constants. The sound constant is shared by the inspection (which reads the sound
// version through it) and the sound upload; the database constants by the database upload and
// the package builder (which stores the database word through them). Chosen once, here.
inline constexpr uint8_t kSoundRegroupConstant = 0x5A;
inline constexpr uint8_t kDatedDbRegroupConstant = 0x3C;
inline constexpr uint8_t kNumberedDbRegroupConstant = 0xA5;

// Kinds of database (m_dbKind).
inline constexpr uint8_t kDbKindDated = 0;
inline constexpr uint8_t kDbKindNumbered = 1;
inline constexpr uint8_t kDbKindNone = 255;

// The images in package order, with the section names their trailers carry.
enum class ImageSection { Main, Dsp, Sub };
inline constexpr std::array<ImageSection, 3> kImageSections = {
    ImageSection::Main, ImageSection::Dsp, ImageSection::Sub};
std::string_view SectionName(ImageSection section);

// The 12-byte header at offset 0.
struct PackageHeader {
    std::array<uint32_t, 3> imageLengths{};  // by ImageSection; 0 when the image is absent
    uint8_t soundFlag = 0;
};
PackageHeader ParsePackageHeader(std::span<const uint8_t, kPackageHeaderSize> bytes);

// P(L): the smallest multiple of 512 greater than L, the room an image of L bytes takes.
constexpr uint64_t PaddedLength(uint32_t length) {
    return uint64_t{length} + kImagePaddingUnit - length % kImagePaddingUnit;
}

// Where the parts of a firmware package lie, from the header length H and the lengths of its
// parts (as the inspection stores them in the main window object).
struct PackageLayout {
    uint8_t headerLength = kPackageHeaderSize;
    std::array<uint32_t, 3> imageLengths{};  // by ImageSection
    uint32_t soundLength = 0;

    // First byte of the image (where it would start when absent).
    uint64_t ImageOffset(ImageSection section) const;
    // First byte of the image's 9-byte trailer: ImageOffset + P(L).
    uint64_t TrailerOffset(ImageSection section) const;
    // S: first byte of the sound data.
    uint64_t SoundOffset() const;
    // G: first byte of the database descriptor.
    uint64_t DbDescriptorOffset() const;
};

// First byte of the database data behind the descriptor at G.
constexpr uint64_t DbDataOffset(uint64_t descriptorOffset) {
    return descriptorOffset + kDbDescriptorSize;
}

// An image trailer. Version number and model code come from its version word.
struct ImageTrailer {
    uint16_t versionNumber = 0;
    uint8_t modelCode = 0;
    bool tagged = false;  // carries "DKSW"
    std::array<char, kSectionNameSize> section{};

    bool Closes(ImageSection image) const;
};
ImageTrailer ParseImageTrailer(std::span<const uint8_t, kImageTrailerSize> bytes);

// The sound data's version from a copy of its last 12 bytes, regrouped with the sound constant.
uint16_t SoundVersionOf(std::span<const uint8_t, kSoundVersionSize> lastBytes);

// The database version and kind from the last 8 bytes of a database tail.
struct DbVersionAndKind {
    int32_t version = 0;  // signed: its text is written as "%d" writes it
    uint8_t kind = kDbKindNone;
};
DbVersionAndKind ParseDbVersionAndTag(std::span<const uint8_t, kDbVersionAndTagSize> bytes);

// Kind of database a 4-byte tag names: dated, numbered or none.
uint8_t DbKindOfTag(std::span<const uint8_t, kTagSize> tag);

// True when 4 bytes spell the text (of kTagSize or kSectionNameSize characters).
bool BytesSpell(std::span<const uint8_t> bytes, std::string_view text);

}  // namespace vantel
