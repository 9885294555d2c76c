#include "cli/port_advice.h"

namespace vantel::cli {
namespace {

std::string PermissionAdvice(const std::string& port, const platform::DeviceAccess& access) {
    if (access.group.empty()) {
        return "permission denied: ask the administrator for access to " + port + ".";
    }
    const std::string group = "the group \"" + access.group + "\"";
    if (access.processInGroup) {
        return "permission denied although you are in " + group +
               ": check the port's permissions with: ls -l " + port;
    }
    // Group changes reach only sessions that begin after them.
    if (access.userListedInGroup) {
        return "permission denied: you were added to " + group +
               " after this session began. Log out and log in again (or run: newgrp " +
               access.group + ").";
    }
    return "permission denied: " + port + " belongs to " + group +
           ", and you are not in it. Run: sudo usermod -aG " + access.group +
           " $USER, then log out and log in again.";
}

}  // namespace

std::string PortAdvice(const std::string& port, const platform::OpenError& error,
                       const platform::DeviceAccess& access) {
    switch (error.failure) {
        case platform::OpenFailure::None:
            return {};
        case platform::OpenFailure::NotFound:
            return "not found: " + port +
                   " does not exist. Check the cable and the name; the device may have been "
                   "unplugged.";
        case platform::OpenFailure::PermissionDenied:
            return PermissionAdvice(port, access);
        case platform::OpenFailure::Busy:
            return "busy: another program holds " + port + ". Close it (" +
                   platform::UsualPortHolders() + ") and try again.";
        default:
            return "cannot be opened: " + (error.detail.empty() ? "unknown error" : error.detail) +
                   ".";
    }
}

std::string FailureName(platform::OpenFailure failure) {
    switch (failure) {
        case platform::OpenFailure::None:
            return {};
        case platform::OpenFailure::NotFound:
            return "not found";
        case platform::OpenFailure::PermissionDenied:
            return "permission denied";
        case platform::OpenFailure::Busy:
            return "busy";
        default:
            return "other";
    }
}

}  // namespace vantel::cli
