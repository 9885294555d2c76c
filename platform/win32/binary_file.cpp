#include "platform/binary_file.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace vantel::platform {
namespace {

// ReadFile and WriteFile take a 32-bit count.
constexpr size_t kMaxChunkBytes = std::numeric_limits<DWORD>::max();

// CreateFileA: a handle, or INVALID_HANDLE_VALUE with the reason in GetLastError.
HANDLE OpenFile(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    return ::CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

bool IsDiskFile(HANDLE handle) {
    return ::GetFileType(handle) == FILE_TYPE_DISK;
}

}  // namespace

struct BinaryFile::Impl {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

BinaryFile::BinaryFile() : impl_(std::make_unique<Impl>()) {}

BinaryFile::~BinaryFile() {
    Close();
}

bool BinaryFile::OpenForReading(const std::string& path, FileShare share) {
    Close();
    // A sharing mode of 0 makes every other open of the file fail while this one lasts.
    const DWORD shareMode = share == FileShare::Exclusive ? 0 : FILE_SHARE_READ;
    const HANDLE handle = OpenFile(path, GENERIC_READ, shareMode, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A device (a COM port, NUL) opens too, but is not a file to read as bytes.
    if (!IsDiskFile(handle)) {
        ::CloseHandle(handle);
        return false;
    }
    impl_->handle = handle;
    return true;
}

RewriteOpen BinaryFile::OpenForRewriting(const std::string& path, FileShare share) {
    Close();
    // The open fails while a reader holds the file, before anything is cut; readers that come
    // later are let in only when shared. The file is emptied only once this open holds it.
    const DWORD shareMode = share == FileShare::Shared ? FILE_SHARE_READ : 0;
    const HANDLE handle = OpenFile(path, GENERIC_WRITE, shareMode, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_SHARING_VIOLATION ? RewriteOpen::InUse
                                                           : RewriteOpen::Failed;
    }
    if (!IsDiskFile(handle) || ::SetEndOfFile(handle) == 0) {
        ::CloseHandle(handle);
        return RewriteOpen::Failed;
    }
    impl_->handle = handle;
    return RewriteOpen::Opened;
}

bool BinaryFile::OpenForAppending(const std::string& path) {
    Close();
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end.
    const HANDLE handle =
        OpenFile(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    impl_->handle = handle;
    return true;
}

void BinaryFile::Close() {
    if (impl_->handle == INVALID_HANDLE_VALUE) {
        return;
    }
    ::CloseHandle(impl_->handle);
    impl_->handle = INVALID_HANDLE_VALUE;
}

bool BinaryFile::IsOpen() const {
    return impl_->handle != INVALID_HANDLE_VALUE;
}

uint64_t BinaryFile::Length() const {
    LARGE_INTEGER size{};
    if (impl_->handle == INVALID_HANDLE_VALUE || ::GetFileSizeEx(impl_->handle, &size) == 0 ||
        size.QuadPart < 0) {
        return 0;
    }
    return static_cast<uint64_t>(size.QuadPart);
}

int64_t BinaryFile::Seek(int64_t offset, SeekOrigin origin) {
    if (impl_->handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    DWORD method = FILE_BEGIN;
    if (origin == SeekOrigin::Current) {
        method = FILE_CURRENT;
    } else if (origin == SeekOrigin::End) {
        method = FILE_END;
    }
    // SetFilePointerEx refuses a target before the start (ERROR_NEGATIVE_SEEK) and then leaves
    // the position alone.
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER reached{};
    if (::SetFilePointerEx(impl_->handle, distance, &reached, method) == 0) {
        return -1;
    }
    return reached.QuadPart;
}

uint64_t BinaryFile::Position() const {
    LARGE_INTEGER reached{};
    if (impl_->handle == INVALID_HANDLE_VALUE ||
        ::SetFilePointerEx(impl_->handle, LARGE_INTEGER{}, &reached, FILE_CURRENT) == 0 ||
        reached.QuadPart < 0) {
        return 0;
    }
    return static_cast<uint64_t>(reached.QuadPart);
}

size_t BinaryFile::Read(std::span<uint8_t> out) {
    size_t done = 0;
    while (impl_->handle != INVALID_HANDLE_VALUE && done < out.size()) {
        const auto chunk = static_cast<DWORD>(std::min(out.size() - done, kMaxChunkBytes));
        DWORD got = 0;
        // ReadFile: nonzero on success; a success with 0 bytes is the end of the file.
        if (::ReadFile(impl_->handle, out.data() + done, chunk, &got, nullptr) == 0 || got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

size_t BinaryFile::Write(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (impl_->handle != INVALID_HANDLE_VALUE && done < bytes.size()) {
        const auto chunk = static_cast<DWORD>(std::min(bytes.size() - done, kMaxChunkBytes));
        DWORD put = 0;
        if (::WriteFile(impl_->handle, bytes.data() + done, chunk, &put, nullptr) == 0 ||
            put == 0) {
            break;
        }
        done += put;
    }
    return done;
}

bool TouchFile(const std::string& path) {
    // OPEN_ALWAYS creates a missing file and never truncates one that exists.
    const HANDLE handle =
        OpenFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(handle);
    return true;
}

}  // namespace vantel::platform
