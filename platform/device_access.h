#pragma once

#include <string>

namespace vantel::platform {

// Who may open a device, for advice when opening it was refused for want of permission.
struct DeviceAccess {
    std::string group;               // the group that owns the device; "" when unknown
    bool processInGroup = false;     // this process already has the group's rights
    bool userListedInGroup = false;  // the group database names the user (perhaps since the
                                     // session began, so a new login would give the rights)
};

// The access facts of the port (a name such as "ttyACM0" or a path). Blocks only on the local
// user and group databases.
DeviceAccess DeviceAccessOf(const std::string& portName);

// The programs that usually hold a serial port on this system, for advice when a port is busy:
// "another vantel, ..." as a phrase to follow "Close it (".
std::string UsualPortHolders();

}  // namespace vantel::platform
