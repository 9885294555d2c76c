/*
 * Compares SHA-256 digests with known values, then checks that the way a message is cut up does
 * not matter. Sha256Hex hashes in one call and gives lower-case hex, while a Sha256 object takes
 * pieces through Update and yields the raw digest from Finish.
 */
#include "firmware/digest/sha256.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vantel {
namespace {

// The span does not own the bytes, so the text must outlive it. A temporary string lasts until the
// call that uses it returns.
std::span<const uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct DigestCase {
    std::string message;
    const char* digest;
};

class Sha256Vectors : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Vectors, MatchesTheKnownDigest) {
    EXPECT_EQ(Sha256Hex(AsBytes(GetParam().message)), GetParam().digest);
}

// Padding takes at least 9 bytes of a 64-byte block, one marker byte and an 8-byte length. So 55
// bytes fill one block exactly, 56 need a second, and 119 fill two.
INSTANTIATE_TEST_SUITE_P(
    Messages, Sha256Vectors,
    ::testing::Values(
        // The standard's own examples.
        DigestCase{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{
            "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqkl"
            "mnopqrlmnopqrsmnopqrstnopqrstu",
            "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        DigestCase{std::string(1'000'000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Around the block's end, where the length does or does not fit behind the padding.
        DigestCase{std::string(55, 'a'),
                   "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        DigestCase{std::string(56, 'a'),
                   "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        DigestCase{std::string(63, 'a'),
                   "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        DigestCase{std::string(64, 'a'),
                   "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        DigestCase{std::string(119, 'a'),
                   "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"}));

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    // 1000 is 15 blocks and 40 bytes, so the message ends inside a block.
    const std::string message(1000, 'a');
    Sha256 whole;
    whole.Update(AsBytes(message));
    const Sha256::Digest expected = whole.Finish();
    // Sizes just below, at and above the block make pieces end before, on and behind its boundary.
    constexpr std::array<size_t, 6> kPieceSizes = {1, 55, 63, 64, 65, 999};
    for (const size_t pieceSize : kPieceSizes) {
        Sha256 hash;
        for (size_t at = 0; at < message.size(); at += pieceSize) {
            // The last piece may be shorter, since substr stops at the end: 999 leaves a piece of
            // one byte.
            hash.Update(AsBytes(message.substr(at, pieceSize)));
        }
        EXPECT_EQ(hash.Finish(), expected) << "pieces of " << pieceSize;
    }
}

}  // namespace
}  // namespace vantel
