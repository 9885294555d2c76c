/*
 * Registers the "versions" subcommand and carries it out. The parsed options go from the callback
 * through RunInterruptible, which supplies the stop request, to RunOnDevices, which calls
 * VersionsOn for a device's screen. Each such call builds its own view and dialog, performs the
 * click, and then reads the result back from the view's controls.
 */
#include "cli/versions_command.h"

#include <memory>
#include <string>
#include <vector>

#include "app/quillon_dlg.h"
#include "cli/all_devices.h"
#include "cli/device_command.h"
#include "cli/interruptible.h"
#include "cli/no_device_reasons.h"
#include "cli/terminal_view.h"
#include "cli/version_group.h"
#include "cli/version_read_reason.h"
#include "protocol/version_query.h"

namespace vantel::cli {
namespace {

// A device that announced itself but whose UI version could not be read says what it did, after
// the messages and in the JSON. sayWhy: when no device announced itself, write each probed port's
// reason after the messages.
DeviceOutcome VersionsOn(const std::vector<std::string>& ports, std::ostream& messages,
                         WireTrace* trace, const platform::StopRequest& stop, bool sayWhy) {
    // Declared before the dialog, which keeps a reference to it, and so destroyed after it.
    TerminalView view(messages);
    ProbeRecord probes(platform::SystemSerial());
    CQuillonDlg dialog(view, probes);
    // Ports, trace and stop request must be in place before the click, since the whole query runs
    // inside it.
    dialog.m_port.SetPortOverride(ports);
    dialog.m_port.SetTrace(trace);
    dialog.m_port.SetStopRequest(&stop);
    // Auto connect is off: the click runs the version query on this thread.
    const bool connected = dialog.OnReadVersionClicked() == VersionRead::Connected;
    // Built after the click, from the read it left behind. An interrupted read gets no reason, as
    // the device is not to blame for it.
    const std::string reason =
        stop.Raised() ? "" : VersionReadReason(dialog.LastVersionRead(), dialog.m_port.m_portName);
    if (stop.Raised()) {
        // Goes through the view, so it is also kept among its messages before DeviceJson reads the
        // view; the reasons below go straight to the stream.
        view.ShowMessage(kInterruptedResult, MessageBoxStyle::IconError);
    } else if (!reason.empty()) {
        messages << reason << '\n';
    } else if (sayWhy && dialog.m_port.m_portName.empty()) {
        WriteNoDeviceReasons(messages, probes.Probes(dialog.m_port.m_portList));
    }

    DeviceOutcome outcome;
    outcome.result = view.Text(ControlId::ConnectionStatus);
    outcome.success = connected;
    // Replaces whatever status the stopped read left on the screen, before the text below is put
    // together from it.
    if (stop.Raised()) {
        outcome.result = kInterruptedResult;
    }
    outcome.json = DeviceJson(view);
    if (!reason.empty()) {
        outcome.json["reason"] = reason;
    }
    outcome.text =
        "Connection Status: " + outcome.result + "\n" + VersionGroupText(DeviceVersions(view));
    return outcome;
}

int RunVersions(const DeviceOptions& options, const platform::StopRequest& stop) {
    return RunOnDevices(options, [&stop](const DeviceScreen& screen) {
        return VersionsOn(screen.ports, screen.messages, screen.trace, stop, screen.single);
    });
}

}  // namespace

void RegisterVersionsCommand(CLI::App& app, int& exitCode) {
    // Shared with the callback, which runs during parsing, after this function has returned.
    // exitCode is captured by reference and must live until then too.
    auto options = std::make_shared<DeviceOptions>();
    CLI::App* command = app.add_subcommand(
        "versions", "Read the connected device's model and versions, as \"Read Version\" does");
    AddDeviceOptions(*command, *options,
                     "Print one JSON object: status, model, ui, dsp, gps, db, and reason when a "
                     "device announced itself but gave no UI version",
                     "Read every device found (on the --port ports, or on the system's list), "
                     "all at once; print per device, each line after its port");
    command->callback([options, &exitCode] {
        exitCode = RunInterruptible(
            [&options](const platform::StopRequest& stop) { return RunVersions(*options, stop); });
    });
}

}  // namespace vantel::cli
