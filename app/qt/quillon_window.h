#pragma once

#include <QDialog>
#include <QFont>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/qt/dialog_units.h"
#include "app/qt/ui_calls.h"
#include "app/window_handlers.h"
#include "core/main_window_view.h"

class QCloseEvent;
class QKeyEvent;
class QProgressBar;
class QShowEvent;

namespace vantel::qt {

// The main window: the dialog of template 102 with its controls, fonts and icon, and the window
// seam of the hub. Calls from worker threads are carried out on the UI thread while the worker
// waits; after BeginClosing every call returns at once without effect.
class QuillonWindow final : public QDialog, public MainWindowView {
  public:
    QuillonWindow();
    ~QuillonWindow() override;
    QuillonWindow(const QuillonWindow&) = delete;
    QuillonWindow& operator=(const QuillonWindow&) = delete;

    void SetHandlers(WindowHandlers handlers);
    // Shows the file dialog for "Open"; returns the chosen path, nothing on cancel. Tests replace
    // it.
    void SetFileChooser(std::function<std::optional<std::string>()> chooser);

    // Releases workers waiting in window calls; from now on calls do nothing. Call once the
    // modal loop has ended, before the hub is destroyed.
    void BeginClosing();

    // The control with that id (nullptr for none), and the base units its geometry came from.
    QWidget* Control(ControlId id) const;
    BaseUnits DialogBaseUnits() const { return baseUnits_; }

    // MainWindowView.
    void SetText(ControlId id, std::string_view text) override;
    void SetInt(ControlId id, int value) override;
    void Enable(ControlId id, bool enabled) override;
    void EnableCloseMenuItem(bool enabled) override;
    bool IsChecked(ControlId id) override;
    void SetChecked(ControlId id, bool checked) override;
    void SetProgressRange(uint32_t upper) override;
    void SetProgressPos(uint32_t pos) override;
    void ShowMessage(std::string_view text, MessageBoxStyle style) override;
    void ClickReadVersion() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    void ConnectControls();
    void SetTabOrder();
    std::optional<std::string> ChooseFileWithDialog();
    void OnOpen();

    UiCalls calls_;
    BaseUnits baseUnits_;
    std::map<ControlId, QWidget*> controls_;
    QProgressBar* progress_ = nullptr;
    WindowHandlers handlers_;
    std::function<std::optional<std::string>()> chooseFile_;
    std::atomic<bool> closeEnabled_{true};
    // The progress bar counts in int; a larger range is scaled down by this divisor.
    uint32_t progressDivisor_ = 1;
};

}  // namespace vantel::qt
