#pragma once

#include <string>
#include <vector>

namespace vantel::platform {

struct ProcessResult {
    int exitCode = -1;      // -1 when the program could not be started or did not exit by itself
    std::string out;        // everything it wrote to standard output
    std::string err;        // everything it wrote to standard error
    double cpuSeconds = 0;  // the processor time it used, user and system, its threads together
};

// Runs argv[0] (a path) with the arguments and empty standard input, and waits for it to end.
// For tests and tools that drive the command line; blocks until the program has exited.
ProcessResult RunProcess(const std::vector<std::string>& argv);

}  // namespace vantel::platform
