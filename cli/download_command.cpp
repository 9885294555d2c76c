#include "cli/download_command.h"

#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/quillon_dlg.h"
#include "app/settings.h"
#include "cli/all_devices.h"
#include "cli/counting_serial.h"
#include "cli/device_command.h"
#include "cli/download_dry_run.h"
#include "cli/exit_codes.h"
#include "cli/interruptible.h"
#include "cli/json.h"
#include "cli/manifest_package.h"
#include "cli/no_device_reasons.h"
#include "cli/progress_line.h"
#include "cli/terminal_view.h"
#include "cli/version_group.h"
#include "cli/version_read_reason.h"
#include "download/download_worker.h"
#include "download/part_decisions.h"
#include "firmware/inspection.h"
#include "firmware/package_bytes.h"
#include "firmware/version_display.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "protocol/version_query.h"

namespace vantel::cli {
namespace {

struct DownloadOptions {
    std::string file;
    std::string manifestPath;
    std::optional<LoadedManifest> manifest;  // read before any port is touched
    DeviceOptions device;
    bool recovery = false;
    bool log = false;
    bool dryRun = false;
};

// What to do after an interrupt: the download decides again what the device lacks.
constexpr std::string_view kInterruptedAdvice =
    "Run the same command again to finish: the parts already installed are skipped "
    "(--recovery sends every part).";

std::string InterruptedLine(std::optional<DownloadPart> part) {
    return std::string(kInterruptedResult) +
           (part ? " while sending " + std::string(PartLabel(*part)) : ": no part was being sent");
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text.empty() ? "nothing" : text;
}

// The message as one line: the failure text breaks its lines.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c == '\r') {
            continue;
        }
        line += c == '\n' ? ' ' : c;
    }
    return line;
}

constexpr std::string_view kNothingToSend = "Nothing to send";
constexpr std::string_view kNothingToSendLine = "Nothing to send: the package holds no part.";
constexpr std::string_view kVersionsNotReadBack =
    "The device's versions were not read back: Ctrl-C stopped the read.";

// A package that the download takes and whose every part has length 0, told without a word to
// the device. Its inspection runs on a state of its own, so that a refusal is told once, by the
// download's inspection. bytes: the package's, at hand; null: read the file.
bool HoldsNothingToSend(const std::string& file, const std::vector<uint8_t>* bytes) {
    std::ostringstream quiet;
    TerminalView view(quiet);
    CQuillonState probe(view);
    probe.m_filePath = file;
    if (bytes != nullptr) {
        MemoryBytes memory(*bytes);
        return NothingToSend(InspectPackageBytes(probe, memory, false));
    }
    return NothingToSend(InspectPackageFile(probe, false));
}

DeviceOutcome NothingToSend(bool dryRun) {
    DeviceOutcome outcome;
    outcome.success = true;
    outcome.result = kNothingToSendLine;
    outcome.text = std::string(kNothingToSendLine) + '\n';
    outcome.json = {{"result", kNothingToSend}, {"sent", Json::array()}};
    if (dryRun) {
        outcome.json["dryRun"] = true;
        outcome.json["parts"] = Json::array();
    }
    outcome.json["messages"] = Json::array();
    outcome.json["device"] = Json();
    return outcome;
}

// The connection status and the device's versions, as the plain output shows them.
std::string ScreenText(const TerminalView& view) {
    return "Connection Status: " + view.Text(ControlId::ConnectionStatus) + "\n" +
           VersionGroupText(DeviceVersions(view));
}

// What the screen showed of a download, beside what the worker returned. (The JSON library's
// destructor allocates to take nested values apart, which the check takes for a throw.)
struct DownloadScene {  // NOLINT(bugprone-exception-escape)
    std::vector<std::string> messages;
    bool reread = false;       // the versions were read again after a success
    bool readCut = false;      // Ctrl-C cut that read
    Json device;               // the device's versions after the download, when read again
    std::string versionsText;  // the same as the plain output shows them
};

// The command line's whole account of one download: success, its result line, its JSON and
// its plain output, from what the worker returned.
DeviceOutcome DownloadOutcomeOf(const DownloadResult& download, const DownloadScene& scene,
                                std::string_view reason) {
    const bool completed = download.end == DownloadEnd::Completed;
    const bool interrupted = download.end == DownloadEnd::Interrupted;
    const std::string message(WindowMessageOf(download).text);
    DeviceOutcome outcome;
    outcome.success = completed;
    outcome.result = interrupted ? InterruptedLine(download.part) : OneLine(message);
    outcome.json = {{"result", interrupted ? std::string(kInterruptedResult) : message},
                    {"sent", PartLabels(download.sent)},
                    {"messages", scene.messages},
                    {"device", scene.reread && !scene.readCut ? scene.device : Json()}};
    if (!completed) {
        outcome.json["reason"] = reason;
    }
    std::ostringstream text;
    text << "Sent: " << Joined(PartLabels(download.sent)) << '\n';
    if (scene.reread && !scene.readCut) {
        text << scene.versionsText;
    }
    outcome.text = text.str();
    return outcome;
}

