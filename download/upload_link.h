#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/main_window_view.h"
#include "protocol/wire.h"
#include "serial/serial_port.h"

// Pieces that the image, sound data and database uploads share.
namespace vantel::upload {

inline constexpr Word kWordRdy{'R', 'D', 'Y'};   // the device is ready for the count
inline constexpr Word kWordUws{'U', 'W', 'S'};   // start of the UI image
inline constexpr Word kWordRen{'R', 'E', 'N'};   // its answer
inline constexpr Word kWordDsw{'D', 'S', 'W'};   // start of the DSP image; second half for GPS
inline constexpr Word kWordFsw{'F', 'S', 'W'};   // first half of the GPS start
inline constexpr Word kWordM0a{'M', '0', 'A'};   // answer to the DSP and GPS starts
inline constexpr Word kWordM0At{'M', '0', '@'};  // what some devices answer to the GPS start
inline constexpr Word kWordVwu{'V', 'W', 'U'};   // switches the device to sound data
inline constexpr Word kWordDbw{'D', 'B', 'W'};   // start of the database
inline constexpr Word kWordClr{'C', 'L', 'R'};   // erase of the database memory

inline constexpr int kUploadDiscoveryAttempts = 3;
// An exchange that is retried is attempted at most five times: the counter may reach 4.
inline constexpr uint8_t kMaxRetries = 4;
inline constexpr uint8_t kSpace = 0x20;

// Exclusive-or of the bytes exactly as they are sent.
uint8_t Checksum(std::span<const uint8_t> bytes);

// Device discovery with the uploads' three attempts per port; false when no device answered.
bool FindUploadDevice(CSerialPort& port);

// The receive buffer of one transfer. A read overwrites only its first positions, so an answer
// that arrives incomplete leaves the cleared bytes behind it and never matches.
class AnswerBuffer {
  public:
    void Clear(size_t count, uint8_t fill);
    // Reads up to count bytes within the deadline; false when nothing came.
    bool ReadWithin(CSerialPort& port, uint32_t deadlineMs, size_t count);
    bool Holds(const Word& word) const;
    // Little-endian numbers at the start of the buffer.
    uint16_t Number16(size_t at = 0) const;
    uint32_t Number32() const;

  private:
    std::array<uint8_t, 4> bytes_{};
};

// Counts the rejected attempts of one exchange.
class RetryCounter {
  public:
    // Counts one more failed attempt; true when that was the last one allowed.
    bool Exhausted() { return ++count_ > kMaxRetries; }
    void Reset() { count_ = 0; }

  private:
    uint8_t count_ = 0;
};

// The progress bar as a download drives it. Positions are computed in 64 bits and never passed
// beyond the range last set here, so large plans neither wrap nor overshoot.
class ProgressBar {
  public:
    explicit ProgressBar(MainWindowView& view) : view_(view) {}
    void SetRange(uint64_t upper);
    // Clamped to the range when one was set here; to 32 bits otherwise.
    void SetPos(uint64_t pos);

  private:
    MainWindowView& view_;
    std::optional<uint32_t> upper_;
};

}  // namespace vantel::upload
