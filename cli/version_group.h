#pragma once

#include <string>

#include "cli/terminal_view.h"

namespace vantel::cli {

// The texts of one version group of the window ("Current Version" or "Download File").
struct VersionGroup {
    std::string model;
    std::string ui;
    std::string dsp;
    std::string gps;
    std::string db;
};

// The group as the window lays it out: the model, then the ui, dsp and gps texts side by side
// after the label "Version(ui.dsp.gps,db):", and the db text on the line below them. Ends with a
// line feed.
std::string VersionGroupText(const VersionGroup& group);

// What the view shows in the "Current Version" and the "Download File" groups.
VersionGroup DeviceVersions(const TerminalView& view);
VersionGroup FileVersions(const TerminalView& view);

}  // namespace vantel::cli