// The download's reason. A model left unknown by a device that announced itself but failed the UI
// version query adds what the device did there.
std::string DownloadReason(const DownloadResult& download, const CQuillonDlg& dlg) {
    std::string reason = ReasonOf(download, dlg.m_port.m_portName);
    const VersionReadResult read = dlg.LastVersionRead();
    if (download.end == DownloadEnd::Refused && download.refusal == ModelCheck::VersionsNotRead &&
        read.read == VersionRead::Lost) {
        reason += " (" + UiStepFailureText(read.ui) + ")";
    }
    return reason;
}

// A dry run after the versions were read. bytes: the package's, at hand; null: read the file.
DeviceOutcome DryRun(CQuillonDlg& dlg, TerminalView& view, const DownloadOptions& options,
                     bool connected, const std::vector<uint8_t>* bytes) {
    std::optional<MemoryBytes> memory;
    if (bytes != nullptr) {
        memory.emplace(*bytes);
    }
    const Inspection inspection =
        memory ? InspectPackageBytes(dlg, *memory, false) : InspectPackageFile(dlg, false);
    ForgetUiVersionOfIncompleteDevice(dlg);
    const PartPlan plan = DecideParts(dlg, inspection.fileLength, options.recovery);
    dlg.m_port.ClosePort();
    const bool refused = !connected || PlanRefuses(plan);
    DeviceOutcome outcome;
    outcome.success = !refused;
    outcome.result = refused ? "refused" : "would download";
    Json list = Json::array();
    for (const PartDecision& part : plan.parts) {
        list.push_back({{"part", PartLabel(part.part)},
                        {"send", part.choice.send},
                        {"why", WhyText(plan, part, dlg)}});
    }
    outcome.json = {{"dryRun", true},
                    {"parts", list},
                    {"messages", view.Messages()},
                    {"device", DeviceJson(view)}};
    std::ostringstream text;
    text << ScreenText(view);
    for (const PartDecision& part : plan.parts) {
        std::string name(PartLabel(part.part));
        name.resize(12, ' ');
        text << name << (part.choice.send ? "send  " : "skip  ") << WhyText(plan, part, dlg)
             << '\n';
    }
    outcome.text = text.str();
    return outcome;
}

constexpr std::string_view kNoPackageResult = "No package";
constexpr std::string_view kPackageRefusedResult = "Package refused";

// A device that the manifest has no checked package for: nothing was sent. versionsRead: else
// the download's own JSON has no device to show, and neither has this.
DeviceOutcome ManifestRefusal(const TerminalView& view, bool dryRun, bool versionsRead,
                              std::string_view result, const std::string& reason,
                              const firmware::ManifestEntry* entry) {
    DeviceOutcome outcome;
    outcome.result = reason;
    outcome.json = dryRun ? Json{{"dryRun", true}, {"parts", Json::array()}}
                          : Json{{"result", result}, {"sent", Json::array()}};
    outcome.json["messages"] = view.Messages();
    outcome.json["device"] = versionsRead || dryRun ? DeviceJson(view) : Json();
    outcome.json["reason"] = reason;
    outcome.json["package"] = entry != nullptr ? Json(entry->file) : Json();
    outcome.text = ScreenText(view);
    return outcome;
}

// Why no package can be picked for a device whose model has no name.
std::string UnnamedModelReason(const CQuillonDlg& dlg, const std::string& manifestPath) {
    if (dlg.m_deviceModelCode == kModelNotRead) {
        DownloadResult refused;
        refused.end = DownloadEnd::Refused;
        refused.refusal = ModelCheck::VersionsNotRead;
        return DownloadReason(refused, dlg);
    }
    return "the device on " + dlg.m_port.m_portName + " is of an unknown model, so no package in " +
           manifestPath + " can be picked for it";
}

