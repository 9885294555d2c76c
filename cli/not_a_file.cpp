#include "cli/not_a_file.h"

namespace vantel::cli {

std::string NotAFileReason(platform::PathKind kind) {
    switch (kind) {
        case platform::PathKind::Folder:
            return "it is a folder, not a file";
        case platform::PathKind::Pipe:
            return "it is a FIFO or a socket, not a file";
        case platform::PathKind::Device:
            return "it is a device, not a file";
        case platform::PathKind::None:
        case platform::PathKind::File:
            break;
    }
    return {};
}

}  // namespace vantel::cli
