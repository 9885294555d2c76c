/*
 * Formats log lines into a fixed buffer and appends them to a file under a process-wide lock;
 * while the file is not open, Line returns before formatting.
 */
#include "download/transfer_log.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <utility>

namespace vantel {
namespace {

constexpr size_t kLineBufferSize = 1024;

// Keeps the lines of the devices that download at once from mixing in a shared log.
std::mutex& LineMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

void TransferLog::Open(const std::string& path, std::string linePrefix) {
    file_.OpenForAppending(path);
    linePrefix_ = std::move(linePrefix);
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
    // vsnprintf returns the length the full text needs, so 1500 is cut to the 1023 characters that
    // the buffer holds before its terminator.
    const size_t size = std::min(static_cast<size_t>(length), line.size() - 1);
    // Prefix and text are joined first so that one write carries both.
    const std::string whole = linePrefix_ + std::string(line.data(), size);
    std::lock_guard lock(LineMutex());
    file_.Write(std::span(reinterpret_cast<const uint8_t*>(whole.data()), whole.size()));
}

}  // namespace vantel
