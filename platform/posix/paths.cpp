/*
 * Joins, splits and classifies POSIX paths. NodeIdentity and KindOfPath ask stat, which follows
 * links, so a link counts as what it leads to and a dangling one as nothing; JoinPath and
 * FileNamePart work on the text alone.
 */
#include "platform/paths.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace vantel::platform {

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder must add no slash: "" and "a" give "a", not "/a" in the root.
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + '/' + name;
}

std::string FileNamePart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NodeIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    // A device node made again elsewhere (mknod) is another inode for the same device.
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return "device " + std::to_string(info.st_rdev);
    }
    // Inode numbers are unique only within one file system, hence the device number beside them.
    return "node " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // Normalizing is textual: "/a/x/../b" becomes "/a/b" even where x is a link to elsewhere.
    return error ? path : absolute.lexically_normal().string();
}

PathKind KindOfPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return PathKind::None;
    }
    if (S_ISREG(info.st_mode)) {
        return PathKind::File;
    }
    if (S_ISDIR(info.st_mode)) {
        return PathKind::Folder;
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return PathKind::Device;
    }
    // What remains, such as a FIFO or a socket, counts as a pipe.
    return PathKind::Pipe;
}

std::string TempFolder() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in these programs changes the environment.
    const char* folder = ::getenv("TMPDIR");
    return folder != nullptr && *folder != 0 ? folder : "/tmp";
}

}  // namespace vantel::platform
