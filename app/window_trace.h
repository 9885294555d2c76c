#pragma once

#include <memory>
#include <ostream>

#include "serial/wire_trace.h"

namespace vantel {

// The environment variable that names the window's wire trace file.
inline constexpr const char* kTraceVariable = "VANTEL_TRACE";

// Opens the wire trace that VANTEL_TRACE names, appending to the file, so the traces of several
// sessions follow each other. Null when the variable is unset or empty, or when the file cannot
// be opened: then the reason goes to errors and the window runs without a trace, as a trace must
// never keep a user from a download.
std::unique_ptr<WireTrace> OpenWindowTrace(std::ostream& errors);

}  // namespace vantel
