#include "app/window_trace.h"

#include <cstdlib>
#include <string>

namespace vantel {

std::unique_ptr<WireTrace> OpenWindowTrace(std::ostream& errors) {
    // getenv is only read here, on the start-up thread, before any other thread runs.
    const char* value = std::getenv(kTraceVariable);  // NOLINT(concurrency-mt-unsafe)
    if (value == nullptr || *value == '\0') {
        return nullptr;
    }
    const std::string path = value;
    std::unique_ptr<WireTrace> trace = WireTrace::Open(path, WireTrace::Mode::Append);
    if (!trace) {
        errors << "vantel-gui: cannot write the trace file " << path << " (" << kTraceVariable
               << "); running without a trace\n";
    }
    return trace;
}

}  // namespace vantel
