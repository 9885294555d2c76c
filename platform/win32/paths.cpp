#include "platform/paths.h"

#include <windows.h>

namespace vantel::platform {

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') {
        return folder + name;
    }
    return folder + '\\' + name;
}

std::string FileNamePart(const std::string& path) {
    // Windows takes either slash, and a drive's colon ends the folder part too ("C:name").
    const auto separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string TempFolder() {
    char buffer[MAX_PATH + 1] = {};
    // GetTempPathA: the length without the terminator, 0 on failure; the path ends with '\'.
    const DWORD length = ::GetTempPathA(sizeof buffer, buffer);
    if (length == 0 || length > sizeof buffer) {
        return ".";
    }
    std::string folder(buffer, length);
    if (folder.size() > 1 && folder.back() == '\\') {
        folder.pop_back();
    }
    return folder;
}

}  // namespace vantel::platform
