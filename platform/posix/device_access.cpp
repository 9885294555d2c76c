/*
 * Finds the group that owns a port's node and whether the user belongs to it, both for the running
 * process and in the system's user and group databases. The two answers can differ: a user added
 * to the group after logging in is listed, while the session's processes still lack it. When the
 * node or its group cannot be looked up, the result keeps its defaults.
 */
#include "platform/device_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace vantel::platform {
namespace {

constexpr const char* kDeviceFolder = "/dev/";
constexpr size_t kDatabaseBufferBytes = 16384;

bool ProcessHasGroup(gid_t gid) {
    if (::getegid() == gid) {
        return true;
    }
    // A size of 0 only asks for the count. The effective group is checked above because POSIX does
    // not promise that this list includes it.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<size_t>(i)] == gid) {
            return true;
        }
    }
    return false;
}

struct User {
    std::string name;
    gid_t primaryGroup = 0;
    bool known = false;
};

User CurrentUser() {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(kDatabaseBufferBytes);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    // The name points into buffer, so it is copied into the string before buffer goes.
    return {entry.pw_name, entry.pw_gid, true};
}

}  // namespace

DeviceAccess DeviceAccessOf(const std::string& portName) {
    DeviceAccess access;
    const std::string path =
        portName.find('/') == std::string::npos ? kDeviceFolder + portName : portName;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return access;
    }
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(kDatabaseBufferBytes);
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return access;
    }
    access.group = entry.gr_name;
    access.processInGroup = ProcessHasGroup(info.st_gid);
    const User user = CurrentUser();
    // A group's member list usually leaves out users who have it as their primary group.
    access.userListedInGroup = user.known && user.primaryGroup == info.st_gid;
    for (char** member = entry.gr_mem; user.known && member != nullptr && *member != nullptr;
         ++member) {
        if (user.name == *member) {
            access.userListedInGroup = true;
        }
    }
    return access;
}

std::string UsualPortHolders() {
    return "another vantel, a terminal program such as minicom or screen, or ModemManager probing "
           "the device";
}

}  // namespace vantel::platform
