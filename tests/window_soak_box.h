#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>

#include "download/download_result.h"

namespace vantel::testing {

// A message box as the window soak's drivers print it: "box: <text>", \r and \n escaped, and for
// a box that is neither the completion nor one of the download's failure texts a second line
// "not a download message", so that the script needs no list of its own.
inline void PrintSoakBox(std::ostream& out, std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        escaped += c == '\r'   ? std::string("\\r")
                   : c == '\n' ? std::string("\\n")
                               : std::string(1, c);
    }
    out << "box: " << escaped << "\n";
    if (text != kDownloadCompletedMessage &&
        std::ranges::find(kDownloadFailureMessages, text) == kDownloadFailureMessages.end()) {
        out << "not a download message\n";
    }
}

}  // namespace vantel::testing
