#pragma once

#include <functional>
#include <string_view>

#include "platform/stop_request.h"

namespace vantel::cli {

// The result of a run that Ctrl-C stopped.
inline constexpr std::string_view kInterruptedResult = "Interrupted";

// Runs a command that talks to devices with Ctrl-C turned into the stop request it is handed:
// the first Ctrl-C raises the request, which the command hands to every port it works on, and a
// second one ends the process at once. Call it before any thread is started. Returns the command's
// exit code, or kExitInterrupted when the request was raised while it ran and the command did not
// succeed all the same.
int RunInterruptible(const std::function<int(const platform::StopRequest& stop)>& command);

}  // namespace vantel::cli
