#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vantel {

// Package files store numbers low byte first. These take one to four bytes.
constexpr uint32_t LoadLittleEndian(std::span<const uint8_t> bytes) {
    uint32_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

constexpr void StoreLittleEndian(std::span<uint8_t> out, uint32_t value) {
    for (uint8_t& byte : out) {
        byte = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

// The value's low size bytes, low byte first, as the wire and the package files carry them.
template <size_t size>
constexpr std::array<uint8_t, size> LittleEndianBytes(uint32_t value) {
    std::array<uint8_t, size> bytes{};
    StoreLittleEndian(bytes, value);
    return bytes;
}

}  // namespace vantel
