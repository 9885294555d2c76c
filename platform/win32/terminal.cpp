#include "platform/terminal.h"

#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/win32/console.h"

namespace vantel::platform {

bool IsTerminal(StandardStream stream) {
    const HANDLE handle = StandardHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The NUL device is a character device too; only a console has a console mode.
    DWORD mode = 0;
    return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode) != 0;
}

namespace {

// The bytes up to the last whole UTF-8 character: a character split between two writes waits
// for its rest.
size_t WholeCharacters(const std::string& text) {
    size_t end = text.size();
    size_t back = 0;
    while (back < 4 && back < end &&
           (static_cast<unsigned char>(text[end - 1 - back]) & 0xC0) == 0x80) {
        ++back;
    }
    if (back < end) {
        const auto lead = static_cast<unsigned char>(text[end - 1 - back]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > back + 1) {
            end -= back + 1;
        }
    }
    return end;
}

// A stream's buffer that writes UTF-8 to a console in the console's wide form, which shows every
// letter whatever the console's code page: bytes written to a console are read in that code page.
class ConsoleBuffer final : public std::streambuf {
  public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            pending_.push_back(traits_type::to_char_type(c));
        }
        return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<size_t>(count));
        return sync() == 0 ? count : 0;
    }
    int sync() override {
        const size_t whole = WholeCharacters(pending_);
        const bool written = WriteToConsole(console_, std::string_view(pending_).substr(0, whole));
        pending_.erase(0, whole);
        return written ? 0 : -1;
    }

  private:
    HANDLE console_;
    std::string pending_;
};

}  // namespace

void ShowUtf8OnConsole() {
    // Made once, and kept to the end of the program, as the streams are.
    static ConsoleBuffer output(StandardHandle(StandardStream::Output));
    static ConsoleBuffer error(StandardHandle(StandardStream::Error));
    if (IsTerminal(StandardStream::Output)) {
        std::cout.flush();
        std::cout.rdbuf(&output);
    }
    if (IsTerminal(StandardStream::Error)) {
        std::cerr.rdbuf(&error);
    }
}

}  // namespace vantel::platform
