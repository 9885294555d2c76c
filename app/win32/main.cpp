// vantel-gui on Windows: the native dialog over the hub.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/quillon_dlg.h"
#include "app/version_request.h"
#include "app/win32/caller_output.h"
#include "app/win32/quillon_dialog.h"
#include "app/window_handlers.h"
#include "app/window_trace.h"
#include "core/guarded_main.h"

namespace {

int Run(int argc, char** argv) {
    if (vantel::AsksForVersion(argc, argv)) {
        vantel::win32::WriteForCaller(std::string(vantel::kGuiVersionText) + "\n");
        return 0;
    }
    std::vector<std::string> ports;
    CLI::App cli{"Vantel: installs firmware and data into K Series devices."};
    cli.add_option("--port", ports, "Probe only this serial port for the device (repeatable)");
    CLI11_PARSE(cli, argc, argv);

    // Opened before the hub, so it outlives every thread that uses the port.
    const std::unique_ptr<vantel::WireTrace> trace = vantel::OpenWindowTrace(std::cerr);
    vantel::win32::QuillonDialog window;
    vantel::CQuillonDlg dlg(window);
    dlg.m_port.SetPortOverride(ports);
    dlg.m_port.SetTrace(trace.get());
    window.SetHandlers(vantel::HandlersOf(dlg));
    // The start sequence runs before the window is first shown, as the dialog initialises.
    window.RunModal([&dlg] { dlg.OnInitDialog(); });
    // Before the hub goes: a worker blocked in a window call must not hold up its end.
    window.BeginClosing();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return vantel::GuardedMain("vantel-gui", 1, [&] { return Run(argc, argv); });
}
