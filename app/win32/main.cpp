// vantel-gui on Windows: the native dialog over the hub.
#include <CLI/CLI.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/quillon_dlg.h"
#include "app/version_request.h"
#include "app/win32/caller_output.h"
#include "app/win32/quillon_dialog.h"
#include "app/window_handlers.h"
#include "app/window_trace.h"
#include "core/guarded_main.h"
#include "platform/paths.h"

namespace {

constexpr int kUsageExit = 2;

int Run(int argc, char** argv) {
    using vantel::platform::StandardStream;
    if (vantel::AsksForVersion(argc, argv)) {
        vantel::win32::WriteForCaller(std::string(vantel::kGuiVersionText) + "\n");
        return 0;
    }
    std::vector<std::string> ports;
    std::string package;
    CLI::App cli{"Vantel: installs firmware and data into K Series devices."};
    cli.add_option("--port", ports, "Probe only this serial port for the device (repeatable)")
        ->allow_extra_args(false);
    // What Windows passes for a file dropped onto the program or opened with it.
    cli.add_option("package", package, "Open this package file, as \"Open\" would");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A window program has no standard error of its own.
        std::ostringstream out;
        std::ostringstream err;
        const bool help = cli.exit(e, out, err) == 0;
        vantel::win32::TellCaller(help ? out.str() : err.str(),
                                  help ? StandardStream::Output : StandardStream::Error);
        return help ? 0 : kUsageExit;
    }

    // Opened before the hub, so it outlives every thread that uses the port.
    std::ostringstream traceProblem;
    const std::unique_ptr<vantel::WireTrace> trace = vantel::OpenWindowTrace(traceProblem);
    if (!traceProblem.str().empty()) {
        vantel::win32::TellCaller(traceProblem.str(), StandardStream::Error);
    }
    vantel::win32::QuillonDialog window;
    vantel::CQuillonDlg dlg(window);
    dlg.m_port.SetPortOverride(ports);
    dlg.m_port.SetTrace(trace.get());
    window.SetHandlers(vantel::HandlersOf(dlg));
    // The start sequence runs before the window is first shown, as the dialog initialises.
    const std::string packagePath = package.empty() ? "" : vantel::platform::AbsolutePath(package);
    window.RunModal([&dlg, &packagePath] { dlg.OnInitDialog(packagePath); });
    // Before the hub goes: a worker blocked in a window call must not hold up its end.
    window.BeginClosing();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return vantel::GuardedMain("vantel-gui", 1, [&] { return Run(argc, argv); });
}
