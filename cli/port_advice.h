#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/device_access.h"
#include "platform/port_holder.h"
#include "platform/serial_device.h"

namespace vantel::cli {

// What to do when the system lists no serial port at all.
inline constexpr std::string_view kNoSerialPortAdvice =
    "No serial port found. Plug the device in, or name its port with --port.";

// Why the port could not be opened and what to do about it, in one line for a user; "" when it
// opened. access matters only for a refused permission, holder only for a busy port (null: who
// holds it could not be read).
std::string PortAdvice(const std::string& port, const platform::OpenError& error,
                       const platform::DeviceAccess& access,
                       const std::optional<platform::PortHolder>& holder = std::nullopt);

// Why the port could not be opened, with what the failure needs looked up on this system now.
struct PortProblem {
    std::string advice;                          // as PortAdvice; "" when it opened
    std::optional<platform::PortHolder> holder;  // who holds a busy port, when it could be read
};
PortProblem LookUpPortProblem(const std::string& port, const platform::OpenError& error);

// The short name of the failure for --json: "", "not found", "permission denied", "busy" or
// "other".
std::string FailureName(platform::OpenFailure failure);

}  // namespace vantel::cli
