#pragma once

#include <cstdint>
#include <string>

#include "core/main_window_object.h"
#include "download/transfer_log.h"
#include "download/upload_protocol.h"

namespace vantel {

inline constexpr uint32_t kDbPacketSize = 128;

// The number of 128-byte packets of a database of length bytes: the data before its 12-byte tail,
// in whole packets. 0 for a database shorter than its tail.
uint32_t DbPacketCount(uint32_t length);

// The progress position of a database upload that has ended (or that was not needed).
uint64_t DbFinalPosition(uint32_t packetCount);

// Sends the GPS database of length bytes at start in state.m_packageFile to the device on
// state.m_port: its tail (database word, version, tag) checked, three header exchanges, the
// erase with its progress ticks, "END"/"RDY", regrouped 128-byte packets (kind 1: the numbered
// constant, otherwise the dated one) and the closing "END". A database shorter than its tail, a
// tail that does not lie within the file, a word of 0, an unknown tag or a copy that cannot be
// allocated abort before the device is searched for. With logEnabled the troubles of the packet
// phase and the closing exchange are appended to the log at logPath (relative paths are in the
// current directory). The label and progress go to state.view(); the port is left open. Blocks
// the calling thread; shows no message.
UploadResult SendGpsDatabase(CQuillonState& state, uint64_t start, uint32_t length, uint8_t kind,
                             bool logEnabled, const std::string& logPath = kTransferLogName);

}  // namespace vantel
