// The `vantel` command line. Each command lives in its own file and registers itself here.
#include <CLI/CLI.hpp>

#include "cli/download_command.h"
#include "cli/exit_codes.h"
#include "cli/inspect_command.h"
#include "cli/manifest_command.h"
#include "cli/pack_command.h"
#include "cli/ports_command.h"
#include "cli/versions_command.h"
#include "core/guarded_main.h"
#include "platform/terminal.h"

namespace {

int Run(int argc, char** argv) {
    vantel::platform::ShowUtf8OnConsole();
    CLI::App app{"Vantel installs firmware and data into K Series devices over their USB port."};
    app.require_subcommand(1);
    app.set_version_flag("--version", "vantel " VANTEL_VERSION);
    // The callbacks keep a reference to this variable, so it must live until parsing is over.
    int exitCode = vantel::cli::kExitSuccess;
    vantel::cli::RegisterInspectCommand(app, exitCode);
    vantel::cli::RegisterPackCommand(app, exitCode);
    vantel::cli::RegisterManifestCommand(app, exitCode);
    vantel::cli::RegisterVersionsCommand(app, exitCode);
    vantel::cli::RegisterPortsCommand(app, exitCode);
    vantel::cli::RegisterDownloadCommand(app, exitCode);
    try {
        // Parsing also runs the chosen command's callback, so once it returns the work is done and
        // exitCode holds the result.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // The help and version requests derive from ParseError, so they are caught ahead of it;
        // otherwise they would end as usage errors with exit 2 instead of 0.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Prints the message; the library's own code is dropped in favour of kExitUsage, also for
        // parse errors that a command's callback throws.
        app.exit(e);
        return vantel::cli::kExitUsage;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    return vantel::GuardedMain("vantel", vantel::cli::kExitFailure,
                               [&] { return Run(argc, argv); });
}
