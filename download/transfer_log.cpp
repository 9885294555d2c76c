#include "download/transfer_log.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <span>

namespace vantel {
namespace {

constexpr size_t kLineBufferSize = 1024;

}  // namespace

void TransferLog::Open(const std::string& path) {
    file_.OpenForAppending(path);
}

void TransferLog::Line(const char* format, ...) {
    if (!file_.IsOpen()) {
        return;
    }
    std::array<char, kLineBufferSize> line{};
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line.data(), line.size(), format, arguments);
    va_end(arguments);
    if (length <= 0) {
        return;
    }
    const size_t size = std::min(static_cast<size_t>(length), line.size() - 1);
    file_.Write(std::span(reinterpret_cast<const uint8_t*>(line.data()), size));
}

}  // namespace vantel
