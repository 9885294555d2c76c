#pragma once

#include <functional>

#include "core/main_window_view.h"

namespace vantel {

// The window seam on a page: each call is carried out by the page's main thread, which owns the
// document, while the calling worker waits. The page's script names the controls' effects
// (Module.vantelView). "Read Version" clicks go to the handler thread through clickReadVersion.
// A message box holds its caller until the person has closed it, as the window's does; the page
// shows the boxes one at a time, in order.
class WebView final : public MainWindowView {
  public:
    explicit WebView(std::function<void()> clickReadVersion)
        : clickReadVersion_(std::move(clickReadVersion)) {}

    void SetText(ControlId id, std::string_view text) override;
    void SetInt(ControlId id, int value) override;
    void Enable(ControlId id, bool enabled) override;
    void EnableCloseMenuItem(bool enabled) override;
    bool IsChecked(ControlId id) override;
    void SetChecked(ControlId id, bool checked) override;
    void SetProgressRange(uint32_t upper) override;
    void SetProgressPos(uint32_t pos) override;
    void ShowMessage(std::string_view text, MessageBoxStyle style) override;
    void ClickReadVersion() override { clickReadVersion_(); }

    // The session ends: boxes waiting for their OK return now, and later ones at once. The page
    // runs one session, so this holds for every view.
    static void Close();

  private:
    std::function<void()> clickReadVersion_;
};

}  // namespace vantel
