#include "platform/port_link.h"

#include <stdlib.h>
#include <unistd.h>

#include "platform/paths.h"

namespace vantel::platform {

std::unique_ptr<PortLink> PortLink::Create(const std::string& nodePath) {
    std::string folder = JoinPath(TempFolder(), "vantel-port-XXXXXX");
    if (::mkdtemp(folder.data()) == nullptr) {
        return nullptr;
    }
    std::string path = JoinPath(folder, "tty");
    if (::symlink(nodePath.c_str(), path.c_str()) != 0) {
        ::rmdir(folder.c_str());
        return nullptr;
    }
    return std::unique_ptr<PortLink>(new PortLink(std::move(folder), std::move(path)));
}

PortLink::PortLink(std::string folder, std::string path)
    : folder_(std::move(folder)), path_(std::move(path)) {}

PortLink::~PortLink() {
    Remove();
}

void PortLink::Remove() {
    if (folder_.empty()) {
        return;
    }
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
    folder_.clear();
}

}  // namespace vantel::platform
