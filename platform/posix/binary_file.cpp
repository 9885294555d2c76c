#include "platform/binary_file.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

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

// On the page every file call of a worker thread waits for the main thread, where the memory file
// system lives, and a download reads its package a packet at a time: a file opened for reading is
// read there once, whole, and then served from memory.
#ifdef __EMSCRIPTEN__
constexpr bool kReadsFromSnapshot = true;
#else
constexpr bool kReadsFromSnapshot = false;
#endif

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
    std::optional<std::vector<uint8_t>> snapshot;  // the file as opened for reading
    uint64_t position = 0;                         // within the snapshot
};

namespace {

std::optional<std::vector<uint8_t>> Snapshot(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    bytes.resize(posix::ReadFully(fd, bytes));
    return bytes;
}

}  // namespace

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
    if (kReadsFromSnapshot) {
        impl_->snapshot = Snapshot(fd.Get());
        impl_->position = 0;
        if (!impl_->snapshot) {
            return false;
        }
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
    impl_->snapshot.reset();
}

bool BinaryFile::IsOpen() const {
    return impl_->fd.Valid();
}

uint64_t BinaryFile::Length() const {
    if (impl_->snapshot) {
        return impl_->snapshot->size();
    }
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
    if (impl_->snapshot) {
        int64_t base = 0;
        if (origin == SeekOrigin::Current) {
            base = static_cast<int64_t>(impl_->position);
        } else if (origin == SeekOrigin::End) {
            base = static_cast<int64_t>(impl_->snapshot->size());
        }
        if (offset < -base) {
            return -1;
        }
        impl_->position = static_cast<uint64_t>(base + offset);
        return static_cast<int64_t>(impl_->position);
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
    if (impl_->snapshot) {
        return impl_->position;
    }
    const off_t position = ::lseek(impl_->fd.Get(), 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

size_t BinaryFile::Read(std::span<uint8_t> out) {
    if (impl_->snapshot) {
        const std::vector<uint8_t>& bytes = *impl_->snapshot;
        const size_t start = static_cast<size_t>(std::min<uint64_t>(impl_->position, bytes.size()));
        const size_t got = std::min(out.size(), bytes.size() - start);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), got, out.begin());
        impl_->position += got;
        return got;
    }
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
