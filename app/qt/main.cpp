/*
 * Starts the graphical program: it reads the command line, then either does a one-off job and
 * exits or hands the options to the window. A version request is answered first, before any Qt
 * object exists, so it needs no display.
 */
#include <CLI/CLI.hpp>
#include <QApplication>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/qt/icon_file.h"
#include "app/qt/quillon_app.h"
#include "app/version_request.h"
#include "core/guarded_main.h"
#include "platform/paths.h"

namespace {

constexpr int kUsageExit = 2;

int Run(int argc, char** argv) {
    if (vantel::AsksForVersion(argc, argv)) {
        std::cout << vantel::kGuiVersionText << "\n";
        return 0;
    }
    QApplication application(argc, argv);

    vantel::qt::AppOptions options;
    CLI::App cli{"Vantel: installs firmware and data into K Series devices."};
    // Takes one value per use, so in "--port A file" the file remains the package and is not read
    // as a second port.
    cli.add_option("--port", options.ports,
                   "Probe only this serial port for the device (repeatable, in order)")
        ->allow_extra_args(false);
    cli.set_version_flag(std::string(vantel::kVersionFlag), std::string(vantel::kGuiVersionText));
    cli.add_option("package", options.package, "Open this package file, as \"Open\" would");
    // The empty group keeps the option out of the help text.
    cli.add_option("--grab", options.grabPath, "Save a picture of the window and close it")
        ->group("");
    std::string iconPath;
    cli.add_option("--write-icon", iconPath,
                   "Write the icon as a Windows icon file, for the native window, and exit")
        ->group("");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Prints the help or the error. Help gives status 0; every parse error is reduced to the
        // one usage status.
        const int status = cli.exit(e);
        return status == 0 ? 0 : kUsageExit;
    }
    if (!iconPath.empty()) {
        // Rendering the icon uses pixmaps, which need the QApplication created above.
        const std::vector<uint8_t> icon = vantel::qt::WindowIconFile();
        std::ofstream out(iconPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(icon.data()),
                  static_cast<std::streamsize>(icon.size()));
        // A failed open also leaves the stream bad, so it ends here with 1 too.
        return out ? 0 : 1;
    }

    if (!options.package.empty()) {
        options.package = vantel::platform::AbsolutePath(options.package);
    }
    vantel::qt::CQuillonApp app;
    app.InitInstance(options);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return vantel::GuardedMain("vantel-gui", 1, [&] { return Run(argc, argv); });
}
