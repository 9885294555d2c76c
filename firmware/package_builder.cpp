/*
 * Lays out firmware images, sound and a GPS database as the bytes of a package file, or a database
 * alone as a file of its own. PackageContentsProblem comes first: it adds up the size the layout
 * will have, and BuildPackage relies on its verdict without checking again. BuildPackage then
 * writes strictly front to back: header lengths, the sound extension, the images, the sound block,
 * the database. The size sum and the writing code describe the same layout, so a change to one
 * needs the same change in the other.
 */
#include "firmware/package_builder.h"

#include <array>
#include <span>

#include "firmware/bit_pairs.h"
#include "firmware/byte_order.h"
#include "firmware/package_layout.h"

namespace vantel {
namespace {

constexpr uint32_t kMaxMainImageLength = 0xFFFFFF;  // the header holds it in 24 bits
// The largest size whose lengths still fit in 32 bits.
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFU;
constexpr size_t kGroupSize = 4;
constexpr size_t kFirstTailFieldSize = 4;

using Bytes = std::vector<uint8_t>;

void AppendText(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The width may be at most kLengthFieldSize, the size of the scratch array. The header's 24-bit
// length uses 3 and a version word uses 2.
void AppendNumber(Bytes& out, uint32_t value, size_t width) {
    std::array<uint8_t, kLengthFieldSize> bytes{};
    StoreLittleEndian(std::span(bytes).first(width), value);
    // Byte by byte: a ranged insert here trips a false -Wstringop-overflow in GCC 12 at -O3.
    for (size_t i = 0; i < width; ++i) {
        out.push_back(bytes[i]);
    }
}

// An absent image has length 0 in the header, the same as an empty one would, which is why
// ImageProblem refuses empty images. The cast relies on that function's length check as well.
uint32_t Length(const std::optional<ImagePart>& image) {
    return image ? static_cast<uint32_t>(image->data.size()) : 0;
}

void AppendImage(Bytes& out, const std::optional<ImagePart>& image, ImageSection section,
                 uint8_t model) {
    // An absent image leaves no padding or trailer either, matching the 0 that
    // PackageContentsProblem adds for it.
    if (!image) {
        return;
    }
    // The header holds this unpadded length, so the padding has to follow from it through
    // PaddedLength alone.
    const uint32_t length = Length(image);
    out.insert(out.end(), image->data.begin(), image->data.end());
    out.insert(out.end(), static_cast<size_t>(PaddedLength(length) - length), kImagePaddingByte);
    // Only the "MAI" trailer's model bits count; the others carry none.
    const uint8_t trailerModel = section == ImageSection::Main ? model : 0;
    AppendNumber(out, MakeVersionWord(image->version, trailerModel), 2);
    AppendText(out, kTrailerTag);
    AppendText(out, SectionName(section));
}

Bytes SoundBlock(const SoundPart& sound) {
    Bytes block = sound.data;
    // Rounds up to whole groups of 4: 5 bytes become (5 + 3) / 4 * 4 = 8, and 8 stay 8.
    block.resize((block.size() + kGroupSize - 1) / kGroupSize * kGroupSize, 0);
    std::array<uint8_t, kSoundVersionSize> version{};
    StoreLittleEndian(std::span(version).first(2), sound.version);
    // Works in place on the whole field, so the version must be stored and the other bytes zero
    // before this call.
    UngroupBitPairs(version.data(), version.size(), kSoundRegroupConstant);
    block.insert(block.end(), version.begin(), version.end());
    return block;
}

// Has to agree with the size of what SoundBlock returns, without building it: 5 data bytes give 8
// + 12 = 20.
uint64_t SoundBlockSize(const SoundPart& sound) {
    return (sound.data.size() + kGroupSize - 1) / kGroupSize * kGroupSize + kSoundVersionSize;
}

// Appends the tail in fixed order: the word's field, the version, the tag. The kind selects both
// the constant and the tag, and the two have to belong together. The data is not padded.
Bytes DatabaseBlock(const DatabasePart& database) {
    const bool dated = database.kind == DatabaseKind::Dated;
    Bytes block = database.data;
    std::array<uint8_t, kFirstTailFieldSize> field{};
    StoreLittleEndian(std::span(field).first(2), database.word);
    UngroupBitPairs(field.data(), field.size(),
                    dated ? kDatedDbRegroupConstant : kNumberedDbRegroupConstant);
    block.insert(block.end(), field.begin(), field.end());
    AppendNumber(block, database.version, kLengthFieldSize);
    AppendText(block, dated ? kDatedDbTag : kNumberedDbTag);
    return block;
}

std::string ImageProblem(const std::optional<ImagePart>& image, std::string_view name) {
    if (!image) {
        return {};
    }
    if (image->data.empty()) {
        return "the " + std::string(name) + " image is empty";
    }
    if (image->version > kMaxVersionNumber) {
        return "the " + std::string(name) + " version is above " +
               std::to_string(kMaxVersionNumber);
    }
    if (image->data.size() > kMaxFileSize) {
        return "the " + std::string(name) + " image is too long";
    }
    return {};
}

}  // namespace

std::string PackageContentsProblem(const PackageContents& contents) {
    if (contents.model > kMaxModelCode) {
        return "the model code is above " + std::to_string(kMaxModelCode);
    }
    if (contents.ui && contents.ui->data.size() > kMaxMainImageLength) {
        return "the UI image is longer than " + std::to_string(kMaxMainImageLength) + " bytes";
    }
    // The pairs hold pointers, so the images are not copied just to be checked.
    for (const auto& [image, name] :
         {std::pair{&contents.ui, "UI"}, std::pair{&contents.dsp, "DSP"},
          std::pair{&contents.gps, "GPS"}}) {
        if (std::string problem = ImageProblem(*image, name); !problem.empty()) {
            return problem;
        }
    }
    // Summed in 64 bits so that several large parts cannot wrap around to a small total. The loop
    // above must run first, as Length is exact only for images that passed it.
    uint64_t size = kPackageHeaderSize;
    for (const auto* image : {&contents.ui, &contents.dsp, &contents.gps}) {
        size += *image ? PaddedLength(Length(*image)) + kImageTrailerSize : 0;
    }
    if (contents.sound) {
        size += kUsualSoundExtensionLength + SoundBlockSize(*contents.sound) + kSoundTrailerSize;
    }
    if (contents.database) {
        size += kDbDescriptorSize + contents.database->data.size() + kDbTailSize + kPackageEndSize;
    }
    if (size > kMaxFileSize) {
        return "the package would be 4 GiB or longer";
    }
    return {};
}

std::vector<uint8_t> BuildPackage(const PackageContents& contents) {
    Bytes out;
    // Three bytes only, because the fourth byte of the header is the sound flag. This is where the
    // 16777215-byte limit on the UI image comes from.
    AppendNumber(out, Length(contents.ui), 3);
    out.push_back(contents.sound ? kSoundFlagExtended : 0);
    AppendNumber(out, Length(contents.dsp), kLengthFieldSize);
    AppendNumber(out, Length(contents.gps), kLengthFieldSize);
    // Built ahead of the images because its padded length goes into the extension before them,
    // while its bytes follow after them.
    Bytes sound;
    if (contents.sound) {
        sound = SoundBlock(*contents.sound);
        // The usual extension: the tag, N = 12, three bytes that are not interpreted, then Ls at
        // offset 20, where both the inspection and the download read it.
        AppendText(out, kSoundExtensionTag);
        out.push_back(kUsualSoundExtensionLength);
        // The extension's length counts the whole extension, so the filler is what remains of its
        // 12 bytes after the tag, the length byte and Ls.
        out.insert(out.end(),
                   kUsualSoundExtensionLength - kSoundExtensionProbeSize - kLengthFieldSize,
                   uint8_t{0});
        AppendNumber(out, static_cast<uint32_t>(sound.size()), kLengthFieldSize);
    }
    AppendImage(out, contents.ui, ImageSection::Main, contents.model);
    AppendImage(out, contents.dsp, ImageSection::Dsp, contents.model);
    AppendImage(out, contents.gps, ImageSection::Sub, contents.model);
    if (contents.sound) {
        out.insert(out.end(), sound.begin(), sound.end());
        AppendText(out, kTrailerTag);
        AppendText(out, kSoundSectionName);
    }
    if (contents.database) {
        const Bytes database = DatabaseBlock(*contents.database);
        AppendText(out, kDbDescriptorTag);
        out.insert(out.end(), kTagSize, uint8_t{0});
        // The length covers the tail as well as the data, since DatabaseBlock returns both. The
        // end bytes below are not counted.
        AppendNumber(out, static_cast<uint32_t>(database.size()), kLengthFieldSize);
        out.insert(out.end(), database.begin(), database.end());
        out.insert(out.end(), kPackageEndSize, kPackageEndByte);
    }
    return out;
}

std::vector<uint8_t> BuildDatabaseOnlyFile(const DatabasePart& database) {
    // No end bytes follow here: the tag has to stay last, as that is what marks a database-only
    // file.
    return DatabaseBlock(database);
}

}  // namespace vantel
