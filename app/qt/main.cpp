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

namespace {

int Run(int argc, char** argv) {
    if (vantel::AsksForVersion(argc, argv)) {
        std::cout << vantel::kGuiVersionText << "\n";
        return 0;
    }
    QApplication application(argc, argv);

    vantel::qt::AppOptions options;
    CLI::App cli{"Vantel: installs firmware and data into K Series devices."};
    cli.add_option("--port", options.ports,
                   "Probe only this serial port for the device (repeatable, in order)");
    cli.set_version_flag(std::string(vantel::kVersionFlag), std::string(vantel::kGuiVersionText));
    cli.add_option("--grab", options.grabPath, "Save a picture of the window and close it")
        ->group("");
    std::string iconPath;
    cli.add_option("--write-icon", iconPath,
                   "Write the icon as a Windows icon file, for the native window, and exit")
        ->group("");
    CLI11_PARSE(cli, argc, argv);
    if (!iconPath.empty()) {
        const std::vector<uint8_t> icon = vantel::qt::WindowIconFile();
        std::ofstream out(iconPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(icon.data()),
                  static_cast<std::streamsize>(icon.size()));
        return out ? 0 : 1;
    }

    vantel::qt::CQuillonApp app;
    app.InitInstance(options);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return vantel::GuardedMain("vantel-gui", 1, [&] { return Run(argc, argv); });
}
