#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace vantel::platform {

// UTF-8 is the programs' text everywhere; these convert at the edges where Windows hands out
// another form.

// UTF-16 text as UTF-8.
std::string Utf8FromWide(std::wstring_view text);
// UTF-8 text as UTF-16; invalid bytes become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// Text in the given code page as UTF-8.
std::string Utf8FromCodePage(std::string_view text, UINT codePage);
// Whether the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view text);
// The code page of the user's locale for 8-bit text, whatever the process's own code page is:
// the one a file written by an earlier, legacy build is in.
UINT LegacyCodePage();

}  // namespace vantel::platform
