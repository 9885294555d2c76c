#include "cli/versions_command.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/quillon_dlg.h"
#include "cli/exit_codes.h"
#include "cli/json.h"
#include "cli/terminal_view.h"
#include "cli/version_group.h"
#include "protocol/version_query.h"

namespace vantel::cli {
namespace {

struct VersionsOptions {
    std::vector<std::string> ports;
    bool json = false;
};

int RunVersions(const VersionsOptions& options) {
    TerminalView view(std::cerr);
    CQuillonDlg dialog(view);
    dialog.m_port.SetPortOverride(options.ports);
    // Auto connect is off: the click runs the version query on this thread.
    dialog.OnReadVersionClicked();

    const std::string status = view.Text(ControlId::ConnectionStatus);
    if (options.json) {
        std::cout << JsonText(DeviceJson(view)) << '\n';
    } else {
        std::cout << "Connection Status: " << status << '\n'
                  << VersionGroupText(DeviceVersions(view));
    }
    return status == kStatusConnected ? kExitSuccess : kExitFailure;
}

}  // namespace

void RegisterVersionsCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<VersionsOptions>();
    CLI::App* command = app.add_subcommand(
        "versions", "Read the connected device's model and versions, as \"Read Version\" does");
    command
        ->add_option("--port", options->ports,
                     "Probe this port (repeat for more, in order) instead of the system's list")
        ->allow_extra_args(false);
    command->add_flag("--json", options->json,
                      "Print one JSON object: status, model, ui, dsp, gps, db");
    command->callback([options, &exitCode] { exitCode = RunVersions(*options); });
}

}  // namespace vantel::cli
