// One download through the Qt window, for scripts/window-soak.sh: the application's own start
// hook opens the package named on the command line next to the device behind --port; this drives
// it as a person would: Download once the window is ready, OK on every message box. It prints
//   box: <text>              each box, \r and \n written as escapes, followed by
//   not a download message   for a box that is neither the completion nor a failure text
//   controls: enabled        or: controls: disabled <ids>, once the window should be back
//   hang                     when that did not happen within the deadline
// and exits 0; 3 after a hang.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/qt/quillon_app.h"
#include "app/qt/quillon_window.h"
#include "tests/qt/window_bench.h"
#include "tests/window_soak_box.h"

namespace {

using vantel::ControlId;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = std::chrono::seconds(60);
// The worker re-reads the versions after a success, which enables the buttons for a moment
// before it ends: back means enabled and still so a while later.
constexpr auto kSettle = std::chrono::milliseconds(1500);
constexpr int kPollMs = 20;
constexpr int kHangExit = 3;

const std::vector<ControlId> kControls = {ControlId::StartDownload, ControlId::Open,
                                          ControlId::ReadVersion,   ControlId::Close,
                                          ControlId::AutoConnect,   ControlId::RecoveryMode};

vantel::qt::QuillonWindow* ShownWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = dynamic_cast<vantel::qt::QuillonWindow*>(widget);
        if (window != nullptr && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

std::string DisabledControls(const vantel::qt::QuillonWindow& window) {
    std::string ids;
    for (const ControlId id : kControls) {
        if (!window.Control(id)->isEnabled()) {
            ids += " " + std::to_string(static_cast<int>(id));
        }
    }
    return ids;
}

// Clicks Download once the start sequence has read the versions and opened the package, then
// waits for the window to come back after the boxes.
class Driver {
  public:
    Driver(std::string packageName, const vantel::qt::testing::MessageBoxAnswerer& answerer)
        : packageName_(std::move(packageName)), answerer_(answerer) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
        timer_.start(kPollMs);
    }
    bool Hung() const { return hung_; }

  private:
    void Step() {
        vantel::qt::QuillonWindow* window = ShownWindow();
        if (window == nullptr || QApplication::activeModalWidget() != window) {
            return;
        }
        const auto now = Clock::now();
        const std::string disabled = DisabledControls(*window);
        if (!clicked_) {
            const auto* file = qobject_cast<QLineEdit*>(window->Control(ControlId::FileName));
            if (disabled.empty() && file->text().toStdString() == packageName_) {
                clicked_ = true;
                clickedAt_ = now;
                qobject_cast<QAbstractButton*>(window->Control(ControlId::StartDownload))->click();
            }
            return;
        }
        const bool boxSeen = !answerer_.Texts().isEmpty();
        if (boxSeen && disabled.empty()) {
            if (enabledSince_ == Clock::time_point{}) {
                enabledSince_ = now;
            }
            if (now - enabledSince_ >= kSettle) {
                Finish(*window, "controls: enabled");
            }
            return;
        }
        enabledSince_ = {};
        if (now - clickedAt_ > kDeadline) {
            hung_ = true;
            Finish(*window, boxSeen ? "controls: disabled" + disabled : std::string("hang"));
        }
    }

    void Finish(vantel::qt::QuillonWindow& window, const std::string& verdict) {
        timer_.stop();
        for (const QString& text : answerer_.Texts()) {
            vantel::testing::PrintSoakBox(std::cout, text.toStdString());
        }
        std::cout << verdict << std::endl;
        if (hung_) {
            // A worker that never ends would hold up the hub's end as well.
            std::_Exit(kHangExit);
        }
        window.done(QDialog::Accepted);
    }

    std::string packageName_;
    const vantel::qt::testing::MessageBoxAnswerer& answerer_;
    QTimer timer_;
    bool clicked_ = false;
    bool hung_ = false;
    Clock::time_point clickedAt_;
    Clock::time_point enabledSince_;
};

}  // namespace

// window_soak_run PORT PACKAGE (an absolute path); run in the folder of the settings file.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: window_soak_run PORT PACKAGE\n";
        return 2;
    }
    QApplication application(argc, argv);
    const vantel::qt::testing::MessageBoxAnswerer answerer;
    const std::string package = argv[2];
    const Driver driver(package.substr(package.find_last_of('/') + 1), answerer);
    vantel::qt::CQuillonApp app;
    app.InitInstance({.ports = {argv[1]}, .grabPath = {}, .package = package});
    return driver.Hung() ? kHangExit : 0;
}
