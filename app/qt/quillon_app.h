#pragma once

#include <string>
#include <vector>

namespace vantel::qt {

struct AppOptions {
    // Ports named by the user replace the system's list; empty keeps it.
    std::vector<std::string> ports;
    // Saves a picture of the window here once it shows the start state, then closes it; for the
    // screenshot in the documentation. Empty: the window stays until the user closes it.
    std::string grabPath;
    // A package named on the command line, as an absolute path; opened in place of the
    // remembered one. Empty: none.
    std::string package = {};
};

// The application: builds the window and the hub, runs the start sequence before the window is
// first shown, shows it modally and waits until it closes; then releases any worker waiting on
// the window and destroys the hub, which ends its threads.
class CQuillonApp {
  public:
    // The start hook. Expects a QApplication. Returns false: no message loop follows, so the
    // program ends.
    bool InitInstance(const AppOptions& options);
};

}  // namespace vantel::qt
