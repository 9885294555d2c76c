#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "app/blocking_calls.h"
#include "app/window_handlers.h"
#include "core/main_window_view.h"

namespace vantel::win32 {

// The main window: dialog template 102 of the program's resources, run modally, with its fonts
// and icon, and the window seam of the hub. Calls from worker threads are carried out on the
// window's thread, through its own message, while the worker waits; after BeginClosing every call
// returns at once without effect. One window at a time per thread.
class QuillonDialog final : public MainWindowView {
  public:
    QuillonDialog();
    ~QuillonDialog() override;
    QuillonDialog(const QuillonDialog&) = delete;
    QuillonDialog& operator=(const QuillonDialog&) = delete;

    void SetHandlers(WindowHandlers handlers);
    // Shows the file dialog for "Open"; returns the chosen path, nothing on cancel. Tests
    // replace it.
    void SetFileChooser(std::function<std::optional<std::string>()> chooser);

    // Shows the window modally and returns when it has closed. initialised runs on this thread
    // once the controls, fonts and icon exist, before the window is first shown.
    void RunModal(const std::function<void()>& initialised);
    // The window while it runs, else null.
    HWND Window() const { return window_; }

    // Releases workers waiting in window calls; from now on calls do nothing. Call once the
    // modal loop has ended, before the hub is destroyed.
    void BeginClosing();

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

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK KeyFilter(int code, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Initialise();
    void OnCommand(int id, int notification);
    std::optional<std::string> ChooseFileWithDialog();
    HWND Control(ControlId id) const;

    BlockingCalls calls_;
    WindowHandlers handlers_;
    std::function<std::optional<std::string>()> chooser_;
    std::function<void()> initialised_;
    std::atomic<HWND> window_ = nullptr;
    HICON icon_ = nullptr;
    HHOOK keyFilter_ = nullptr;
    std::array<HFONT, 4> fonts_{};
    bool closeEnabled_ = true;
};

}  // namespace vantel::win32
