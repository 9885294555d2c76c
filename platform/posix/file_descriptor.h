#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vantel::platform::posix {

// Runs a system call again while it fails with EINTR: a signal that came before the call did
// anything is no reason to fail it.
template <typename Call>
auto RetryOnInterrupt(Call call) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) {
            return result;
        }
    }
}

// Reads until out is full, the end of the file or an error; the number of bytes read.
size_t ReadFully(int fd, std::span<uint8_t> out);
// Writes until every byte is taken or an error stops it; the number of bytes written. For
// descriptors that block: one that would block counts as an error.
size_t WriteFully(int fd, std::span<const uint8_t> bytes);

// A file descriptor that closes itself. -1 means none.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held, if any, and holds fd instead.
    void Reset(int fd = -1);

  private:
    int fd_ = -1;
};

}  // namespace vantel::platform::posix
