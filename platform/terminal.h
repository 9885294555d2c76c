#pragma once

namespace vantel::platform {

enum class StandardStream { Output, Error };

// True when the stream goes to a terminal (not a file or a pipe), so that it may show things that
// are redrawn in place, such as a progress bar.
bool IsTerminal(StandardStream stream);

// Makes a console that std::cout or std::cerr writes to show the program's UTF-8 text whole.
// Windows consoles read bytes in a code page of their own: the streams then write there in the
// console's wide form. A terminal elsewhere takes the bytes as they are. Call once, first thing.
void ShowUtf8OnConsole();

}  // namespace vantel::platform
