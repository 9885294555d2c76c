#include "app/win32/caller_output.h"

#include <windows.h>

#include <string>

namespace vantel::win32 {
namespace {

constexpr const char* kMessageCaption = "vantel-gui";

bool WriteAll(HANDLE handle, std::string_view text) {
    DWORD written = 0;
    return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) !=
               0 &&
           written == text.size();
}

// A console takes bytes in a code page of its own; its wide form takes the UTF-8 text whole.
bool WriteToConsole(HANDLE console, std::string_view text) {
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                              length);
    }
    DWORD written = 0;
    return ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                           nullptr) != 0 &&
           written == wide.size();
}

}  // namespace

bool WriteForCaller(std::string_view text, CallerStream stream) {
    const HANDLE inherited =
        ::GetStdHandle(stream == CallerStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (inherited != nullptr && inherited != INVALID_HANDLE_VALUE && WriteAll(inherited, text)) {
        return true;
    }
    if (::AttachConsole(ATTACH_PARENT_PROCESS) == 0) {
        return false;
    }
    // The standard handles stay as they were; the console is reached by its own name.
    const HANDLE console =
        ::CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    bool written = false;
    if (console != INVALID_HANDLE_VALUE) {
        written = WriteToConsole(console, text);
        ::CloseHandle(console);
    }
    ::FreeConsole();
    return written;
}

void TellCaller(std::string_view text, CallerStream stream) {
    if (WriteForCaller(text, stream)) {
        return;
    }
    const UINT icon = stream == CallerStream::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    ::MessageBoxA(nullptr, std::string(text).c_str(), kMessageCaption, MB_OK | icon);
}

}  // namespace vantel::win32
