#pragma once

#include <cstdint>
#include <string_view>

#include "core/control_id.h"
#include "core/progress_observer.h"

namespace vantel {

enum class MessageBoxStyle { Ok, IconError };

// Everything the system does to the screen. Implementations: the Qt dialog, the terminal view of
// the command line and the recording view of the tests. Any thread may call; a call from a worker
// thread is carried out on the UI thread while the caller waits, so when a call returns its effect
// is visible. After the window has begun to close, calls return at once without effect.
class MainWindowView : public ProgressObserver {
  public:
    ~MainWindowView() override = default;

    virtual void SetText(ControlId id, std::string_view text) = 0;
    // The text of a signed decimal number.
    virtual void SetInt(ControlId id, int value) = 0;
    virtual void Enable(ControlId id, bool enabled) = 0;
    // Greys or enables the Close item of the system menu (and with it the caption's close box).
    virtual void EnableCloseMenuItem(bool enabled) = 0;
    virtual bool IsChecked(ControlId id) = 0;
    // Ticks or clears a check box without raising its click handler.
    virtual void SetChecked(ControlId id, bool checked) = 0;
    // The progress bar: SetProgressRange and SetProgressPos (ProgressObserver).
    // A modal message box with an OK button; returns when the user has closed it.
    virtual void ShowMessage(std::string_view text, MessageBoxStyle style) = 0;
    // Delivers a click on "Read Version" and returns once its handler has run.
    virtual void ClickReadVersion() = 0;
};

}  // namespace vantel
