/*
 * Checks RegroupBitPairs with worked groups of four bytes, with a length that is no multiple of
 * four, and as the way back from UngroupBitPairs.
 */
#include "firmware/bit_pairs.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace vantel {
namespace {

using Group = std::array<uint8_t, 4>;

struct RegroupCase {
    Group in;
    uint8_t constant;
    Group out;
};

// Pair j of input byte i becomes pair i of output byte j, counted from the low bits. In the first
// case the lowest pairs 1, 2, 3, 0 gather in byte 0 as 0x39.
TEST(RegroupBitPairs, TransposesTheBitPairMatrixThenAddsTheConstant) {
    const std::vector<RegroupCase> cases = {
        {{0x01, 0x02, 0x03, 0x00}, 0x00, {0x39, 0x00, 0x00, 0x00}},
        {{0xE4, 0x00, 0x00, 0x00}, 0x00, {0x00, 0x01, 0x02, 0x03}},
        {{0x00, 0x00, 0x00, 0xE4}, 0x00, {0x00, 0x40, 0x80, 0xC0}},
        {{0x00, 0x00, 0x00, 0xE4}, 0x50, {0x50, 0x90, 0xD0, 0x10}},  // wraps modulo 256
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0x01, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const RegroupCase& c : cases) {
        Group bytes = c.in;
        RegroupBitPairs(bytes.data(), bytes.size(), c.constant);
        EXPECT_EQ(bytes, c.out);
    }
}

TEST(RegroupBitPairs, WorksGroupByGroupAndLeavesAPartialGroupAlone) {
    std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x00, 0xE4, 0x00, 0x00, 0x00, 0x77, 0x88};
    RegroupBitPairs(bytes.data(), bytes.size(), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x39, 0, 0, 0, 0, 1, 2, 3, 0x77, 0x88}));
}

// The fixed seed gives the same bytes on each run, and 64 bytes are 16 whole groups, so none is
// left out of the regrouping.
TEST(UngroupBitPairs, IsTheInverse) {
    std::mt19937 rng(7);
    for (const int constant : {0x00, 0x5A, 0xFF}) {
        std::vector<uint8_t> original(64);
        for (uint8_t& byte : original) {
            byte = static_cast<uint8_t>(rng());
        }
        std::vector<uint8_t> bytes = original;
        UngroupBitPairs(bytes.data(), bytes.size(), static_cast<uint8_t>(constant));
        RegroupBitPairs(bytes.data(), bytes.size(), static_cast<uint8_t>(constant));
        EXPECT_EQ(bytes, original);
    }
}

}  // namespace
}  // namespace vantel
