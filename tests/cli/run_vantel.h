#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace vantel::testing {

// Runs the built `vantel` with the arguments and returns its exit code and output.
inline platform::ProcessResult RunVantel(std::vector<std::string> args) {
    args.insert(args.begin(), VANTEL_CLI_PATH);
    return platform::RunProcess(args);
}

}  // namespace vantel::testing
