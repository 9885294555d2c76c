#pragma once

#include <string_view>

namespace vantel::win32 {

// Writes the text where the program's caller sees it. A program of the window subsystem gets no
// console: the text goes to the standard output it inherited (a pipe or a file), else to the
// console of the program that started it. Nothing happens when there is neither. Blocks only on
// the write.
void WriteForCaller(std::string_view text);

}  // namespace vantel::win32
