/*
 * Puts into words why a path cannot serve as a file: one function judges a kind already looked up,
 * the other asks the file system after an open has failed.
 */
#include "cli/not_a_file.h"

#include <filesystem>
#include <system_error>

namespace vantel::cli {

std::string NotAFileReason(platform::PathKind kind) {
    switch (kind) {
        case platform::PathKind::Folder:
            return "it is a folder, not a file";
        case platform::PathKind::Pipe:
            return "it is a FIFO or a socket, not a file";
        case platform::PathKind::Device:
            return "it is a device, not a file";
        // A missing path gets no reason either, so an output file that does not exist yet can be
        // created.
        case platform::PathKind::None:
        case platform::PathKind::File:
            break;
    }
    return {};
}

std::string OpenFailureReason(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports a failed lookup without throwing.
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        return "the file does not exist";
    }
    return "it cannot be read (no permission, or another program holds it)";
}

}  // namespace vantel::cli
