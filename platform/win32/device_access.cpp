#include "platform/device_access.h"

namespace vantel::platform {

// Windows gives a COM port to whoever opens it first; no group stands between a user and a port.
DeviceAccess DeviceAccessOf(const std::string& /*portName*/) {
    return {};
}

std::string UsualPortHolders() {
    return "another vantel, a terminal program such as PuTTY or Tera Term, or the device maker's "
           "own "
           "updater";
}

}  // namespace vantel::platform
