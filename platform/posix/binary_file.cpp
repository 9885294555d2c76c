#include "platform/binary_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vantel::platform {
namespace {

constexpr mode_t kNewFileMode = 0644;

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int LockRetrying(int fd, int operation) {
    int result = -1;
    do {
        result = ::flock(fd, operation);
    } while (result < 0 && errno == EINTR);
    return result;
}

bool IsRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

struct BinaryFile::Impl {
    int fd = -1;
};

BinaryFile::BinaryFile() : impl_(std::make_unique<Impl>()) {}

BinaryFile::~BinaryFile() {
    Close();
}

bool BinaryFile::OpenForReading(const std::string& path, FileShare share) {
    Close();
    const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A folder or a device is not a file that can be read as bytes; Windows refuses them too.
    // flock makes the lock hold between two opens in one process as well as between processes.
    const int lock = share == FileShare::Exclusive ? LOCK_EX : LOCK_SH;
    if (!IsRegularFile(fd) || LockRetrying(fd, lock | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    impl_->fd = fd;
    return true;
}

bool BinaryFile::OpenForAppending(const std::string& path) {
    Close();
    const int fd =
        OpenRetrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        return false;
    }
    impl_->fd = fd;
    return true;
}

void BinaryFile::Close() {
    if (impl_->fd < 0) {
        return;
    }
    // close() releases the flock with the last descriptor of the open file description.
    ::close(impl_->fd);
    impl_->fd = -1;
}

bool BinaryFile::IsOpen() const {
    return impl_->fd >= 0;
}

uint64_t BinaryFile::Length() const {
    struct stat info {};
    if (impl_->fd < 0 || ::fstat(impl_->fd, &info) != 0 || info.st_size < 0) {
        return 0;
    }
    return static_cast<uint64_t>(info.st_size);
}

int64_t BinaryFile::Seek(int64_t offset, SeekOrigin origin) {
    if (impl_->fd < 0) {
        return -1;
    }
    int whence = SEEK_SET;
    if (origin == SeekOrigin::Current) {
        whence = SEEK_CUR;
    } else if (origin == SeekOrigin::End) {
        whence = SEEK_END;
    }
    // lseek refuses a target before the start (EINVAL) and then leaves the position alone.
    const off_t reached = ::lseek(impl_->fd, static_cast<off_t>(offset), whence);
    return reached < 0 ? -1 : static_cast<int64_t>(reached);
}

uint64_t BinaryFile::Position() const {
    if (impl_->fd < 0) {
        return 0;
    }
    const off_t position = ::lseek(impl_->fd, 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

size_t BinaryFile::Read(std::span<uint8_t> out) {
    size_t done = 0;
    while (impl_->fd >= 0 && done < out.size()) {
        const ssize_t got = ::read(impl_->fd, out.data() + done, out.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t BinaryFile::Write(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (impl_->fd >= 0 && done < bytes.size()) {
        const ssize_t put = ::write(impl_->fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;
        }
        done += static_cast<size_t>(put);
    }
    return done;
}

bool TouchFile(const std::string& path) {
    const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace vantel::platform
