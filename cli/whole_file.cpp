/*
 * Reads a file whole or replaces one whole, reporting failure through the return value: an empty
 * optional or a non-empty text.
 */
#include "cli/whole_file.h"

#include <filesystem>
#include <span>
#include <system_error>

#include "platform/binary_file.h"

namespace vantel::cli {

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    platform::BinaryFile file;
    if (!file.OpenForReading(path, platform::FileShare::Shared)) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(file.Length());
    // A short read discards everything, so a caller never gets part of a file.
    if (file.Read(bytes) != bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

std::string WriteFileAtomically(const std::string& path, std::string_view text) {
    // In the same directory as path, so the rename need not cross file systems.
    const std::string temporary = path + ".partial";
    platform::BinaryFile file;
    if (file.OpenForRewriting(temporary) != platform::RewriteOpen::Opened) {
        return "cannot create " + temporary;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    const bool written = file.Write(bytes) == bytes.size();
    // Closed before the file is renamed or removed.
    file.Close();
    std::error_code ec;
    if (written) {
        std::filesystem::rename(temporary, path, ec);
        if (!ec) {
            return {};
        }
    }
    // A separate code, so that the removal cannot overwrite the rename error reported below.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return written ? "cannot replace " + path + ": " + ec.message() : "cannot write " + temporary;
}

}  // namespace vantel::cli
