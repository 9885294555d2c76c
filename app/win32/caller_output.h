#pragma once

#include <string_view>

#include "platform/terminal.h"

namespace vantel::win32 {

// Writes the text where the program's caller sees it. A program of the window subsystem gets no
// console: the text goes to the standard stream it inherited (a pipe or a file), else to the
// console of the program that started it. Returns false when there is neither. Blocks only on
// the write.
bool WriteForCaller(std::string_view text,
                    platform::StandardStream stream = platform::StandardStream::Output);

// WriteForCaller, else a message box with the text (an error's with the error icon), for a
// person who started the program without a console. Blocks until the box is answered.
void TellCaller(std::string_view text, platform::StandardStream stream);

}  // namespace vantel::win32
