#include "platform/terminal.h"

#include <windows.h>

#include <cstdlib>

namespace vantel::platform {

bool IsTerminal(StandardStream stream) {
    const HANDLE handle =
        ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The NUL device is a character device too; only a console has a console mode.
    DWORD mode = 0;
    return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode) != 0;
}

namespace {

UINT g_consoleCodePage = 0;

void GiveConsoleCodePageBack() {
    ::SetConsoleOutputCP(g_consoleCodePage);
}

}  // namespace

void ShowUtf8OnConsole() {
    if (g_consoleCodePage != 0 ||
        (!IsTerminal(StandardStream::Output) && !IsTerminal(StandardStream::Error))) {
        return;
    }
    // GetConsoleOutputCP: 0 on failure; SetConsoleOutputCP: nonzero on success.
    const UINT previous = ::GetConsoleOutputCP();
    if (previous == 0 || previous == CP_UTF8 || ::SetConsoleOutputCP(CP_UTF8) == 0) {
        return;
    }
    g_consoleCodePage = previous;
    std::atexit(GiveConsoleCodePageBack);
}

}  // namespace vantel::platform
