#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "firmware/byte_order.h"

// Building the bytes that tests, fuzz targets and benchmarks send and expect.
namespace vantel::testing {

using Bytes = std::vector<uint8_t>;

// The characters of the text as bytes, without a terminator.
inline Bytes B(std::string_view text) {
    return {text.begin(), text.end()};
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The value's low size bytes (at most four), low byte first.
inline Bytes LittleEndian(uint32_t value, size_t size) {
    Bytes bytes(size);
    StoreLittleEndian(bytes, value);
    return bytes;
}

// Bytes that differ with the seed and do not repeat with a short period, so a byte sent out of
// place or twice shows.
inline Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed * 31u + i * 7 + i / 251);
    }
    return bytes;
}

// The data followed by its checksum byte, the exclusive-or of the data, as packets go out.
inline Bytes WithChecksum(Bytes data) {
    uint8_t sum = 0;
    for (const uint8_t byte : data) {
        sum ^= byte;
    }
    data.push_back(sum);
    return data;
}

}  // namespace vantel::testing
