/*
 * Makes symbolic links that last as long as the object that owns them. PortLink puts its link in a
 * fresh folder of its own and removes both; NamedLink uses a path the caller chooses and replaces
 * a link already there, but no other kind of file. The Create functions return null when the link
 * cannot be made.
 */
#include "platform/port_link.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/paths.h"

namespace vantel::platform {

std::unique_ptr<PortLink> PortLink::Create(const std::string& nodePath) {
    // mkdtemp replaces the X's in place, so folder holds the real name afterwards.
    std::string folder = JoinPath(TempFolder(), "vantel-port-XXXXXX");
    if (::mkdtemp(folder.data()) == nullptr) {
        return nullptr;
    }
    std::string path = JoinPath(folder, "tty");
    if (::symlink(nodePath.c_str(), path.c_str()) != 0) {
        ::rmdir(folder.c_str());
        return nullptr;
    }
    return std::unique_ptr<PortLink>(new PortLink(std::move(folder), std::move(path)));
}

PortLink::PortLink(std::string folder, std::string path)
    : folder_(std::move(folder)), path_(std::move(path)) {}

PortLink::~PortLink() {
    Remove();
}

void PortLink::Remove() {
    if (folder_.empty()) {
        return;
    }
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
    // The empty name marks the link as gone, so the destructor does nothing after an explicit
    // Remove.
    folder_.clear();
}

namespace {

bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool LinksTo(const std::string& path, const std::string& target) {
    std::array<char, 4096> text{};
    // readlink adds no terminator and cuts long text silently, so a result that fills all 4096
    // bytes counts as no match.
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    return n >= 0 && static_cast<size_t>(n) < text.size() &&
           target == std::string(text.data(), static_cast<size_t>(n));
}

}  // namespace

std::unique_ptr<NamedLink> NamedLink::Create(const std::string& path, const std::string& target,
                                             LinkFailure* why) {
    LinkFailure failure = LinkFailure::Other;
    // Another run may be replacing the same stale link: try again while a link is in the way.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::symlink(target.c_str(), path.c_str()) == 0) {
            if (why != nullptr) {
                *why = LinkFailure::None;
            }
            return std::unique_ptr<NamedLink>(new NamedLink(path, target));
        }
        if (errno != EEXIST) {
            break;
        }
        if (!IsLink(path)) {
            failure = LinkFailure::NotALink;
            break;
        }
        ::unlink(path.c_str());
    }
    // Three rounds that each found a link in the way end with Other.
    if (why != nullptr) {
        *why = failure;
    }
    return nullptr;
}

NamedLink::NamedLink(std::string path, std::string target)
    : path_(std::move(path)), target_(std::move(target)) {}

NamedLink::~NamedLink() {
    // Another run may have put its own link at this path; only one that still holds our target is
    // removed.
    if (LinksTo(path_, target_)) {
        ::unlink(path_.c_str());
    }
}

}  // namespace vantel::platform
