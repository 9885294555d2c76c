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

bool FileBytes::ReadAt(int64_t offset, std::span<uint8_t> out) {
    const auto position = static_cast<int64_t>(file_.Position());
    const bool whole = vantel::ReadAt(file_, offset, out);
    file_.Seek(position, platform::SeekOrigin::Begin);
    return whole;
}

bool MemoryBytes::ReadAt(int64_t offset, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    if (offset < 0) {
        return false;
    }
    if (static_cast<uint64_t>(offset) >= bytes_.size()) {
        return out.empty();
    }
    const auto available = bytes_.subspan(static_cast<size_t>(offset));
    const size_t count = std::min(available.size(), out.size());
    std::copy_n(available.begin(), count, out.begin());
    return count == out.size();
}

}  // namespace vantel
