#include "platform/profile.h"

#include <windows.h>

// windows.h maps these names to its own win.ini functions, which would rename ours.
#undef GetProfileString
#undef GetProfileInt
#undef WriteProfileString

#include <algorithm>
#include <string_view>
#include <vector>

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
    return std::string(buffer.data(), std::min<size_t>(length, buffer.size() - 1));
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
