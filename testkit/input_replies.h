#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "testkit/scripted_serial.h"

namespace vantel::testing {

// A device that answers with a fuzz input: each host write takes the next chunk, a delay byte and
// a length byte (0 to 7) followed by that many reply bytes, until the input runs out.
class InputReplies {
  public:
    explicit InputReplies(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    void OnWrite(ScriptedPort& port) {
        if (bytes_.size() < kChunkHeader) {
            return;
        }
        const uint32_t delayMs = bytes_[0];
        const size_t length = std::min<size_t>(bytes_[1] % kLengths, bytes_.size() - kChunkHeader);
        const auto chunk = bytes_.subspan(kChunkHeader, length);
        port.Send({chunk.begin(), chunk.end()}, delayMs);
        bytes_ = bytes_.subspan(kChunkHeader + length);
    }

  private:
    static constexpr size_t kChunkHeader = 2;
    static constexpr size_t kLengths = 8;
    std::span<const uint8_t> bytes_;
};

}  // namespace vantel::testing