// Picks the device's package from the manifest by the model its versions name, read whole and
// checked, and hands its bytes to the hub; or, when there is none to send, the outcome that says
// why.
std::optional<DeviceOutcome> PickForDevice(CQuillonDlg& dlg, TerminalView& view,
                                           const DownloadOptions& options, PickedPackage& picked) {
    const char* model = ModelName(dlg.m_deviceModelCode);
    if (model == nullptr) {
        const bool unread = dlg.m_deviceModelCode == kModelNotRead;
        // As the download would have refused it, with the window's message.
        if (unread && !options.dryRun) {
            view.ShowMessage(kVersionReadFailedMessage, MessageBoxStyle::IconError);
        }
        return ManifestRefusal(view, options.dryRun, !unread,
                               unread ? kVersionReadFailedMessage : kNoPackageResult,
                               UnnamedModelReason(dlg, options.manifest->path), nullptr);
    }
    picked = PickPackage(*options.manifest, model);
    if (!picked.Checked()) {
        return ManifestRefusal(view, options.dryRun, true,
                               picked.entry != nullptr ? kPackageRefusedResult : kNoPackageResult,
                               picked.refusal, picked.entry);
    }
    dlg.m_filePath = picked.path;
    dlg.m_fileName = platform::FileNamePart(picked.path);
    dlg.UsePackageBytes(picked.bytes);
    return std::nullopt;
}

// The outcome naming the package the manifest picked; as it was without a manifest.
DeviceOutcome WithPackage(DeviceOutcome outcome, const PickedPackage& picked) {
    if (picked.entry != nullptr) {
        outcome.json["package"] = picked.entry->file;
        outcome.text = "Package: " + picked.entry->file + "\n" + outcome.text;
    }
    return outcome;
}

// Where one download shows itself.
struct DownloadScreen {
    std::vector<std::string> ports;  // the ports to probe; empty: the system's list
    std::ostream& messages;
    ProgressSink* progress = nullptr;  // a sink of the caller's; null: none
    bool progressLine = false;         // draw a progress line of its own on the messages stream
    std::string logPrefix{};           // before every transfer log line
    WireTrace* trace = nullptr;        // the wire trace; null: none
    bool sayWhy = false;  // when no device announced itself, write each probed port's reason
    const platform::StopRequest* stop = nullptr;  // raised by Ctrl-C
};

// What the command tells after the window's messages: its own lines, then, when no device
// announced itself, each probed port's reason.
class TrailingLines {
  public:
    TrailingLines(const DownloadScreen& screen, std::optional<ProgressLine>& line,
                  const ProbeRecord& probes, const CQuillonDlg& dlg)
        : screen_(screen), line_(line), probes_(probes), dlg_(dlg) {}

    void Line(std::string_view text) const {
        if (line_) {
            line_->Interrupt();
        }
        screen_.messages << text << '\n';
    }

    void PortReasons() const {
        if (!screen_.sayWhy || !dlg_.m_port.m_portName.empty() ||
            platform::StopRaised(screen_.stop)) {
            return;
        }
        if (line_) {
            line_->Interrupt();
        }
        WriteNoDeviceReasons(screen_.messages, probes_.Probes(dlg_.m_port.m_portList));
    }

  private:
    const DownloadScreen& screen_;
    std::optional<ProgressLine>& line_;
    const ProbeRecord& probes_;
    const CQuillonDlg& dlg_;
};

