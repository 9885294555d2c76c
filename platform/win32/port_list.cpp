#include "platform/win32/port_list.h"

#include <windows.h>

namespace vantel::platform::win32 {
namespace {

constexpr const char* kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
// A value whose name or data does not fit ends the list, as in the system's own listing.
constexpr DWORD kValueBufferBytes = 260;

}  // namespace

std::vector<std::string> ListSerialPorts() {
    std::vector<std::string> ports;
    HKEY key = nullptr;
    // RegOpenKeyExA: ERROR_SUCCESS or the reason; a missing key lists nothing.
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD index = 0;; ++index) {
        char name[kValueBufferBytes] = {};
        BYTE data[kValueBufferBytes] = {};
        DWORD nameLength = sizeof name;
        DWORD dataLength = sizeof data;
        DWORD type = 0;
        // RegEnumValueA: ERROR_SUCCESS, ERROR_NO_MORE_ITEMS past the last value, ERROR_MORE_DATA
        // when a buffer is too small.
        if (::RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength) !=
            ERROR_SUCCESS) {
            break;
        }
        // The data is a zero-terminated name such as COM3; its terminator may be missing.
        const auto* text = reinterpret_cast<const char*>(data);
        size_t length = 0;
        while (length < dataLength && text[length] != '\0') {
            ++length;
        }
        ports.emplace_back(text, length);
    }
    ::RegCloseKey(key);
    return ports;
}

}  // namespace vantel::platform::win32
