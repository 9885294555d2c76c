/*
 * Builds packages and database-only files in memory, then reads them back with the layout and
 * byte-order functions, so the writing and the reading side must agree on the offsets.
 * PackageContentsProblem is tested by itself: its answer is empty when the contents can be built.
 * The later tests take the built bytes apart from their end or from offsets that PackageLayout
 * computes.
 */
#include "firmware/package_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "firmware/byte_order.h"
#include "firmware/package_layout.h"

namespace vantel {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(PackageBuilder, RefusesWhatTheLayoutCannotHold) {
    struct ProblemCase {
        std::string name;
        PackageContents contents;
        bool problem;
    };
    PackageContents model64;
    model64.model = 64;
    PackageContents bigUi;
    // The header keeps the UI length in three bytes, so 0xFFFFFF still fits and 0x1000000 does
    // not.
    bigUi.ui = ImagePart{Bytes(0x1000000, 0), 1};
    PackageContents largestUi;
    largestUi.ui = ImagePart{Bytes(0xFFFFFF, 0), 1};
    PackageContents emptyDsp;
    // An image that is present but has no bytes is a problem, while an absent one is not.
    emptyDsp.dsp = ImagePart{{}, 1};
    PackageContents version1024;
    // Version and model share a 16-bit word, ten bits and six, so 1023 and 63 are their largest
    // values.
    version1024.gps = ImagePart{{1}, 1024};
    PackageContents version0;
    version0.gps = ImagePart{{1}, 0};
    const std::vector<ProblemCase> cases = {
        {"nothing", PackageContents{}, false},
        {"model 64", model64, true},
        {"UI of 16 MiB", bigUi, true},
        {"UI of 16 MiB - 1", largestUi, false},
        {"empty DSP image", emptyDsp, true},
        {"version 1024", version1024, true},
        {"version 0 (refused later)", version0, false},
    };
    for (const ProblemCase& c : cases) {
        EXPECT_EQ(PackageContentsProblem(c.contents).empty(), !c.problem) << c.name;
    }
}

TEST(PackageBuilder, SoundBlockIsAlignedAndEndsWithItsVersion) {
    PackageContents contents;
    contents.sound = SoundPart{Bytes(41, 0x33), 0xBEEF};
    const Bytes bytes = BuildPackage(contents);
    const uint32_t soundLength = LoadLittleEndian(std::span(bytes).subspan(20, 4));
    // The 41 bytes are filled up to 44, the next multiple of four, and the length counts the
    // version behind them too.
    EXPECT_EQ(soundLength, 44u + kSoundVersionSize);
    const PackageLayout layout{24, {}, soundLength};
    const auto sound = std::span(bytes).subspan(layout.SoundOffset(), soundLength);
    EXPECT_EQ(SoundVersionOf(sound.last<kSoundVersionSize>()), 0xBEEF);
    // Without a database the package stops where the descriptor would start: 24 + 46 + 7 = 77.
    EXPECT_EQ(bytes.size(), layout.DbDescriptorOffset());
}

TEST(PackageBuilder, DatabaseWordRegroupsWithTheConstantOfItsKind) {
    for (const auto& [kind, constant, tag] :
         {std::tuple{DatabaseKind::Dated, kDatedDbRegroupConstant, kDatedDbTag},
          std::tuple{DatabaseKind::Numbered, kNumberedDbRegroupConstant, kNumberedDbTag}}) {
        const Bytes file = BuildDatabaseOnlyFile({Bytes(130, 7), kind, 4321, 0x1234});
        ASSERT_EQ(file.size(), 130u + kDbTailSize);
        std::array<uint8_t, 4> field{};
        std::copy_n(file.end() - kDbTailSize, field.size(), field.begin());
        // The word is stored ungrouped and reads as 0x1234 only after regrouping. The version and
        // the tag behind it are compared as stored.
        RegroupBitPairs(field.data(), field.size(), constant);
        EXPECT_EQ(LoadLittleEndian(std::span(field).first(2)), 0x1234u);
        EXPECT_EQ(LoadLittleEndian(std::span(file).last(8).first(4)), 4321u);
        EXPECT_TRUE(BytesSpell(std::span(file).last(4), tag));
    }
}

// A package's database is followed by filler, or its last bytes would make it a database-only
// file.
TEST(PackageBuilder, PackageWithDatabaseDoesNotEndInADatabaseTag) {
    PackageContents contents;
    contents.database = DatabasePart{Bytes(10, 0), DatabaseKind::Numbered, 5, 1};
    const Bytes bytes = BuildPackage(contents);
    EXPECT_EQ(DbKindOfTag(std::span(bytes).last<kTagSize>()), kDbKindNone);
    const uint64_t descriptor = PackageLayout{}.DbDescriptorOffset();
    EXPECT_TRUE(BytesSpell(std::span(bytes).subspan(descriptor, 4), kDbDescriptorTag));
    // The descriptor's length counts the tail along with the 10 data bytes, but not the filler.
    EXPECT_EQ(LoadLittleEndian(std::span(bytes).subspan(descriptor + 8, 4)), 10u + kDbTailSize);
}

}  // namespace
}  // namespace vantel
