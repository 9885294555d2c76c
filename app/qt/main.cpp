#include <CLI/CLI.hpp>
#include <QApplication>
#include <string>
#include <vector>

#include "app/qt/quillon_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);

    vantel::qt::AppOptions options;
    CLI::App cli{"Vantel: installs firmware and data into K Series devices."};
    cli.add_option("--port", options.ports,
                   "Probe only this serial port for the device (repeatable, in order)");
    cli.add_option("--grab", options.grabPath, "Save a picture of the window and close it")
        ->group("");
    CLI11_PARSE(cli, argc, argv);

    vantel::qt::CQuillonApp app;
    app.InitInstance(options);
    return 0;
}
