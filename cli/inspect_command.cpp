/*
 * Registers the inspect subcommand and runs one inspection of a package file. The inspection works
 * on a window state object whose controls belong to a TerminalView, so the versions and messages
 * to print are read back from that view and must not be collected before the inspection has run.
 * Results go to stdout, the reason for a file that cannot be opened goes to stderr, and the exit
 * code depends only on whether the inspection passed.
 */
#include "cli/inspect_command.h"

#include <iostream>
#include <memory>
#include <string>

#include "app/quillon_dlg.h"
#include "cli/exit_codes.h"
#include "cli/json.h"
#include "cli/not_a_file.h"
#include "cli/terminal_view.h"
#include "cli/version_group.h"
#include "firmware/inspection.h"
#include "platform/paths.h"

namespace vantel::cli {
namespace {

struct InspectOptions {
    std::string file;
    bool json = false;
};

int RunInspect(const InspectOptions& options) {
    TerminalView view(std::cerr);
    CQuillonDlg state(view);
    state.m_filePath = options.file;
    state.m_fileName = platform::FileNamePart(options.file);
    const std::string notAFile = NotAFileReason(platform::KindOfPath(options.file));
    // What the window's OnFileNameChanged runs, keeping the result it drops.
    const Inspection inspection = InspectPackageFile(state, false);
    const bool passed = inspection.Passed();
    // A refused file can still count as opened; its version group is then printed although the
    // exit code is 1.
    const bool opened = notAFile.empty() && inspection.end != InspectionEnd::NotOpened;
    if (!opened) {
        std::cerr << "vantel: cannot open " << options.file << ": "
                  << (notAFile.empty() ? OpenFailureReason(options.file) : notAFile) << '\n';
    }
    const VersionGroup group = FileVersions(view);
    if (options.json) {
        // The version text counts only when the file has sound data; otherwise the key stays, with
        // an empty string.
        const std::string sound =
            state.m_soundDataLength != 0 ? state.m_fileSoundVersion.Get() : std::string();
        Json object = {{"passed", passed}};
        AddVersionGroup(object, group);
        object["sound"] = sound;
        object["messages"] = view.Messages();
        std::cout << JsonText(object) << '\n';
    } else if (opened) {
        std::cout << VersionGroupText(group);
    }
    return passed ? kExitSuccess : kExitFailure;
}

}  // namespace

void RegisterInspectCommand(CLI::App& app, int& exitCode) {
    // The callback runs during parsing, after this function has returned, so it shares ownership
    // of the options.
    auto options = std::make_shared<InspectOptions>();
    CLI::App* command = app.add_subcommand(
        "inspect", "Show the model and versions a package file holds, or why it is refused");
    command->add_option("FILE", options->file, "Package file (*.bin)")->required();
    command->add_flag("--json", options->json,
                      "Print one JSON object: passed, model, ui, dsp, gps, db, sound, messages");
    command->callback([options, &exitCode] { exitCode = RunInspect(*options); });
}

}  // namespace vantel::cli
