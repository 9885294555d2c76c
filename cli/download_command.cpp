#include "cli/download_command.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/quillon_dlg.h"
#include "app/settings.h"
#include "cli/counting_serial.h"
#include "cli/download_dry_run.h"
#include "cli/exit_codes.h"
#include "cli/json.h"
#include "cli/progress_line.h"
#include "cli/terminal_view.h"
#include "cli/version_group.h"
#include "download/download_rules.h"
#include "download/download_worker.h"
#include "firmware/version_display.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "protocol/version_query.h"

namespace vantel::cli {
namespace {

struct DownloadOptions {
    std::string file;
    std::vector<std::string> ports;
    bool recovery = false;
    bool log = false;
    bool dryRun = false;
    bool json = false;
};

// The parts whose transfer the worker began, in order.
class SentParts final : public DownloadObserver {
  public:
    void PartStarted(std::string_view label) override {
        std::lock_guard lock(mutex_);
        parts_.emplace_back(label);
    }
    std::vector<std::string> Parts() const {
        std::lock_guard lock(mutex_);
        return parts_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> parts_;
};

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text.empty() ? "nothing" : text;
}

int RunDryRun(CQuillonDlg& dlg, TerminalView& view, const DownloadOptions& options) {
    dlg.OnReadVersionClicked();
    dlg.OnFileNameChanged();
    // As "Start Download" does before the worker starts: a device whose DSP or GPS version could
    // not be read gets its UI image too.
    if (DeviceVersionsIncomplete(dlg.m_deviceDspVersion.Get(), dlg.m_deviceGpsVersion.Get(),
                                 dlg.m_deviceModelCode)) {
        dlg.m_deviceUiVersion = kUnreadVersion;
    }
    const std::vector<PartDecision> parts = DecideParts(dlg, options.recovery);
    dlg.m_port.ClosePort();
    bool refused = view.Text(ControlId::ConnectionStatus) != kStatusConnected;
    for (const PartDecision& part : parts) {
        refused = refused || part.why.starts_with("refused");
    }
    if (options.json) {
        Json list = Json::array();
        for (const PartDecision& part : parts) {
            list.push_back({{"part", part.part}, {"send", part.send}, {"why", part.why}});
        }
        const Json object = {{"dryRun", true},
                             {"parts", list},
                             {"messages", view.Messages()},
                             {"device", DeviceJson(view)}};
        std::cout << JsonText(object) << '\n';
    } else {
        std::cout << "Connection Status: " << view.Text(ControlId::ConnectionStatus) << '\n'
                  << VersionGroupText(DeviceVersions(view));
        for (const PartDecision& part : parts) {
            std::string name = part.part;
            name.resize(12, ' ');
            std::cout << name << (part.send ? "send  " : "skip  ") << part.why << '\n';
        }
    }
    return refused ? kExitFailure : kExitSuccess;
}

int RunDownload(const DownloadOptions& options) {
    TerminalView view(std::cerr);
    CountingSerialSystem serial(platform::SystemSerial());
    std::optional<ProgressLine> line;
    if (platform::IsTerminal(platform::StandardStream::Error)) {
        line.emplace(std::cerr, platform::SystemClock(),
                     [&serial] { return serial.BytesWritten(); });
    }
    view.SetProgressSink(line ? &*line : nullptr);
    SentParts sent;

    CQuillonDlg dlg(view, serial);
    dlg.m_port.SetPortOverride(options.ports);
    dlg.SetDownloadObserver(&sent);
    dlg.m_filePath = options.file;
    dlg.m_fileName = platform::FileNamePart(options.file);
    dlg.m_logEnabled = options.log ? 1 : ReadLogEnabled(SettingsFilePath());
    view.SetChecked(ControlId::RecoveryMode, options.recovery);
    bool reread = false;
    view.OnClickReadVersion([&dlg, &reread] {
        reread = true;
        dlg.OnReadVersionClicked();
    });

    if (options.dryRun) {
        return RunDryRun(dlg, view, options);
    }
    reread = false;
    dlg.OnStartDownloadClicked();
    dlg.WaitForDownload();

    const std::vector<std::string> messages = view.Messages();
    const std::string result = messages.empty() ? std::string() : messages.back();
    const std::vector<std::string> parts = sent.Parts();
    if (options.json) {
        const Json object = {{"result", result},
                             {"sent", parts},
                             {"messages", messages},
                             {"device", reread ? DeviceJson(view) : Json()}};
        std::cout << JsonText(object) << '\n';
    } else {
        std::cout << "Sent: " << Joined(parts) << '\n';
        if (reread) {
            std::cout << "Connection Status: " << view.Text(ControlId::ConnectionStatus) << '\n'
                      << VersionGroupText(DeviceVersions(view));
        }
    }
    return result == kDownloadCompletedMessage ? kExitSuccess : kExitFailure;
}

}  // namespace

void RegisterDownloadCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<DownloadOptions>();
    CLI::App* command = app.add_subcommand(
        "download", "Send a package file to the connected device, as \"Start Download\" does");
    command->add_option("FILE", options->file, "The package file (*.bin)")->required();
    command
        ->add_option("--port", options->ports,
                     "Probe this port (repeat for more, in order) instead of the system's list")
        ->allow_extra_args(false);
    command->add_flag("--recovery", options->recovery,
                      "Tick \"Recovery Mode\": send every part the package holds");
    command->add_flag("--log", options->log, "Write the transfer log test_log.txt");
    command->add_flag("--dry-run", options->dryRun,
                      "Read the device and the file and tell what would be sent; send nothing");
    command->add_flag("--json", options->json,
                      "Print one JSON object: result, sent, messages, device");
    command->callback([options, &exitCode] { exitCode = RunDownload(*options); });
}

}  // namespace vantel::cli
