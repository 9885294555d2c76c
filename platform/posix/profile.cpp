#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>

#include "platform/common/profile_text.h"
#include "platform/posix/file_descriptor.h"

namespace vantel::platform {
namespace {

using posix::RetryOnInterrupt;
using posix::UniqueFd;

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file
constexpr int kTempNameTries = 16;
constexpr size_t kReadChunkBytes = 4096;

UniqueFd OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    return UniqueFd(RetryOnInterrupt([&] { return ::open(path, flags, mode); }));
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWholeFile(const std::string& path, std::string& text) {
    // A FIFO in the file's place would wait for a writer and a device may never end: only a
    // regular file is read.
    const UniqueFd fd = OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (!fd.Valid()) {
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return ReadResult::Failed;
    }
    text.clear();
    std::array<char, kReadChunkBytes> chunk{};
    for (;;) {
        const ssize_t got =
            RetryOnInterrupt([&] { return ::read(fd.Get(), chunk.data(), chunk.size()); });
        if (got < 0) {
            return ReadResult::Failed;
        }
        if (got == 0) {
            break;
        }
        text.append(chunk.data(), static_cast<size_t>(got));
    }
    return ReadResult::Ok;
}

bool WriteAll(int fd, const std::string& text) {
    const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return posix::WriteFully(fd, bytes) == bytes.size();
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside the target, so that the rename stays within one file system.
UniqueFd CreateTempBeside(const std::string& path, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int i = 0; i < kTempNameTries; ++i) {
        tempPath = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        UniqueFd fd =
            OpenRetrying(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd.Valid() || errno != EEXIST) {
            return fd;
        }
    }
    return {};
}

// Write, flush, rename: a crash leaves either the old file or the new one, never a torn file.
bool ReplaceFileAtomically(const std::string& path, const std::string& text) {
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    std::string tempPath;
    UniqueFd file = CreateTempBeside(path, tempPath);
    if (!file.Valid()) {
        return false;
    }
    const int fd = file.Release();
    bool ok = WriteAll(fd, text);
    if (ok && existed) {
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    // A close that fails may have lost the data: it must be seen, so it is not left to UniqueFd.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    // The rename itself is durable only once the folder is flushed; failing that is not fatal.
    const UniqueFd folder =
        OpenRetrying(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.Valid()) {
        ::fsync(folder.Get());
    }
    return true;
}

std::string WithoutTrailingBlanks(std::string text) {
    const size_t last = text.find_last_not_of(" \t");
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string CutToBuffer(std::string text, size_t bufferLength) {
    if (bufferLength == 0) {
        return {};
    }
    if (text.size() > bufferLength - 1) {
        text.resize(bufferLength - 1);
    }
    return text;
}

std::optional<std::string> StoredValue(const std::string& section, const std::string& key,
                                       const std::string& path) {
    std::string text;
    if (ReadWholeFile(path, text) != ReadResult::Ok) {
        return std::nullopt;
    }
    return FindProfileValue(text, section, key);
}

}  // namespace

std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, size_t bufferLength,
                             const std::string& path) {
    std::optional<std::string> value = StoredValue(section, key, path);
    if (!value) {
        return CutToBuffer(WithoutTrailingBlanks(defaultValue), bufferLength);
    }
    return CutToBuffer(std::move(*value), bufferLength);
}

int GetProfileInt(const std::string& section, const std::string& key, int defaultValue,
                  const std::string& path) {
    const std::optional<std::string> value = StoredValue(section, key, path);
    return value ? LeadingInteger(*value) : defaultValue;
}

bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path) {
    // A line break would let a value (a file name, say) plant other keys in the file.
    if (!IsStorableProfileEntry(section, key, value)) {
        return false;
    }
    std::string text;
    // A file that exists but cannot be read must not be replaced by one holding only this key.
    if (ReadWholeFile(path, text) == ReadResult::Failed) {
        return false;
    }
    return ReplaceFileAtomically(path, SetProfileValue(text, section, key, value));
}

std::string CurrentDirectory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(buffer.find('\0'));
            return buffer;
        }
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace vantel::platform
