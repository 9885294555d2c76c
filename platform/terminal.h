#pragma once

namespace vantel::platform {

enum class StandardStream { Output, Error };

// True when the stream goes to a terminal (not a file or a pipe), so that it may show things that
// are redrawn in place, such as a progress bar.
bool IsTerminal(StandardStream stream);

// Makes a console that the standard output or error writes to show the program's UTF-8 text
// until the program ends. Windows consoles take bytes in a code page of their own, which is set
// to UTF-8 for the time and given back at exit; a terminal elsewhere takes the bytes as they are.
void ShowUtf8OnConsole();

}  // namespace vantel::platform
