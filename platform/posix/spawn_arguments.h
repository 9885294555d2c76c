#pragma once

#include <string>
#include <vector>

namespace vantel::platform {

// argv as posix_spawn takes it: pointers into the strings, which must outlive the list, and a
// closing null. The spawned program gets copies, so the casts never lead to a write.
inline std::vector<char*> SpawnArguments(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    return args;
}

}  // namespace vantel::platform
