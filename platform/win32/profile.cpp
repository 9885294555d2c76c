#include "platform/profile.h"

#include <windows.h>

// windows.h maps these names to its own win.ini functions, which would rename ours.
#undef GetProfileString
#undef GetProfileInt
#undef WriteProfileString

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/common/profile_text.h"
#include "platform/win32/utf8.h"

namespace vantel::platform {
namespace {

// The profile functions take a 32-bit buffer size.
constexpr size_t kMaxBufferLength = 65535;

// The profile functions cannot store these so that they read back as written: a line break ends
// the value (and would let it plant other keys), ']' ends the section name, '=' the key.
bool IsStorable(std::string_view section, std::string_view key, std::string_view value) {
    const auto hasLineBreak = [](std::string_view text) {
        return text.find_first_of("\r\n") != std::string_view::npos;
    };
    return !hasLineBreak(section) && !hasLineBreak(key) && !hasLineBreak(value) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos;
}

// Windows drops the default's trailing blanks; Wine returns them. Dropping them here gives the
// same text on both.
std::string WithoutTrailingBlanks(std::string text) {
    const size_t last = text.find_last_not_of(" \t");
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

// The file's own bytes, or nothing when it cannot be read.
std::optional<std::string> FileBytes(const std::string& path) {
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::string bytes;
    std::vector<char> chunk(4096);
    DWORD got = 0;
    // ReadFile: nonzero on success; 0 bytes read at the end of the file.
    while (::ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) != 0 &&
           got > 0) {
        bytes.append(chunk.data(), got);
    }
    ::CloseHandle(file);
    return bytes;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A settings file written by a build of the legacy code page holds bytes that are not UTF-8,
// which the profile functions of a UTF-8 process cannot read back. Such a value is taken from
// the file's bytes and read in the legacy code page; nothing for any other value.
std::optional<std::string> LegacyValue(const std::string& section, const std::string& key,
                                       const std::string& path) {
    const std::optional<std::string> bytes = FileBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    const std::optional<std::string> raw = FindProfileValue(*bytes, section, key);
    if (!raw || IsUtf8(*raw)) {
        return std::nullopt;
    }
    return Utf8FromCodePage(*raw, LegacyCodePage());
}

}  // namespace

std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, size_t bufferLength,
                             const std::string& path) {
    if (bufferLength == 0) {
        return {};
    }
    std::vector<char> buffer(std::min(bufferLength, kMaxBufferLength), '\0');
    // GetPrivateProfileStringA: the number of characters copied, without the terminator; the
    // value is cut to the buffer.
    const DWORD length = ::GetPrivateProfileStringA(
        section.c_str(), key.c_str(), WithoutTrailingBlanks(defaultValue).c_str(), buffer.data(),
        static_cast<DWORD>(buffer.size()), path.c_str());
    std::string value(buffer.data(), std::min<size_t>(length, buffer.size() - 1));
    if (::GetACP() == CP_UTF8 && !IsAscii(value)) {
        if (std::optional<std::string> legacy = LegacyValue(section, key, path)) {
            value = legacy->substr(0, buffer.size() - 1);
        }
    }
    return value;
}

int GetProfileInt(const std::string& section, const std::string& key, int defaultValue,
                  const std::string& path) {
    // GetPrivateProfileIntA: the number at the start of the value, 0 when there is none, the
    // default when the key is missing.
    return static_cast<int>(
        ::GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, path.c_str()));
}

bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path) {
    if (!IsStorable(section, key, value)) {
        return false;
    }
    // WritePrivateProfileStringA: nonzero on success.
    return ::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                        path.c_str()) != 0;
}

std::string CurrentDirectory() {
    // GetCurrentDirectoryA: with a buffer too small, the size needed including the terminator;
    // otherwise the length without it; 0 on failure.
    const DWORD needed = ::GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) {
        return {};
    }
    std::string buffer(needed, '\0');
    const DWORD length = ::GetCurrentDirectoryA(needed, buffer.data());
    if (length == 0 || length >= needed) {
        return {};
    }
    buffer.resize(length);
    return buffer;
}

}  // namespace vantel::platform
