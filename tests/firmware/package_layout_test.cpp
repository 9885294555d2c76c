/*
 * Checks the offset arithmetic of PackageLayout and the parsers of the fixed-size records against
 * numbers worked out by hand. A layout is made of the header length, the three image lengths and
 * the sound length, and each part's offset follows from the parts before it. The parsers take byte
 * arrays of the exact record size, so no file is opened here.
 */
#include "firmware/package_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace vantel {
namespace {

// A length that is already a multiple of 512 gains a whole block more, so 512 becomes 1024. The
// result needs 64 bits, as 0xFFFFFFFF pads to 0x100000000.
TEST(PackageLayout, PaddingAlwaysAddsRoomUpToTheNextMultipleOf512) {
    const std::vector<std::pair<uint32_t, uint64_t>> cases = {
        {1, 512}, {511, 512}, {512, 1024}, {1000, 1024}, {1024, 1536}, {0xFFFFFFFF, 0x100000000},
    };
    for (const auto& [length, padded] : cases) {
        EXPECT_EQ(PaddedLength(length), padded) << length;
    }
}

struct LayoutCase {
    std::string name;
    PackageLayout layout;
    // An absent image still gets a trailer offset, 512 past its start, though it takes up no room:
    // with no parts at all the sound offset stays at 12.
    std::array<uint64_t, 3> trailers;  // by ImageSection
    uint64_t sound;
    uint64_t descriptor;
};

// With three images and a 12-byte header, Main pads from 1000 to 1024 and its 9-byte trailer at
// 1036 ends at 1045. Dsp pads from 1024 to 1536 and ends at 2590, Sub from 512 to 1024 and ends at
// 3623. Sound adds its length and 7 bytes more.
TEST(PackageLayout, PartsFollowEachOtherInTheFixedOrder) {
    const std::vector<LayoutCase> cases = {
        {"nothing", {12, {0, 0, 0}, 0}, {512 + 12, 512 + 12, 512 + 12}, 12, 12},
        {"lone DSP image", {12, {0, 1000, 0}, 0}, {524, 12 + 1024, 1045 + 512}, 1045, 1045},
        {"three images",
         {12, {1000, 1024, 512}, 0},
         {12 + 1024, 1045 + 1536, 2590 + 1024},
         3623,
         3623},
        {"three images and sound",
         {24, {1000, 1024, 512}, 100},
         {24 + 1024, 1057 + 1536, 2602 + 1024},
         3635,
         3635 + 100 + 7},
        {"sound only", {24, {0, 0, 0}, 16}, {536, 536, 536}, 24, 24 + 16 + 7},
        {"header of 6", {6, {0, 0, 1}, 0}, {518, 518, 6 + 512}, 527, 527},
        // Lengths near 4 GiB must not wrap back into the file.
        {"huge images",
         {12, {0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0xFFFFFFFF},
         {0x100000C, 0x101000015, 0x20100001E},
         0x201000027,
         0x201000027 + 0xFFFFFFFF + 7},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ImageSection section : kImageSections) {
            EXPECT_EQ(c.layout.TrailerOffset(section), c.trailers[static_cast<size_t>(section)]);
        }
        EXPECT_EQ(c.layout.SoundOffset(), c.sound);
        EXPECT_EQ(c.layout.DbDescriptorOffset(), c.descriptor);
    }
}

TEST(PackageLayout, ImagesStartAfterTheTrailerOfTheOneBefore) {
    const PackageLayout layout{12, {1000, 0, 512}, 0};
    EXPECT_EQ(layout.ImageOffset(ImageSection::Main), 12u);
    EXPECT_EQ(layout.ImageOffset(ImageSection::Dsp), 12u + 1024 + 9);
    // Dsp is empty here, so Sub starts at the same offset. The database data then begins 12 bytes
    // after the descriptor's start.
    EXPECT_EQ(layout.ImageOffset(ImageSection::Sub), 12u + 1024 + 9);
    EXPECT_EQ(DbDataOffset(layout.DbDescriptorOffset()), 12u + 1033 + 1033 + 12);
}

TEST(PackageLayout, HeaderHoldsThreeLengthsAndTheSoundFlag) {
    // The first length has three bytes and the flag is the fourth, so the flag must not leak into
    // the length as its top byte. The other two lengths have four bytes, lowest first.
    const std::array<uint8_t, kPackageHeaderSize> bytes = {0x01, 0x02, 0x03, 0x01, 0x04, 0x05,
                                                           0x06, 0x07, 0x08, 0x09, 0x0A, 0xFB};
    const PackageHeader header = ParsePackageHeader(bytes);
    EXPECT_EQ(header.imageLengths, (std::array<uint32_t, 3>{0x030201, 0x07060504, 0xFB0A0908}));
    EXPECT_EQ(header.soundFlag, 1);
}

TEST(PackageLayout, TrailerCarriesVersionModelTagAndSection) {
    // The first two bytes form the word 0x23FF: the low ten bits give version 1023, the upper six
    // give model 8.
    const std::array<uint8_t, kImageTrailerSize> bytes = {0xFF, 0x23, 'D', 'K', 'S',
                                                          'W',  'M',  'A', 'I'};
    const ImageTrailer trailer = ParseImageTrailer(bytes);
    EXPECT_EQ(trailer.versionNumber, 1023);
    EXPECT_EQ(trailer.modelCode, 8);
    EXPECT_TRUE(trailer.tagged);
    EXPECT_TRUE(trailer.Closes(ImageSection::Main));
    EXPECT_FALSE(trailer.Closes(ImageSection::Dsp));

    const std::array<uint8_t, kImageTrailerSize> untagged = {0x01, 0x00, 'D', 'K', 'S',
                                                             'X',  'S',  'U', 'B'};
    // The four tag letters and the three section letters are judged apart, so a trailer with a
    // wrong tag can still close its section.
    EXPECT_FALSE(ParseImageTrailer(untagged).tagged);
    EXPECT_TRUE(ParseImageTrailer(untagged).Closes(ImageSection::Sub));
}

TEST(PackageLayout, DatabaseTailGivesSignedVersionAndKind) {
    struct TailCase {
        std::array<uint8_t, kDbVersionAndTagSize> bytes;
        int32_t version;
        uint8_t kind;
    };
    // The version is a signed 32-bit number, lowest byte first: 0x01341398 is 20190104. Tags are
    // case-sensitive, and an unknown one changes the kind but leaves the version readable.
    const std::vector<TailCase> cases = {
        {{0x98, 0x13, 0x34, 0x01, 'L', 'R', 'D', 'B'}, 20190104, kDbKindDated},
        {{0x7B, 0x00, 0x00, 0x00, 'D', 'F', 'D', 'B'}, 123, kDbKindNumbered},
        {{0xFF, 0xFF, 0xFF, 0xFF, 'D', 'F', 'D', 'B'}, -1, kDbKindNumbered},
        {{0x7B, 0x00, 0x00, 0x00, 'd', 'f', 'd', 'b'}, 123, kDbKindNone},
    };
    for (const TailCase& c : cases) {
        const DbVersionAndKind tail = ParseDbVersionAndTag(c.bytes);
        EXPECT_EQ(tail.version, c.version);
        EXPECT_EQ(tail.kind, c.kind);
    }
}

TEST(PackageLayout, SoundVersionIsReadThroughTheSoundConstant) {
    std::array<uint8_t, kSoundVersionSize> bytes = {0x2A, 0x01};  // regrouped form of version 298
    // SoundVersionOf regroups what it is given, so the plain bytes, 0x012A or 298, are first
    // brought into their stored form.
    UngroupBitPairs(bytes.data(), bytes.size(), kSoundRegroupConstant);
    EXPECT_EQ(SoundVersionOf(bytes), 298);
}

}  // namespace
}  // namespace vantel
