#include "platform/paths.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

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

std::string NodeIdentity(const std::string& path) {
    // "\\.\COM12", "com12" and "COM12" name one port, which has no file identity to ask for.
    constexpr std::string_view kDevicePrefix = "\\\\.\\";
    std::string name = path.starts_with(kDevicePrefix) ? path.substr(kDevicePrefix.size()) : path;
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    const bool comName = name.size() > 3 && name.starts_with("COM") &&
                         std::all_of(name.begin() + 3, name.end(), [](char c) {
                             return std::isdigit(static_cast<unsigned char>(c)) != 0;
                         });
    if (comName) {
        return "port " + name;
    }
    // No access asked: only the file's identity is read. Folders open with backup semantics.
    const HANDLE handle =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    if (known == 0) {
        return {};
    }
    const uint64_t index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return "node " + std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

std::string AbsolutePath(const std::string& path) {
    // GetFullPathNameA: with a buffer too small, the size needed including the terminator; else
    // the length written; 0 on failure.
    const DWORD needed = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return path;
    }
    std::string absolute(needed, '\0');
    const DWORD length = ::GetFullPathNameA(path.c_str(), needed, absolute.data(), nullptr);
    if (length == 0 || length >= needed) {
        return path;
    }
    absolute.resize(length);
    return absolute;
}

PathKind KindOfPath(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
    }
    // Devices (NUL, a COM port) and pipes have no attributes: an open that asks for no access
    // tells their type without reading or taking them.
    const HANDLE handle =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return PathKind::None;
    }
    const DWORD type = ::GetFileType(handle);
    ::CloseHandle(handle);
    switch (type) {
        case FILE_TYPE_CHAR:
            return PathKind::Device;
        case FILE_TYPE_PIPE:
            return PathKind::Pipe;
        case FILE_TYPE_DISK:
            return PathKind::File;
        default:
            return PathKind::None;
    }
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
