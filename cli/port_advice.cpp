/*
 * Turns a failed open of a serial port into one line that says what is wrong and what to do.
 * PortAdvice only words what it is handed, while LookUpPortProblem first asks the system for the
 * facts that the failure calls for and then passes them on. FailureName gives the same failures
 * short names for machine-readable output.
 */
#include "cli/port_advice.h"

namespace vantel::cli {
namespace {

// The order of the checks matters: membership of the running process is tested before the user's
// listing, so that someone whose session already has the group is not told to log in again.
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
    // For a port of group "dialout" the advice reads: sudo usermod -aG dialout $USER. The -a keeps
    // the user's other groups, which -G alone would replace.
    return "permission denied: " + port + " belongs to " + group +
           ", and you are not in it. Run: sudo usermod -aG " + access.group +
           " $USER, then log out and log in again.";
}

// Without a holder the advice falls back to naming the usual programs.
std::string BusyAdvice(const std::string& port, const std::optional<platform::PortHolder>& holder) {
    if (!holder) {
        return "busy: another program holds " + port + ", and which one could not be read. " +
               "Close it (" + platform::UsualPortHolders() + ") and try again.";
    }
    const std::string process = "process " + std::to_string(holder->processId);
    // The process number is always shown, the name only if known: "term (process 4321)" or just
    // "process 4321".
    const std::string who =
        holder->programName.empty() ? process : holder->programName + " (" + process + ")";
    return "busy: " + who + " holds " + port + ". Close it and try again.";
}

}  // namespace

std::string PortAdvice(const std::string& port, const platform::OpenError& error,
                       const platform::DeviceAccess& access,
                       const std::optional<platform::PortHolder>& holder) {
    switch (error.failure) {
        case platform::OpenFailure::None:
            // Callers may read empty advice as "the port opened", so every other case must return
            // some text.
            return {};
        case platform::OpenFailure::NotFound:
            return "not found: " + port +
                   " does not exist. Check the cable and the name; the device may have been "
                   "unplugged.";
        case platform::OpenFailure::PermissionDenied:
            return PermissionAdvice(port, access);
        case platform::OpenFailure::Busy:
            return BusyAdvice(port, holder);
        // Any other failure shows the system's detail, or "unknown error" so that the sentence is
        // never left blank.
        default:
            return "cannot be opened: " + (error.detail.empty() ? "unknown error" : error.detail) +
                   ".";
    }
}

PortProblem LookUpPortProblem(const std::string& port, const platform::OpenError& error) {
    PortProblem problem;
    platform::DeviceAccess access;
    // Each lookup runs only for the failure it explains; otherwise access keeps its defaults and
    // holder stays empty, and PortAdvice reads neither.
    if (error.failure == platform::OpenFailure::PermissionDenied) {
        access = platform::DeviceAccessOf(port);
    }
    if (error.failure == platform::OpenFailure::Busy) {
        problem.holder = platform::PortHolderOf(port);
    }
    problem.advice = PortAdvice(port, error, access, problem.holder);
    return problem;
}

// These names end up in the JSON output, so changing one changes what scripts read.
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