DeviceOutcome DownloadOn(const DownloadOptions& options, const DownloadScreen& screen) {
    if (!options.manifest && HoldsNothingToSend(options.file, nullptr)) {
        return NothingToSend(options.dryRun);
    }
    TerminalView view(screen.messages);
    ProbeRecord probes(platform::SystemSerial());
    CountingSerialSystem serial(probes);
    std::optional<ProgressLine> line;
    if (screen.progressLine) {
        line.emplace(screen.messages, platform::SystemClock(),
                     [&serial] { return serial.BytesWritten(); });
    }
    view.SetProgressSink(line ? &*line : screen.progress);

    // Declared before the hub, whose download reads these bytes until the hub has ended.
    PickedPackage picked;
    CQuillonDlg dlg(view, serial);
    dlg.m_port.SetPortOverride(screen.ports);
    dlg.m_port.SetTrace(screen.trace);
    dlg.m_port.SetStopRequest(screen.stop);
    dlg.m_filePath = options.file;
    dlg.m_fileName = platform::FileNamePart(options.file);
    dlg.m_logEnabled = options.log ? 1 : ReadLogEnabled(SettingsFilePath());
    dlg.m_transferLogPrefix = screen.logPrefix;
    view.SetChecked(ControlId::RecoveryMode, options.recovery);
    bool reread = false;
    view.OnClickReadVersion([&dlg, &reread] {
        reread = true;
        dlg.OnReadVersionClicked();
    });

    const TrailingLines trailing(screen, line, probes, dlg);
    // The model that picks the package comes from the version read the download starts with.
    const bool readFirst = options.manifest || options.dryRun;
    const bool connected = readFirst && dlg.OnReadVersionClicked() == VersionRead::Connected;
    if (options.manifest) {
        if (std::optional<DeviceOutcome> refused = PickForDevice(dlg, view, options, picked)) {
            trailing.Line(refused->result);
            trailing.PortReasons();
            return std::move(*refused);
        }
    }
    const std::vector<uint8_t>* bytes = options.manifest ? &picked.bytes : nullptr;
    const auto withPackage = [&picked](DeviceOutcome outcome) {
        return WithPackage(std::move(outcome), picked);
    };
    if (bytes != nullptr && HoldsNothingToSend(picked.path, bytes)) {
        return withPackage(NothingToSend(options.dryRun));
    }
    if (options.dryRun) {
        DeviceOutcome outcome = DryRun(dlg, view, options, connected, bytes);
        // A device that announced itself but whose versions could not be read says what it did.
        const std::string unread = VersionReadReason(dlg.LastVersionRead(), dlg.m_port.m_portName);
        if (!unread.empty()) {
            trailing.Line(unread);
            outcome.json["reason"] = unread;
        }
        trailing.PortReasons();
        return withPackage(std::move(outcome));
    }
    reread = false;
    dlg.OnStartDownloadClicked();
    const DownloadResult download = dlg.WaitForDownload();
    const std::string reason = DownloadReason(download, dlg);
    // An interrupted download says where it stopped and what to do next instead.
    if (download.end != DownloadEnd::Completed && download.end != DownloadEnd::Interrupted) {
        trailing.Line(reason);
    }
    trailing.PortReasons();

    if (download.end == DownloadEnd::Interrupted) {
        view.ShowMessage(InterruptedLine(download.part), MessageBoxStyle::IconError);
        view.ShowMessage(kInterruptedAdvice, MessageBoxStyle::Ok);
    }
    DownloadScene scene;
    scene.reread = reread;
    // A finished download stays finished: the stop cut only the read that follows it.
    scene.readCut = download.end == DownloadEnd::Completed && platform::StopRaised(screen.stop);
    if (scene.readCut) {
        trailing.Line(kVersionsNotReadBack);
    }
    scene.messages = view.Messages();
    scene.device = DeviceJson(view);
    scene.versionsText = ScreenText(view);
    return withPackage(DownloadOutcomeOf(download, scene, reason));
}

int RunDownload(const DownloadOptions& options, const platform::StopRequest& stop) {
    const int exitCode = RunOnDevices(options.device, [&options,
                                                       &stop](const DeviceScreen& screen) {
        const bool bar = screen.single && platform::IsTerminal(platform::StandardStream::Error);
        return DownloadOn(options, {.ports = screen.ports,
                                    .messages = screen.messages,
                                    .progress = screen.progress,
                                    .progressLine = bar,
                                    .logPrefix = screen.single ? "" : screen.ports.front() + "\t",
                                    .trace = screen.trace,
                                    .sayWhy = screen.single,
                                    .stop = &stop});
    });
    // On a terminal the board shows each device's result line alone, without the advice.
    if (options.device.all && stop.Raised() &&
        platform::IsTerminal(platform::StandardStream::Error)) {
        std::cerr << kInterruptedAdvice << '\n';
    }
    return exitCode;
}

}  // namespace

void RegisterDownloadCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<DownloadOptions>();
    CLI::App* command = app.add_subcommand(
        "download", "Send a package file to the connected device, as \"Start Download\" does");
    CLI::Option* file = command->add_option("FILE", options->file, "The package file (*.bin)");
    command
        ->add_option("--manifest", options->manifestPath,
                     "Instead of FILE: a manifest, from which each device gets the package for "
                     "its model, checked by size and SHA-256 before anything is sent")
        ->type_name("MANIFEST")
        ->excludes(file);
    command->add_flag("--recovery", options->recovery,
                      "Tick \"Recovery Mode\": send every part the package holds");
    command->add_flag("--log", options->log, "Write the transfer log test_log.txt");
    command->add_flag("--dry-run", options->dryRun,
                      "Read the device and the file and tell what would be sent; send nothing");
    AddDeviceOptions(*command, options->device,
                     "Print one JSON object: result, sent, messages, device (and package, with "
                     "--manifest)",
                     "Download to every device found (on the --port ports, or on the system's "
                     "list), all at once; print per device, each line after its port");
    command->callback([options, &exitCode] {
        if (options->file.empty() && options->manifestPath.empty()) {
            throw CLI::RequiredError("FILE or --manifest");
        }
        if (!options->manifestPath.empty()) {
            options->manifest = LoadManifest(options->manifestPath);
            if (!options->manifest) {
                exitCode = kExitFailure;
                return;
            }
        }
        exitCode = RunInterruptible(
            [&options](const platform::StopRequest& stop) { return RunDownload(*options, stop); });
    });
}

}  // namespace vantel::cli
