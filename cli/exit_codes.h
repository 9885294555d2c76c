#pragma once

#include "platform/interrupt_watch.h"

namespace vantel::cli {

// Exit codes of every command of the command line.
inline constexpr int kExitSuccess = 0;  // passed, written, connected, completed
inline constexpr int kExitFailure = 1;  // refused, unopenable, not connected, failed
inline constexpr int kExitUsage = 2;    // the command line itself is wrong
inline constexpr int kExitInterrupted = platform::kInterruptedExitCode;  // Ctrl-C stopped it

}  // namespace vantel::cli
