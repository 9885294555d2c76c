/*
 * Tries the places a caller might see text in turn: the inherited stream, the parent's console
 * and, for TellCaller only, a message box. A failed write moves on to the next place, and
 * WriteForCaller's result tells TellCaller whether the box is needed.
 */
#include "app/win32/caller_output.h"

#include <windows.h>

#include <string>

#include "platform/win32/console.h"

namespace vantel::win32 {
namespace {

constexpr const char* kMessageCaption = "vantel-gui";

bool WriteAll(HANDLE handle, std::string_view text) {
    DWORD written = 0;
    // A partial write counts as a failure, so WriteForCaller then offers the whole text to the
    // console.
    return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) !=
               0 &&
           written == text.size();
}

}  // namespace

bool WriteForCaller(std::string_view text, platform::StandardStream stream) {
    const HANDLE inherited = platform::StandardHandle(stream);
    if (inherited != nullptr && inherited != INVALID_HANDLE_VALUE && WriteAll(inherited, text)) {
        return true;
    }
    // Fails when the parent has no console; once attached, FreeConsole must run on each path out.
    if (::AttachConsole(ATTACH_PARENT_PROCESS) == 0) {
        return false;
    }
    // The standard handles stay as they were; the console is reached by its own name.
    const HANDLE console =
        ::CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    bool written = false;
    if (console != INVALID_HANDLE_VALUE) {
        written = platform::WriteToConsole(console, text);
        ::CloseHandle(console);
    }
    ::FreeConsole();
    return written;
}

void TellCaller(std::string_view text, platform::StandardStream stream) {
    if (WriteForCaller(text, stream)) {
        return;
    }
    const UINT icon = stream == platform::StandardStream::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    ::MessageBoxA(nullptr, std::string(text).c_str(), kMessageCaption, MB_OK | icon);
}

}  // namespace vantel::win32
