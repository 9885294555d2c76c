#pragma once

#include <string_view>

#include <windows.h>

#include "platform/terminal.h"

namespace vantel::platform {

// The handle the process was given for the stream: null or INVALID_HANDLE_VALUE when it has none.
HANDLE StandardHandle(StandardStream stream);

// Writes UTF-8 text to a console in the console's wide form, which shows every letter whatever the
// console's code page: bytes written to a console are read in that code page. True when the
// console took the whole text; false on a handle that is not a console's.
bool WriteToConsole(HANDLE console, std::string_view text);

}  // namespace vantel::platform
