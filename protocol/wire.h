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

// What the device sent at a wait that did not get the answer it expected.
enum class DeviceReply {
    Nothing,  // no byte within the deadline
    Nak,      // a NAK first
    Other,    // other bytes: a wrong or partial word or echo, or another byte than ACK
};

// The reply of a wait that did not get its answer: whether any byte came, and the first one.
constexpr DeviceReply ReplyOf(bool came, uint8_t first) {
    if (!came) {
        return DeviceReply::Nothing;
    }
    return first == kNak ? DeviceReply::Nak : DeviceReply::Other;
}

// Sends a word as three single-byte writes, as the device expects; the results are not looked
// at (a broken port shows up as a missing answer).
inline void WriteWord(CSerialPort& port, const Word& word) {
    for (uint8_t byte : word) {
        port.WriteByte(byte);
    }
}

}  // namespace vantel
