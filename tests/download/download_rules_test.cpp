/*
 * Pins the rules that decide which parts a device may get, using plain values and no device. Two
 * tables drive the checks of a package's model and of its database; the remaining tests give a few
 * values each to the rules for the GPS image, unread versions, the required database kind, the
 * choice by version text and the packet allowance.
 */
#include "download/download_rules.h"

#include <gtest/gtest.h>

#include "firmware/package_layout.h"

namespace vantel {
namespace {

struct ModelCase {
    uint8_t file;
    // 0 stands for an unknown model. 255 means that the versions were not read, but that verdict
    // comes after the package's own code is judged: 255 passes and 254 is a wrong model even then.
    uint8_t device;
    ModelCheck check;
};

class ModelCheckTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelCheckTest, FollowsTheModelTable) {
    EXPECT_EQ(CheckPackageModel(GetParam().file, GetParam().device), GetParam().check);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelCheckTest,
    ::testing::Values(
        // A package without a model passes for any device.
        ModelCase{255, 255, ModelCheck::Pass}, ModelCase{255, 9, ModelCheck::Pass},
        // K2, K4 and K9 packages go to a device of unknown model.
        ModelCase{1, 0, ModelCheck::Pass}, ModelCase{3, 0, ModelCheck::Pass},
        ModelCase{7, 0, ModelCheck::Pass}, ModelCase{3, 255, ModelCheck::VersionsNotRead},
        ModelCase{3, 3, ModelCheck::Pass}, ModelCase{3, 4, ModelCheck::WrongModel},
        ModelCase{1, 1, ModelCheck::Pass}, ModelCase{1, 3, ModelCheck::WrongModel},
        // Velo packages need the very same model.
        ModelCase{4, 0, ModelCheck::WrongModel}, ModelCase{8, 255, ModelCheck::VersionsNotRead},
        ModelCase{4, 4, ModelCheck::Pass}, ModelCase{8, 4, ModelCheck::WrongModel},
        // Codes without a name are refused whatever the device.
        ModelCase{0, 0, ModelCheck::WrongModel}, ModelCase{2, 2, ModelCheck::WrongModel},
        ModelCase{9, 9, ModelCheck::WrongModel}, ModelCase{254, 255, ModelCheck::WrongModel}));

struct DbCase {
    uint8_t device;
    // 0 is a dated and 1 a numbered database. Models 0, 3 and 7 take the first, 4 and 8 the
    // second; recovery turns SendIfVersionDiffers into Send but does not lift a refusal, as the
    // row 3, 1, true shows.
    uint8_t kind;
    bool recovery;
    DbRule rule;
};

class DatabaseRuleTest : public ::testing::TestWithParam<DbCase> {};

TEST_P(DatabaseRuleTest, FollowsTheModelAndKindTable) {
    const DbCase& c = GetParam();
    EXPECT_EQ(DatabaseRule(c.device, c.kind, c.recovery), c.rule);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DatabaseRuleTest,
    ::testing::Values(
        DbCase{0, 0, false, DbRule::Send}, DbCase{0, 1, false, DbRule::InvalidDb},
        DbCase{0, 255, true, DbRule::InvalidDb}, DbCase{3, 0, false, DbRule::SendIfVersionDiffers},
        DbCase{7, 0, true, DbRule::Send}, DbCase{3, 1, true, DbRule::WrongModel},
        DbCase{4, 1, false, DbRule::SendIfVersionDiffers}, DbCase{8, 1, true, DbRule::Send},
        DbCase{8, 0, false, DbRule::WrongModel}, DbCase{1, 0, true, DbRule::WrongModel},
        DbCase{2, 0, false, DbRule::WrongModel}, DbCase{5, 1, false, DbRule::WrongModel},
        DbCase{9, 0, false, DbRule::WrongModel}, DbCase{254, 1, true, DbRule::WrongModel}));

TEST(DownloadRules, OnlyAK2IsRefusedAGpsImage) {
    EXPECT_EQ(CheckGpsImage(1, 512), ModelCheck::NoGps);
    // A length of 0 means that the package has no GPS image, so there is nothing to refuse.
    EXPECT_EQ(CheckGpsImage(1, 0), ModelCheck::Pass);
    EXPECT_EQ(CheckGpsImage(3, 512), ModelCheck::Pass);
    EXPECT_EQ(CheckGpsImage(0, 512), ModelCheck::Pass);
}

TEST(DownloadRules, DeviceVersionsAreIncompleteWithoutDspOrWithoutGpsOnAGpsModel) {
    EXPECT_FALSE(DeviceVersionsIncomplete("3", "2", 3));
    EXPECT_TRUE(DeviceVersionsIncomplete("0", "2", 3));
    EXPECT_TRUE(DeviceVersionsIncomplete("0", "2", 1));
    EXPECT_TRUE(DeviceVersionsIncomplete("3", "0", 3));
    EXPECT_FALSE(DeviceVersionsIncomplete("3", "0", 1));  // a K2 has no GPS to read
    // A text that merely contains a 0 is a version that was read.
    EXPECT_FALSE(DeviceVersionsIncomplete("30", "20", 3));
}

TEST(DownloadRules, EachModelTakesItsKindOfDatabase) {
    EXPECT_EQ(RequiredDbKind(0), kDbKindDated);
    EXPECT_EQ(RequiredDbKind(3), kDbKindDated);
    EXPECT_EQ(RequiredDbKind(7), kDbKindDated);
    EXPECT_EQ(RequiredDbKind(4), kDbKindNumbered);
    EXPECT_EQ(RequiredDbKind(8), kDbKindNumbered);
    // An int, because a uint8_t would be printed as a character in the failure message.
    for (const int model : {1, 2, 5, 6, 9, 254, 255}) {
        EXPECT_EQ(RequiredDbKind(static_cast<uint8_t>(model)), kDbKindNone) << model;
    }
}

TEST(DownloadRules, ImagesAreChosenByVersionTextOrRecovery) {
    EXPECT_FALSE(ImageWanted("5", "5", false));
    EXPECT_TRUE(ImageWanted("5", "6", false));
    EXPECT_TRUE(ImageWanted("05", "5", false));  // texts, not numbers
    EXPECT_TRUE(ImageWanted("5", "5", true));
}

TEST(DownloadRules, AllowanceIsTenPerNinetyPacketsInOneByte) {
    EXPECT_EQ(Allowance(0), 0);
    EXPECT_EQ(Allowance(89), 0);
    EXPECT_EQ(Allowance(90), 10);
    // 2339 / 90 is 25, and 250 is the largest allowance that fits in a byte.
    EXPECT_EQ(Allowance(2339), 250);
    EXPECT_EQ(Allowance(2340), 4);  // 260 modulo 256
}

}  // namespace
}  // namespace vantel
