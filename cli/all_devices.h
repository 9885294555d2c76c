#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/json.h"
#include "cli/terminal_view.h"
#include "serial/wire_trace.h"

namespace vantel::cli {

// What a command did on one device. (The JSON library's destructor allocates to take nested values
// apart, which the check takes for a throw out of this struct's own.)
struct DeviceOutcome {  // NOLINT(bugprone-exception-escape)
    bool success = false;
    std::string result;  // the line that sums it up ("Download completed!", "Connected!", ...)
    std::string text;    // what the command prints on standard output
    Json json;           // the object that it prints with --json
};

// How one device's run shows itself: its message-box texts go to messages (one per line); its
// progress to the sink, or nowhere when null.
using DeviceJob = std::function<DeviceOutcome(const std::string& port, std::ostream& messages,
                                              ProgressSink* progress)>;

// --all: finds every port of the named ones (or of the system's list) on which a device
// announces itself and runs the job for each, each on a thread of its own, all at once. On a
// terminal stderr shows one progress line per device and then one result line per device; off a
// terminal every message line starts with the port and ": ". Standard output gets each device's
// text with every line so prefixed, or with json {"devices": [{"port": ..., the job's keys}]}.
// The search's discovery goes to the trace when one is given (the jobs hand it to their ports).
// When no device is found, stderr gets one line per port probed saying why, "port: reason".
// Returns 0 when a device was found and the job succeeded on every one, 1 otherwise.
int RunOnAllDevices(const std::vector<std::string>& named, bool json, const DeviceJob& job,
                    WireTrace* trace = nullptr);

}  // namespace vantel::cli
