#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>

#include "platform/posix/profile_text.h"

namespace vantel::platform {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file
constexpr int kTempNameTries = 16;
constexpr size_t kReadChunkBytes = 4096;

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWholeFile(const std::string& path, std::string& text) {
    const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    text.clear();
    std::array<char, kReadChunkBytes> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            return ReadResult::Failed;  // EISDIR lands here too
        }
        if (got == 0) {
            break;
        }
        text.append(chunk.data(), static_cast<size_t>(got));
    }
    ::close(fd);
    return ReadResult::Ok;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside the target, so that the rename stays within one file system.
int CreateTempBeside(const std::string& path, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int i = 0; i < kTempNameTries; ++i) {
        tempPath = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        const int fd =
            OpenRetrying(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Write, flush, rename: a crash leaves either the old file or the new one, never a torn file.
bool ReplaceFileAtomically(const std::string& path, const std::string& text) {
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    std::string tempPath;
    const int fd = CreateTempBeside(path, tempPath);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, text);
    if (ok && existed) {
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    // The rename itself is durable only once the folder is flushed; failing that is not fatal.
    const int folder = OpenRetrying(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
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
