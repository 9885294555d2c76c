#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/binary_file.h"

namespace vantel {

// Reads out.size() bytes at the offset from the start of the open file. Returns true only when
// every byte lay within the file; bytes that do not exist (a negative offset, past the end, a
// read error) are left zero. Nothing is read outside the file. Moves the file position.
bool ReadAt(platform::BinaryFile& file, int64_t offset, std::span<uint8_t> out);

// The bytes of a package, read by offset: an open file, or bytes in memory (the fuzz target's).
class PackageBytes {
  public:
    virtual ~PackageBytes() = default;
    virtual uint64_t Length() const = 0;
    // Reads the bytes from the offset into the front of out, as many as lie within, and returns
    // how many (0 for a negative offset); the rest of out is left as it was.
    virtual size_t ReadSome(int64_t offset, std::span<uint8_t> out) = 0;
    // As the ReadAt of a file: true only when every byte lay within; missing bytes are left zero.
    bool ReadAt(int64_t offset, std::span<uint8_t> out);
};

// An open file, whose position every read leaves where it was. The file must outlive this.
class FileBytes final : public PackageBytes {
  public:
    explicit FileBytes(platform::BinaryFile& file) : file_(file) {}
    uint64_t Length() const override { return file_.Length(); }
    size_t ReadSome(int64_t offset, std::span<uint8_t> out) override;

  private:
    platform::BinaryFile& file_;
};

// Bytes in memory, which must outlive this.
class MemoryBytes final : public PackageBytes {
  public:
    explicit MemoryBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Length() const override { return bytes_.size(); }
    size_t ReadSome(int64_t offset, std::span<uint8_t> out) override;

  private:
    std::span<const uint8_t> bytes_;
};

}  // namespace vantel
