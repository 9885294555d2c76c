/*
 * Turns raw header, trailer and tail bytes into numbers and computes where each part of a package
 * starts. Nothing here reads a file: callers pass spans of fixed size and get values back. Every
 * offset is a running sum that starts at the header length and adds the room of each earlier part,
 * so a wrong length shifts all the parts behind it. The order of the ImageSection enumerators is
 * both the array index and the order of that sum.
 */
#include "firmware/package_layout.h"

#include <algorithm>

#include "firmware/byte_order.h"
#include "firmware/version_display.h"

namespace vantel {
namespace {

constexpr size_t kMainLengthSize = 3;  // the "MAI" length is 24-bit
constexpr size_t kSoundFlagOffset = 3;
constexpr size_t kDspLengthOffset = 4;
constexpr size_t kSubLengthOffset = 8;
constexpr size_t kVersionWordSize = 2;

size_t Index(ImageSection section) {
    return static_cast<size_t>(section);
}

// An absent image takes no room at all, not even a trailer. The zero case is needed because
// PaddedLength(0) is 512, not 0.
uint64_t ImageRoom(uint32_t length) {
    return length == 0 ? 0 : PaddedLength(length) + kImageTrailerSize;
}

}  // namespace

std::string_view SectionName(ImageSection section) {
    switch (section) {
        case ImageSection::Main:
            return "MAI";
        case ImageSection::Dsp:
            return "DSP";
        case ImageSection::Sub:
            return "SUB";
    }
    return {};
}

// The sizes are compared first because this form of std::equal reads as many characters of the
// text as there are bytes.
bool BytesSpell(std::span<const uint8_t> bytes, std::string_view text) {
    return bytes.size() == text.size() &&
           std::equal(bytes.begin(), bytes.end(), text.begin(),
                      [](uint8_t byte, char c) { return byte == static_cast<uint8_t>(c); });
}

PackageHeader ParsePackageHeader(std::span<const uint8_t, kPackageHeaderSize> bytes) {
    PackageHeader header;
    header.imageLengths[Index(ImageSection::Main)] =
        LoadLittleEndian(bytes.subspan(0, kMainLengthSize));
    header.soundFlag = bytes[kSoundFlagOffset];
    header.imageLengths[Index(ImageSection::Dsp)] =
        LoadLittleEndian(bytes.subspan(kDspLengthOffset, kLengthFieldSize));
    header.imageLengths[Index(ImageSection::Sub)] =
        LoadLittleEndian(bytes.subspan(kSubLengthOffset, kLengthFieldSize));
    return header;
}

// With a 12-byte header and lengths 1000, 0 and 512, Main takes 1024 + 9 bytes, so Dsp and Sub
// both start at 1045, and the sound data at 1045 + 1033 = 2078.
uint64_t PackageLayout::ImageOffset(ImageSection section) const {
    uint64_t offset = headerLength;
    for (size_t i = 0; i < Index(section); ++i) {
        offset += ImageRoom(imageLengths[i]);
    }
    return offset;
}

// Meaningful only for an image that is present: for length 0 it still adds 512 bytes, which
// ImageOffset does not count.
uint64_t PackageLayout::TrailerOffset(ImageSection section) const {
    return ImageOffset(section) + PaddedLength(imageLengths[Index(section)]);
}

uint64_t PackageLayout::SoundOffset() const {
    return ImageOffset(ImageSection::Sub) + ImageRoom(imageLengths[Index(ImageSection::Sub)]);
}

uint64_t PackageLayout::DbDescriptorOffset() const {
    // Widened before the trailer size is added, since a length near the 32-bit limit would
    // otherwise wrap to a small offset.
    const uint64_t sound = soundLength == 0 ? 0 : uint64_t{soundLength} + kSoundTrailerSize;
    return SoundOffset() + sound;
}

bool ImageTrailer::Closes(ImageSection image) const {
    return std::string_view(section.data(), section.size()) == SectionName(image);
}

ImageTrailer ParseImageTrailer(std::span<const uint8_t, kImageTrailerSize> bytes) {
    // Bytes 7B 0C load as 0x0C7B, which splits into version number 123 and model code 3.
    const auto word = static_cast<uint16_t>(LoadLittleEndian(bytes.subspan(0, kVersionWordSize)));
    ImageTrailer trailer;
    trailer.versionNumber = VersionNumberOf(word);
    trailer.modelCode = ModelCodeOf(word);
    trailer.tagged = BytesSpell(bytes.subspan(kVersionWordSize, kTagSize), kTrailerTag);
    const auto name = bytes.subspan(kVersionWordSize + kTagSize, kSectionNameSize);
    std::transform(name.begin(), name.end(), trailer.section.begin(),
                   [](uint8_t byte) { return static_cast<char>(byte); });
    return trailer;
}

uint16_t SoundVersionOf(std::span<const uint8_t, kSoundVersionSize> lastBytes) {
    std::array<uint8_t, kSoundVersionSize> copy{};
    std::copy(lastBytes.begin(), lastBytes.end(), copy.begin());
    // All 12 bytes are regrouped in place, hence the copy of the read-only input; the version is
    // then the first two bytes of the result.
    RegroupBitPairs(copy.data(), copy.size(), kSoundRegroupConstant);
    return static_cast<uint16_t>(LoadLittleEndian(std::span(copy).first(kVersionWordSize)));
}

uint8_t DbKindOfTag(std::span<const uint8_t, kTagSize> tag) {
    if (BytesSpell(tag, kDatedDbTag)) {
        return kDbKindDated;
    }
    if (BytesSpell(tag, kNumberedDbTag)) {
        return kDbKindNumbered;
    }
    return kDbKindNone;
}

DbVersionAndKind ParseDbVersionAndTag(std::span<const uint8_t, kDbVersionAndTagSize> bytes) {
    DbVersionAndKind result;
    // The cast keeps the bit pattern, so four FF bytes become -1.
    result.version = static_cast<int32_t>(LoadLittleEndian(bytes.first<kLengthFieldSize>()));
    result.kind = DbKindOfTag(bytes.last<kTagSize>());
    return result;
}

}  // namespace vantel
