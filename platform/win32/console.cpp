/*
 * Picks the process's output or error handle and writes UTF-8 text to a console as UTF-16.
 */
#include "platform/win32/console.h"

#include <string>

#include "platform/win32/utf8.h"

namespace vantel::platform {

HANDLE StandardHandle(StandardStream stream) {
    return ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool WriteToConsole(HANDLE console, std::string_view text) {
    const std::wstring wide = WideFromUtf8(text);
    // With nothing to write, the console is not called, so even a handle that is not a console's
    // gives true.
    if (wide.empty()) {
        return true;
    }
    DWORD written = 0;
    // WriteConsoleW: nonzero on success, with the characters written.
    return ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                           nullptr) != 0 &&
           written == wide.size();
}

}  // namespace vantel::platform
