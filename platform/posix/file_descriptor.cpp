/*
 * Moves whole buffers through read and write, which may each handle fewer bytes than asked, and
 * closes descriptors for their owner.
 */
#include "platform/posix/file_descriptor.h"

#include <unistd.h>

namespace vantel::platform::posix {

size_t ReadFully(int fd, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t got =
            RetryOnInterrupt([&] { return ::read(fd, out.data() + done, out.size() - done); });
        // Both the end and an error stop here, and the count alone does not tell them apart. If 4
        // of 10 bytes came, the next call asks for 6.
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t WriteFully(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            RetryOnInterrupt([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
        if (put <= 0) {
            break;
        }
        done += static_cast<size_t>(put);
    }
    return done;
}

void UniqueFd::Reset(int fd) {
    // close is not retried: on Linux the descriptor is gone even when it reports EINTR.
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

}  // namespace vantel::platform::posix
