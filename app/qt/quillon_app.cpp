#include "app/qt/quillon_app.h"

#include <QTimer>
#include <iostream>
#include <memory>

#include "app/qt/quillon_window.h"
#include "app/quillon_dlg.h"
#include "app/window_handlers.h"
#include "app/window_trace.h"

namespace vantel::qt {
namespace {

// Long enough for the window to be laid out and painted once after it shows.
constexpr int kGrabDelayMs = 700;

}  // namespace

// The application object's start hook, called on the object as every application's is.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool CQuillonApp::InitInstance(const AppOptions& options) {
    // Opened before the hub, so it outlives every thread that uses the port.
    const std::unique_ptr<WireTrace> trace = OpenWindowTrace(std::cerr);
    QuillonWindow window;
    CQuillonDlg dlg(window);
    if (!options.ports.empty()) {
        dlg.m_port.SetPortOverride(options.ports);
    }
    dlg.m_port.SetTrace(trace.get());
    window.SetHandlers(HandlersOf(dlg));
    dlg.OnInitDialog(options.package);

    if (!options.grabPath.empty()) {
        QTimer::singleShot(kGrabDelayMs, &window, [&window, path = options.grabPath] {
            window.grab().save(QString::fromLocal8Bit(path.c_str()));
            window.done(QDialog::Accepted);
        });
    }
    window.exec();
    // Before the hub goes: a worker blocked in a window call must not hold up its end.
    window.BeginClosing();
    return false;
}

}  // namespace vantel::qt
