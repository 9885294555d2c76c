#pragma once

#include <string>

#include "platform/binary_file.h"

namespace vantel {

// The transfer log of the database upload: "test_log.txt" in the current directory.
inline constexpr const char* kTransferLogName = "test_log.txt";

// A log that is either open for appending or does nothing. Lines are formatted printf-style into
// a buffer of 1024 bytes and written without a terminator; each format ends in CR LF itself.
// Several logs of one process may share a file: each line goes out whole, one at a time.
class TransferLog {
  public:
    TransferLog() = default;
    TransferLog(const TransferLog&) = delete;
    TransferLog& operator=(const TransferLog&) = delete;

    // Opens the file for appending, creating it when missing and never truncating it. A file that
    // cannot be opened leaves the log doing nothing; the upload goes on all the same.
    // linePrefix goes before every line (for a log that several devices share: the port and a tab).
    void Open(const std::string& path, std::string linePrefix = {});
    void Close() { file_.Close(); }

    // Appends one line when the log is open.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));

  private:
    platform::BinaryFile file_;
    std::string linePrefix_;
};

}  // namespace vantel
