#include "platform/binary_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/file_descriptor.h"

namespace vantel::platform {
namespace {

using posix::RetryOnInterrupt;
using posix::UniqueFd;

constexpr mode_t kNewFileMode = 0644;

UniqueFd OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    return UniqueFd(RetryOnInterrupt([&] { return ::open(path, flags, mode); }));
}

bool IsRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

struct BinaryFile::Impl {
    // close() releases the flock with the last descriptor of the open file description.
    UniqueFd fd;
};

BinaryFile::BinaryFile() : impl_(std::make_unique<Impl>()) {}

BinaryFile::~BinaryFile() {
    Close();
}

bool BinaryFile::OpenForReading(const std::string& path, FileShare share) {
    Close();
    // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever; a regular file reads
    // the same with or without it.
    UniqueFd fd = OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A folder, a FIFO or a device is not a file that can be read as bytes; Windows refuses them
    // too.
    // flock makes the lock hold between two opens in one process as well as between processes.
    const int lock = share == FileShare::Exclusive ? LOCK_EX : LOCK_SH;
    if (!fd.Valid() || !IsRegularFile(fd.Get()) ||
        RetryOnInterrupt([&] { return ::flock(fd.Get(), lock | LOCK_NB); }) != 0) {
        return false;
    }
    impl_->fd = std::move(fd);
    return true;
}

RewriteOpen BinaryFile::OpenForRewriting(const std::string& path, FileShare /*share*/) {
    Close();
    // Truncating at open (O_TRUNC) would cut a file before its lock is known to be free. Without
    // O_NONBLOCK the open of a FIFO waits for a reader; a regular file writes the same with it.
    UniqueFd fd =
        OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
    if (!fd.Valid() || !IsRegularFile(fd.Get())) {
        return RewriteOpen::Failed;
    }
    if (RetryOnInterrupt([&] { return ::flock(fd.Get(), LOCK_EX | LOCK_NB); }) != 0) {
        return errno == EWOULDBLOCK ? RewriteOpen::InUse : RewriteOpen::Failed;
    }
    if (RetryOnInterrupt([&] { return ::ftruncate(fd.Get(), 0); }) != 0) {
        return RewriteOpen::Failed;
    }
    impl_->fd = std::move(fd);
    return RewriteOpen::Opened;
}

bool BinaryFile::OpenForAppending(const std::string& path) {
    Close();
    // A FIFO without a reader is refused at once (ENXIO) instead of holding the caller.
    impl_->fd = OpenRetrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC,
                             kNewFileMode);
    return impl_->fd.Valid();
}

void BinaryFile::Close() {
    impl_->fd.Reset();
}

bool BinaryFile::IsOpen() const {
    return impl_->fd.Valid();
}

uint64_t BinaryFile::Length() const {
    struct stat info {};
    if (!impl_->fd.Valid() || ::fstat(impl_->fd.Get(), &info) != 0 || info.st_size < 0) {
        return 0;
    }
    return static_cast<uint64_t>(info.st_size);
}

int64_t BinaryFile::Seek(int64_t offset, SeekOrigin origin) {
    if (!impl_->fd.Valid()) {
        return -1;
    }
    int whence = SEEK_SET;
    if (origin == SeekOrigin::Current) {
        whence = SEEK_CUR;
    } else if (origin == SeekOrigin::End) {
        whence = SEEK_END;
    }
    // lseek refuses a target before the start (EINVAL) and then leaves the position alone.
    const off_t reached = ::lseek(impl_->fd.Get(), static_cast<off_t>(offset), whence);
    return reached < 0 ? -1 : static_cast<int64_t>(reached);
}

uint64_t BinaryFile::Position() const {
    if (!impl_->fd.Valid()) {
        return 0;
    }
    const off_t position = ::lseek(impl_->fd.Get(), 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

size_t BinaryFile::Read(std::span<uint8_t> out) {
    return impl_->fd.Valid() ? posix::ReadFully(impl_->fd.Get(), out) : 0;
}

size_t BinaryFile::Write(std::span<const uint8_t> bytes) {
    return impl_->fd.Valid() ? posix::WriteFully(impl_->fd.Get(), bytes) : 0;
}

bool TouchFile(const std::string& path) {
    return OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, kNewFileMode)
        .Valid();
}

}  // namespace vantel::platform
