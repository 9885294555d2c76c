/*
 * Declares the --trace option and later opens the file it named. The path string links the two
 * steps: parsing fills it through the reference, so it must still exist then.
 */
#include "cli/trace_option.h"

#include <iostream>

namespace vantel::cli {

void AddTraceOption(CLI::App& command, std::string& path) {
    command
        .add_option("--trace", path,
                    "Write every read, write and read time-out on the serial port to this "
                    "file (replaced), for a bug report")
        ->type_name("FILE");
}

bool OpenTraceOption(const std::string& path, std::unique_ptr<WireTrace>& trace) {
    // No option given: trace keeps whatever it held.
    if (path.empty()) {
        return true;
    }
    trace = WireTrace::Open(path, WireTrace::Mode::Replace);
    if (!trace) {
        std::cerr << "vantel: cannot write the trace file " << path << '\n';
        return false;
    }
    return true;
}

}  // namespace vantel::cli
