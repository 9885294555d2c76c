#pragma once

#include <string>

#include "platform/device_access.h"
#include "platform/serial_device.h"

namespace vantel::cli {

// Why the port could not be opened and what to do about it, in one line for a user; "" when it
// opened. access matters only for a refused permission.
std::string PortAdvice(const std::string& port, const platform::OpenError& error,
                       const platform::DeviceAccess& access);

// The short name of the failure for --json: "", "not found", "permission denied", "busy" or
// "other".
std::string FailureName(platform::OpenFailure failure);

}  // namespace vantel::cli
