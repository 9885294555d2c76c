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

enum class LinkFailure {
    None,
    NotALink,  // something other than a link lies at the path: it is left alone
    Other,     // the system refused (no such folder, no permission, ...)
};

// A link that the user names, such as a fixed path for every run of a simulated device. A link
// already at the path is taken for one left by an earlier run and replaced; anything else there
// is refused. The link goes when the object goes, unless somebody has replaced it meanwhile.
// Not thread-safe.
class NamedLink {
  public:
    // Makes path a link to target; null with why set when it cannot.
    static std::unique_ptr<NamedLink> Create(const std::string& path, const std::string& target,
                                             LinkFailure* why = nullptr);
    ~NamedLink();
    NamedLink(const NamedLink&) = delete;
    NamedLink& operator=(const NamedLink&) = delete;

    const std::string& Path() const { return path_; }

  private:
    NamedLink(std::string path, std::string target);

    std::string path_;
    std::string target_;
};

}  // namespace vantel::platform
