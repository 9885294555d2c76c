#pragma once

#include <cstdint>
#include <string>

#include "download/transfer_log.h"
#include "download/upload_protocol.h"

namespace vantel {

inline constexpr uint32_t kDbPacketSize = 128;

// The number of 128-byte packets of a database of length bytes: the data before its 12-byte tail,
// in whole packets. 0 for a database shorter than its tail.
uint32_t DbPacketCount(uint32_t length);

// The progress position of a database upload that has ended (or that was not needed).
uint64_t DbFinalPosition(uint32_t packetCount);

// Where the troubles of a database upload are logged: when enabled, appended to the log at path
// (relative paths are in the current directory), each line after the prefix.
struct DbLogTarget {
    bool enabled = false;
    std::string path = kTransferLogName;
    std::string prefix;
};

// Sends the GPS database of length bytes at start in the package to the device on the
// port: its tail (database word, version, tag) checked, three header exchanges, the erase with
// its progress ticks, "END"/"RDY", regrouped 128-byte packets (kind 1: the numbered constant,
// otherwise the dated one) and the closing "END". A database shorter than its tail, a tail that
// does not lie within the package, a word of 0, an unknown tag or a copy that cannot be allocated
// abort before the device is searched for. The troubles of the packet phase and the closing
// exchange go to the log target. The progress goes to the observer; the port is left open.
// Blocks the calling thread; shows no message.
UploadResult SendGpsDatabase(CSerialPort& port, ProgressObserver& observer, PackageBytes& package,
                             uint64_t start, uint32_t length, uint8_t kind,
                             const DbLogTarget& logTarget);

}  // namespace vantel
