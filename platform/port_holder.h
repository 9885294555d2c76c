#pragma once

#include <optional>
#include <string>

namespace vantel::platform {

// A process that has a port open.
struct PortHolder {
    int processId = 0;
    std::string programName;  // the name the system gives the process, such as "minicom"
};

// Which process holds the port (a name such as "ttyACM0" or a path), for advice when opening it
// was refused as busy: the process that locked it, else the first one with it open. Null when no
// holder could be read: the system hides other users' processes, names none, or has no way to
// tell without extra privileges. Blocks only on reading the system's process table.
std::optional<PortHolder> PortHolderOf(const std::string& portName);

}  // namespace vantel::platform
