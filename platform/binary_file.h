#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vantel::platform {

enum class SeekOrigin { Begin, Current, End };

enum class FileShare {
    Exclusive,  // no other open of the file succeeds while this one is open
    Shared,     // other shared readers may open the file too; no exclusive open or rewrite may
};

// How an open for rewriting ended.
enum class RewriteOpen {
    Opened,
    InUse,  // another open holds the file (a reader, shared or not): the file is left as it was
    Failed,
};

// A file opened in binary mode. Not thread-safe; one user at a time.
class BinaryFile {
  public:
    BinaryFile();
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Opens an existing file for reading, without waiting. Returns false (and stays closed) when
    // the file does not exist, cannot be read, is not a regular file (a folder, a FIFO, a device)
    // or another open holds it exclusively.
    bool OpenForReading(const std::string& path, FileShare share = FileShare::Exclusive);
    // Opens a file for appending, creating it when missing and never truncating it, without
    // waiting (a FIFO that nobody reads is refused).
    bool OpenForAppending(const std::string& path);
    // Opens a file for writing from its start, creating it when missing, without waiting; only a
    // regular file opens (Failed for a folder, a FIFO, a device). The file is truncated
    // only after this open holds it exclusively, so a file that somebody reads is never cut
    // (InUse). The lock is advisory: it keeps out the opens of this class, not every program.
    // Shared lets other programs read the file while it is written (a log that is watched); it
    // matters only where opens exclude each other (Windows).
    RewriteOpen OpenForRewriting(const std::string& path, FileShare share = FileShare::Exclusive);
    void Close();
    bool IsOpen() const;

    // Length of the open file in bytes; 0 when closed.
    uint64_t Length() const;
    // Moves the position; returns the position reached, or -1 when the target lies before the
    // start of the file (the position is then unchanged). A position past the end is allowed.
    int64_t Seek(int64_t offset, SeekOrigin origin);
    uint64_t Position() const;
    // Reads up to out.size() bytes at the position; returns how many were read (fewer at the end).
    size_t Read(std::span<uint8_t> out);
    // Appends or writes at the position; returns how many bytes were written.
    size_t Write(std::span<const uint8_t> bytes);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Creates the file when it is missing, never truncates it, without waiting. Returns false on
// failure.
bool TouchFile(const std::string& path);

}  // namespace vantel::platform
