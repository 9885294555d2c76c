/*
 * Names the process that holds a port by reading Linux's /proc. PortHolderOf resolves the name to
 * a character device, looks for a lock on that node, and only when none names a process walks the
 * open descriptors of the processes it may read. The lock search matches the node itself by file
 * system and inode; the descriptor search matches st_rdev, so it also finds a holder that opened
 * the device through another node.
 */
#include "platform/port_holder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string_view>

namespace vantel::platform {
namespace {

constexpr std::string_view kDeviceFolder = "/dev/";
constexpr const char* kProcessFolder = "/proc";
constexpr const char* kLockTable = "/proc/locks";
constexpr size_t kLinkBytes = 4096;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

std::optional<int> NumberIn(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12a", "self" and ".." give none, which also filters the
    // folder listings below.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string ProgramName(int processId) {
    std::ifstream comm(std::string(kProcessFolder) + "/" + std::to_string(processId) + "/comm");
    std::string name;
    // If the process has ended meanwhile, nothing is read and the name stays empty.
    std::getline(comm, name);
    return name;
}

// The flock holder of the node, from lines such as "1: FLOCK  ADVISORY  WRITE 1234 00:05:8 0 EOF"
// (device numbers in hex, inode in decimal); "->" marks a waiter, not a holder.
std::optional<int> LockHolder(const struct stat& node) {
    std::ostringstream wanted;
    // Minor 26 and inode 300 on major 0 give "00:1a:300". The width holds for one output only, so
    // it is set twice.
    wanted << std::hex << std::setfill('0') << std::setw(2) << major(node.st_dev) << ':'
           << std::setw(2) << minor(node.st_dev) << ':' << std::dec << node.st_ino;
    std::ifstream table(kLockTable);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::array<std::string, 6> field;
        for (std::string& f : field) {
            fields >> f;
        }
        // In the sample line field 4 is the process, 1234, and field 5 the node. A waiter's "->"
        // stands in field 1 and shifts the rest by one.
        if (field[1] != "->" && field[5] == wanted.str()) {
            const std::optional<int> processId = NumberIn(field[4]);
            // Zero or less names no process that could be looked up, so the search goes on.
            if (processId && *processId > 0) {
                return processId;
            }
        }
    }
    return std::nullopt;
}

bool LeadsToDevice(const std::string& link, dev_t device) {
    std::array<char, kLinkBytes> target{};
    // readlink adds no terminator, so length must bound the text.
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    // Only device nodes are looked at: a stat of a file on a network share may hang.
    if (length <= 0 ||
        !std::string_view(target.data(), static_cast<size_t>(length)).starts_with(kDeviceFolder)) {
        return false;
    }
    struct stat info {};
    // The stat follows the link to the node, whose st_rdev is the device it stands for.
    return ::stat(link.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device;
}

bool HasOpen(int processId, dev_t device) {
    const std::string folder =
        std::string(kProcessFolder) + "/" + std::to_string(processId) + "/fd";
    const Dir fds(::opendir(folder.c_str()));
    if (!fds) {
        return false;  // another user's process, or one that has just ended
    }
    // Each stream here is read by one thread only, which is all glibc's readdir asks.
    while (const dirent* entry = ::readdir(fds.get())) {  // NOLINT(concurrency-mt-unsafe)
        if (NumberIn(entry->d_name) && LeadsToDevice(folder + "/" + entry->d_name, device)) {
            return true;
        }
    }
    return false;
}

std::optional<int> FirstOpener(dev_t device) {
    const Dir processes(::opendir(kProcessFolder));
    if (!processes) {
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(processes.get())) {  // NOLINT(concurrency-mt-unsafe)
        const std::optional<int> processId = NumberIn(entry->d_name);
        // The first match is the first in the order /proc lists them, not the earliest opener.
        if (processId && HasOpen(*processId, device)) {
            return processId;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<PortHolder> PortHolderOf(const std::string& portName) {
    const std::string path =
        portName.find('/') == std::string::npos ? std::string(kDeviceFolder) + portName : portName;
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) {
        return std::nullopt;
    }
    std::optional<int> processId = LockHolder(node);
    if (!processId) {
        processId = FirstOpener(node.st_rdev);
    }
    if (!processId) {
        return std::nullopt;
    }
    return PortHolder{*processId, ProgramName(*processId)};
}

}  // namespace vantel::platform
