#include "platform/paths.h"

#include <stdlib.h>

namespace vantel::platform {

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + '/' + name;
}

std::string FileNamePart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TempFolder() {
    const char* folder = ::getenv("TMPDIR");
    return folder != nullptr && *folder != 0 ? folder : "/tmp";
}

}  // namespace vantel::platform
