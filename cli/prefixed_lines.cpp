/*
 * Collects characters until a line is complete, then writes it to the shared target in one locked
 * step. The line being collected has no lock of its own, so each thread needs its own stream.
 */
#include "cli/prefixed_lines.h"

#include <utility>

namespace vantel::cli {

PrefixedLines::Buffer::Buffer(std::ostream& target, std::mutex& targetMutex, std::string prefix)
    : target_(target), targetMutex_(targetMutex), prefix_(std::move(prefix)) {}

// The buffer sets no put area, so characters arrive here one by one.
PrefixedLines::Buffer::int_type PrefixedLines::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    line_ += traits_type::to_char_type(c);
    if (line_.back() == '\n') {
        WriteLine();
    }
    return c;
}

void PrefixedLines::Buffer::WriteLine() {
    if (line_.empty()) {
        // Nothing is pending after a complete line, so the destructor adds no blank one.
        return;
    }
    if (line_.back() != '\n') {
        line_ += '\n';
    }
    std::lock_guard lock(targetMutex_);
    target_ << prefix_ << line_ << std::flush;
    line_.clear();
}

PrefixedLines::PrefixedLines(std::ostream& target, std::mutex& targetMutex, std::string prefix)
    : std::ostream(nullptr), buffer_(target, targetMutex, std::move(prefix)) {
    rdbuf(&buffer_);
}

PrefixedLines::~PrefixedLines() {
    buffer_.WriteLine();
}

}  // namespace vantel::cli
