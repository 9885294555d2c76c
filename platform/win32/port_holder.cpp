#include "platform/port_holder.h"

namespace vantel::platform {

// Windows names the process behind a COM port's handle only to a caller with debug privileges
// (a walk of every process's handles), which a user's tool does not have.
std::optional<PortHolder> PortHolderOf(const std::string& /*portName*/) {
    return std::nullopt;
}

}  // namespace vantel::platform
