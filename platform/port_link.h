#pragma once

#include <memory>
#include <string>

namespace vantel::platform {

// A name of its own for a port whose node the system names from a pool: a closed
// pseudo-terminal's number goes to the next one opened, so a late open of an old node path
// reaches somebody else's port. A link in a private folder goes with its port and never comes
// back. Not thread-safe.
class PortLink {
  public:
    // A new link to the node, or null when none can be made.
    static std::unique_ptr<PortLink> Create(const std::string& nodePath);
    ~PortLink();
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    const std::string& Path() const { return path_; }
    // Takes the link and its folder away; an open of Path() fails from now on. Idempotent.
    void Remove();

  private:
    PortLink(std::string folder, std::string path);

    std::string folder_;
    std::string path_;
};

}  // namespace vantel::platform
