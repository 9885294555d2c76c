#pragma once

#include <string_view>

// For the window's main only: VANTEL_VERSION comes from the program's build.
namespace vantel {

inline constexpr std::string_view kVersionFlag = "--version";
// What `vantel-gui --version` prints, before any window or display is needed.
inline constexpr std::string_view kGuiVersionText = "vantel-gui " VANTEL_VERSION;

// Whether the command line asks for the version, which opens no window.
inline bool AsksForVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == kVersionFlag) {
            return true;
        }
    }
    return false;
}

}  // namespace vantel
