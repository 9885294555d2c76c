/*
 * Reads package bytes by offset and reports short, failed or out-of-range reads as a false flag or
 * a lower count; the member ReadAt zeroes the buffer before calling ReadSome, so whatever the
 * source does not deliver stays zero.
 */
#include "firmware/package_bytes.h"

#include <algorithm>

namespace vantel {

bool ReadAt(platform::BinaryFile& file, int64_t offset, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    if (offset < 0 || file.Seek(offset, platform::SeekOrigin::Begin) != offset) {
        return false;
    }
    return file.Read(out) == out.size();
}

bool PackageBytes::ReadAt(int64_t offset, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    return ReadSome(offset, out) == out.size();
}

size_t FileBytes::ReadSome(int64_t offset, std::span<uint8_t> out) {
    if (offset < 0) {
        return 0;
    }
    // Taken before the seek, so that the seek back runs on either outcome.
    const auto position = static_cast<int64_t>(file_.Position());
    const size_t read =
        file_.Seek(offset, platform::SeekOrigin::Begin) == offset ? file_.Read(out) : 0;
    file_.Seek(position, platform::SeekOrigin::Begin);
    return read;
}

size_t MemoryBytes::ReadSome(int64_t offset, std::span<uint8_t> out) {
    // Keeps subspan's offset within the span. With 10 bytes, offset 8 and room for 4, 2 are
    // copied.
    if (offset < 0 || static_cast<uint64_t>(offset) >= bytes_.size()) {
        return 0;
    }
    const auto available = bytes_.subspan(static_cast<size_t>(offset));
    const size_t count = std::min(available.size(), out.size());
    std::copy_n(available.begin(), count, out.begin());
    return count;
}

}  // namespace vantel
