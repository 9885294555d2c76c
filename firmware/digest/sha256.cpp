/*
 * Computes SHA-256 piece by piece: input gathers in a 64-byte block, and each full block is mixed
 * into eight state words. The block, its fill and the byte count persist between calls, so how the
 * input is split does not change the digest. Finishing sends the padding and the length through
 * the same path as the data, which alters that state, so one object yields one digest.
 */
#include "firmware/digest/sha256.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace vantel {
namespace {

constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr size_t kBlockBytes = 64;
// The message length closes the last block as a 64-bit big-endian number of bits.
constexpr size_t kLengthBytes = 8;
constexpr uint8_t kPaddingStart = 0x80;

// Reads the high byte first whatever the host's byte order: 01 02 03 04 gives 0x01020304.
uint32_t LoadBigEndian(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

}  // namespace

Sha256::Sha256() : state_(kInitialState) {}

void Sha256::Update(std::span<const uint8_t> bytes) {
    totalBytes_ += bytes.size();
    while (!bytes.empty()) {
        // blockFill_ is below 64 here, because a full block is compressed and reset at once; take
        // is therefore at least 1 and the loop ends. With 60 bytes held, a piece of 10 gives 4 to
        // this block and 6 to the next.
        const size_t take = std::min(bytes.size(), kBlockBytes - blockFill_);
        std::copy_n(bytes.begin(), take, block_.begin() + static_cast<ptrdiff_t>(blockFill_));
        blockFill_ += take;
        bytes = bytes.subspan(take);
        if (blockFill_ == kBlockBytes) {
            Compress(block_.data());
            blockFill_ = 0;
        }
    }
}

Sha256::Digest Sha256::Finish() {
    // Must be taken before the padding, since Update counts the padding bytes too.
    const uint64_t bits = totalBytes_ * 8;
    const std::array<uint8_t, 1> start{kPaddingStart};
    Update(start);
    const std::array<uint8_t, kBlockBytes> zeros{};
    const size_t room = kBlockBytes - kLengthBytes;
    // Zeros up to byte 56 of a block, leaving eight for the length. A fill of 4 takes 52 zeros, 56
    // takes none, and 60 takes 60, running over into one more block.
    Update(std::span(zeros).first((room + kBlockBytes - blockFill_) % kBlockBytes));
    std::array<uint8_t, kLengthBytes> length{};
    for (size_t i = 0; i < kLengthBytes; ++i) {
        length[i] = static_cast<uint8_t>(bits >> (8 * (kLengthBytes - 1 - i)));
    }
    // These eight bytes fill the block exactly, so Update compresses it and state_ is final before
    // it is read below.
    Update(length);
    Digest digest{};
    for (size_t i = 0; i < state_.size(); ++i) {
        for (size_t b = 0; b < 4; ++b) {
            digest[4 * i + b] = static_cast<uint8_t>(state_[i] >> (24 - 8 * b));
        }
    }
    return digest;
}

void Sha256::Compress(const uint8_t* block) {
    std::array<uint32_t, 64> schedule{};
    for (size_t i = 0; i < 16; ++i) {
        schedule[i] = LoadBigEndian(block + 4 * i);
    }
    // Stretches the block's 16 words to 64, one for each round. The sums wrap modulo 2^32, as the
    // algorithm requires.
    for (size_t i = 16; i < schedule.size(); ++i) {
        const uint32_t w15 = schedule[i - 15];
        const uint32_t w2 = schedule[i - 2];
        const uint32_t s0 = std::rotr(w15, 7) ^ std::rotr(w15, 18) ^ (w15 >> 3);
        const uint32_t s1 = std::rotr(w2, 17) ^ std::rotr(w2, 19) ^ (w2 >> 10);
        schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }
    auto [a, b, c, d, e, f, g, h] = state_;
    for (size_t i = 0; i < schedule.size(); ++i) {
        const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        // Each bit of e selects the bit of f where it is 1 and of g where it is 0.
        const uint32_t choice = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choice + kRoundConstants[i] + schedule[i];
        const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        // The words shift from h down to a, so each copy reads a value not yet overwritten; e must
        // take d before d takes c.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<uint32_t, 8> mixed = {a, b, c, d, e, f, g, h};
    for (size_t i = 0; i < state_.size(); ++i) {
        // The rounds worked on copies, so state_ still holds the value from before this block, and
        // adding to it chains the blocks.
        state_[i] += mixed[i];
    }
}

std::string Sha256Hex(std::span<const uint8_t> bytes) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    Sha256 hash;
    hash.Update(bytes);
    std::string text;
    for (const uint8_t byte : hash.Finish()) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace vantel
