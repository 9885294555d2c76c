#pragma once

#include <array>
#include <cstdint>

#include "serial/serial_port.h"

namespace vantel {

// Three-letter words that host and device exchange at the transfer speed. The ACK and NAK bytes
// are the port's (serial/serial_port.h), beside the discovery bytes, so its trace can name them.
using Word = std::array<uint8_t, 3>;

inline constexpr Word kWordSyn{'S', 'Y', 'N'};  // greeting; the device echoes it
inline constexpr Word kWordDat{'D', 'A', 'T'};  // the device accepts a query, data follows
inline constexpr Word kWordEnd{'E', 'N', 'D'};  // closing; the device answers ACK

// Query commands.
inline constexpr Word kCommandSwv{'S', 'W', 'V'};  // UI version and model code, 2 bytes
inline constexpr Word kCommandVdf{'V', 'D', 'F'};  // DSP version, 2 bytes
inline constexpr Word kCommandVsf{'V', 'S', 'F'};  // GPS version, 2 bytes
inline constexpr Word kCommandVbd{'V', 'B', 'D'};  // GPS database version, 4 bytes
inline constexpr Word kCommandVvr{'V', 'V', 'R'};  // sound data version, 2 bytes

// Sends a word as three single-byte writes, as the device expects; the results are not looked
// at (a broken port shows up as a missing answer).
inline void WriteWord(CSerialPort& port, const Word& word) {
    for (uint8_t byte : word) {
        port.WriteByte(byte);
    }
}

}  // namespace vantel
