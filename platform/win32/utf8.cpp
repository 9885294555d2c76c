#include "platform/win32/utf8.h"

namespace vantel::platform {

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    // WideCharToMultiByte: the bytes written (or needed, with no buffer); 0 on failure.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              length, nullptr, nullptr);
    }
    return out;
}

namespace {

std::wstring Wide(std::string_view text, UINT codePage) {
    if (text.empty()) {
        return {};
    }
    // MultiByteToWideChar: the characters written (or needed, with no buffer); 0 on failure.
    const int length =
        ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              length);
    }
    return out;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
    return Wide(text, CP_UTF8);
}

std::string Utf8FromCodePage(std::string_view text, UINT codePage) {
    return Utf8FromWide(Wide(text, codePage));
}

bool IsUtf8(std::string_view text) {
    // MB_ERR_INVALID_CHARS: 0 when a byte sequence is not UTF-8.
    return text.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                                 static_cast<int>(text.size()), nullptr, 0) != 0;
}

UINT LegacyCodePage() {
    DWORD codePage = 0;
    // GetLocaleInfoW with LOCALE_RETURN_NUMBER: the number in place of text; 0 on failure.
    const int got =
        ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                         reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / 2);
    return got != 0 && codePage != 0 && codePage != CP_UTF8 ? codePage : 1252;
}

}  // namespace vantel::platform
