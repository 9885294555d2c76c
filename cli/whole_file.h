#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::cli {

// Reads a regular file whole, opened shared (a package being read cannot be rewritten by `vantel
// pack`). Nothing when it cannot be opened or read whole: a FIFO would wait for a writer and
// /dev/zero never end, so only a regular file is read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

// Writes the text to a temporary file beside path and renames it over path once it is whole, so
// a failure leaves path as it was and no temporary file behind. Returns "" or why it failed.
std::string WriteFileAtomically(const std::string& path, std::string_view text);

}  // namespace vantel::cli
