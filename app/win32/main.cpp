// vantel-gui on Windows: the native dialog over the hub.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/quillon_dlg.h"
#include "app/win32/caller_output.h"
#include "app/win32/quillon_dialog.h"
#include "app/window_trace.h"

namespace {

constexpr std::string_view kVersionFlag = "--version";
constexpr std::string_view kVersionText = "vantel-gui " VANTEL_VERSION;

// Whether the command line asks only for the version, which opens no window.
bool AsksForVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == kVersionFlag) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AsksForVersion(argc, argv)) {
        vantel::win32::WriteForCaller(std::string(kVersionText) + "\n");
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
    window.SetHandlers({
        .readVersion = [&dlg] { dlg.OnReadVersionClicked(); },
        .startDownload = [&dlg] { dlg.OnStartDownloadClicked(); },
        .open = [&dlg](const std::string& path) { dlg.OnOpenClicked(path); },
        .autoConnect = [&dlg] { dlg.OnAutoConnectClicked(); },
        .close = [&dlg] { dlg.OnCloseClicked(); },
    });
    // The start sequence runs before the window is first shown, as the dialog initialises.
    window.RunModal([&dlg] { dlg.OnInitDialog(); });
    // Before the hub goes: a worker blocked in a window call must not hold up its end.
    window.BeginClosing();
    return 0;
}
