#include "cli/interruptible.h"

#include "cli/exit_codes.h"
#include "platform/interrupt_watch.h"

namespace vantel::cli {

int RunInterruptible(const std::function<int(const platform::StopRequest& stop)>& command) {
    platform::StopRequest stop;
    const platform::InterruptWatch watch(stop);
    const int exitCode = command(stop);
    // A command that did its job before the stop took hold (a download whose every part went
    // out) keeps its success.
    return stop.Raised() && exitCode != kExitSuccess ? kExitInterrupted : exitCode;
}

}  // namespace vantel::cli
