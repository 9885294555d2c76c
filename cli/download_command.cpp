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

// Keeps the labels of the parts the worker took up, and passes the progress on to the line on
// the terminal when there is one.
class PartWatch : public ProgressSink {
  public:
    explicit PartWatch(ProgressSink* line) : line_(line) {}

    void Update(const ProgressState& state) override {
        {
            std::lock_guard lock(mutex_);
            if (!state.label.empty() && state.label != current_) {
                labels_.push_back(state.label);
            }
            current_ = state.label;
        }
        if (line_ != nullptr) {
            line_->Update(state);
        }
    }
    void Interrupt() override {
        if (line_ != nullptr) {
            line_->Interrupt();
        }
    }

    // The parts whose transfer ran. The worker shows a part's label before it checks that part's
    // trailer, so a "File incorrect!" ends a run in which the last label's transfer never began.
    std::vector<std::string> Sent(std::string_view result) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> sent = labels_;
        if (result == kFileIncorrectMessage && !sent.empty()) {
            sent.pop_back();
        }
        return sent;
    }

  private:
    std::mutex mutex_;
    ProgressSink* line_;
    std::string current_;
    std::vector<std::string> labels_;
};

VersionGroup DeviceGroup(const TerminalView& view) {
    return {view.Text(ControlId::DeviceModel), view.Text(ControlId::DeviceUi),
            view.Text(ControlId::DeviceDsp), view.Text(ControlId::DeviceGps),
            view.Text(ControlId::DeviceDb)};
}

// The object `vantel versions --json` prints.
std::string DeviceJson(const TerminalView& view) {
    const VersionGroup group = DeviceGroup(view);
    return JsonObject()
        .Text("status", view.Text(ControlId::ConnectionStatus))
        .Text("model", group.model)
        .Text("ui", group.ui)
        .Text("dsp", group.dsp)
        .Text("gps", group.gps)
        .Text("db", group.db)
        .Str();
}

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
    if (dlg.m_deviceDspVersion == "0" ||
        (dlg.m_deviceGpsVersion == "0" && dlg.m_deviceModelCode != kModelK2)) {
        dlg.m_deviceUiVersion = "0";
    }
    const std::vector<PartDecision> parts = DecideParts(dlg, options.recovery);
    dlg.m_port.ClosePort();
    bool refused = view.Text(ControlId::ConnectionStatus) != kStatusConnected;
    for (const PartDecision& part : parts) {
        refused = refused || part.why.starts_with("refused");
    }
    if (options.json) {
        std::string list;
        for (const PartDecision& part : parts) {
            list += (list.empty() ? "" : ", ") + JsonObject()
                                                     .Text("part", part.part)
                                                     .Bool("send", part.send)
                                                     .Text("why", part.why)
                                                     .Str();
        }
        std::cout << JsonObject()
                         .Bool("dryRun", true)
                         .Raw("parts", "[" + list + "]")
                         .TextList("messages", view.Messages())
                         .Raw("device", DeviceJson(view))
                         .Str()
                  << '\n';
    } else {
        std::cout << "Connection Status: " << view.Text(ControlId::ConnectionStatus) << '\n'
                  << VersionGroupText(DeviceGroup(view));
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
    PartWatch watch(line ? &*line : nullptr);
    view.SetProgressSink(&watch);

    CQuillonDlg dlg(view, serial);
    dlg.m_port.SetPortOverride(options.ports);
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
    const std::vector<std::string> sent = watch.Sent(result);
    if (options.json) {
        std::cout << JsonObject()
                         .Text("result", result)
                         .TextList("sent", sent)
                         .TextList("messages", messages)
                         .Raw("device", reread ? DeviceJson(view) : "null")
                         .Str()
                  << '\n';
    } else {
        std::cout << "Sent: " << Joined(sent) << '\n';
        if (reread) {
            std::cout << "Connection Status: " << view.Text(ControlId::ConnectionStatus) << '\n'
                      << VersionGroupText(DeviceGroup(view));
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
