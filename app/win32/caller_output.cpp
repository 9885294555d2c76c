#include "app/win32/caller_output.h"

#include <windows.h>

namespace vantel::win32 {
namespace {

bool WriteAll(HANDLE handle, std::string_view text) {
    DWORD written = 0;
    return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) !=
               0 &&
           written == text.size();
}

}  // namespace

void WriteForCaller(std::string_view text) {
    const HANDLE inherited = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (inherited != nullptr && inherited != INVALID_HANDLE_VALUE && WriteAll(inherited, text)) {
        return;
    }
    if (::AttachConsole(ATTACH_PARENT_PROCESS) == 0) {
        return;
    }
    // The standard handles stay as they were; the console is reached by its own name.
    const HANDLE console =
        ::CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        WriteAll(console, text);
        ::CloseHandle(console);
    }
    ::FreeConsole();
}

}  // namespace vantel::win32
