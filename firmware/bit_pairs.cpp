/*
 * Moves bit pairs between the bytes of each four-byte group and offsets the bytes by a constant,
 * in place and reversibly. Both public functions walk the same whole groups and share one
 * transposition, but run the two steps in opposite orders, so each undoes the other.
 */
#include "firmware/bit_pairs.h"

#include <array>

namespace vantel {
namespace {

constexpr size_t kGroupSize = 4;
constexpr unsigned kPairMask = 0x3;

// The transposition is its own inverse.
void TransposeGroup(uint8_t* group) {
    std::array<uint8_t, kGroupSize> out{};
    for (size_t j = 0; j < kGroupSize; ++j) {
        unsigned b = 0;
        for (size_t i = 0; i < kGroupSize; ++i) {
            // Pair j of byte i lands in byte j as pair i: the group 1B 00 00 00 becomes 03 02 01
            // 00.
            const unsigned pair = (unsigned{group[i]} >> (2 * j)) & kPairMask;
            b |= pair << (2 * i);
        }
        out[j] = static_cast<uint8_t>(b);
    }
    for (size_t j = 0; j < kGroupSize; ++j) {
        group[j] = out[j];
    }
}

}  // namespace

void RegroupBitPairs(uint8_t* data, size_t length, uint8_t constant) {
    for (size_t at = 0; at + kGroupSize <= length; at += kGroupSize) {
        TransposeGroup(data + at);
        for (size_t k = 0; k < kGroupSize; ++k) {
            data[at + k] = static_cast<uint8_t>(data[at + k] + constant);
        }
    }
}

void UngroupBitPairs(uint8_t* data, size_t length, uint8_t constant) {
    for (size_t at = 0; at + kGroupSize <= length; at += kGroupSize) {
        for (size_t k = 0; k < kGroupSize; ++k) {
            data[at + k] = static_cast<uint8_t>(data[at + k] - constant);
        }
        TransposeGroup(data + at);
    }
}

}  // namespace vantel
