#include "platform/posix/port_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace vantel::platform::posix {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTtyClass = "/sys/class/tty";
// The serial core reports a port type of 0 (PORT_UNKNOWN) for a UART slot with nothing behind it;
// the 8250 driver registers such slots by the dozen.
constexpr int kUnknownPortType = 0;

std::string LinkName(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string{} : target.filename().string();
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// True when the tty class entry stands for a port a device can be plugged into.
bool IsRealPort(const fs::path& entry, const std::string& name) {
    std::error_code ec;
    const fs::path device = entry / "device";
    if (!fs::exists(device, ec)) {
        return false;  // virtual consoles, ptys and the like
    }
    if (StartsWith(name, "ttyACM") || StartsWith(name, "ttyUSB")) {
        return true;
    }
    const std::string subsystem = LinkName(device / "subsystem");
    if (subsystem == "usb" || subsystem == "usb-serial") {
        return true;
    }
    if (!fs::exists(device / "driver", ec)) {
        return false;
    }
    std::ifstream typeFile(entry / "type");
    int type = kUnknownPortType;
    if (typeFile >> type) {
        return type != kUnknownPortType;
    }
    return true;
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool digitB = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (!digitA || !digitB) {
            if (a[i] != b[j]) {
                return a[i] < b[j];
            }
            ++i;
            ++j;
            continue;
        }
        size_t endA = i;
        size_t endB = j;
        while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA])) != 0) {
            ++endA;
        }
        while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB])) != 0) {
            ++endB;
        }
        // Compare digit runs by value: leading zeros aside, the longer run is the larger number.
        std::string_view runA(a.data() + i, endA - i);
        std::string_view runB(b.data() + j, endB - j);
        runA.remove_prefix(std::min(runA.find_first_not_of('0'), runA.size()));
        runB.remove_prefix(std::min(runB.find_first_not_of('0'), runB.size()));
        if (runA.size() != runB.size()) {
            return runA.size() < runB.size();
        }
        if (runA != runB) {
            return runA < runB;
        }
        i = endA;
        j = endB;
    }
    if (a.size() - i != b.size() - j) {
        return a.size() - i < b.size() - j;
    }
    return a < b;
}

std::vector<std::string> ListSerialPorts() {
    std::vector<std::string> ports;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kTtyClass, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsRealPort(entry.path(), name)) {
            ports.push_back("/dev/" + name);
        }
    }
    std::sort(ports.begin(), ports.end(), NaturalLess);
    return ports;
}

}  // namespace vantel::platform::posix
