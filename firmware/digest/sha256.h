#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vantel {

// SHA-256 of a byte stream fed in pieces of any size. The simulated device reports what it
// received as this digest, and a manifest names each package by one.
class Sha256 {
  public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    void Update(std::span<const uint8_t> bytes);
    // The digest of everything fed so far; the object must not be fed afterwards.
    Digest Finish();

  private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> block_{};
    size_t blockFill_ = 0;
    uint64_t totalBytes_ = 0;
};

// The digest of the bytes, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const uint8_t> bytes);

}  // namespace vantel
