#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/main_window_view.h"

namespace vantel::cli {

// What the progress bar and the current-image label show.
struct ProgressState {
    std::string label;
    uint32_t upper = 100;
    uint32_t pos = 0;
};

// Shows the progress on the message stream, such as a bar redrawn in place. Thread-safe.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    // The bar or the label changed.
    virtual void Update(const ProgressState& state) = 0;
    // A message is about to be written to the stream: end what is being redrawn.
    virtual void Interrupt() = 0;
};

// The window of the command line. It keeps the texts and states of the controls so a command can
// print them when the work is done, writes every message-box text to the message stream at once
// (one per line, in order) and keeps them for --json. Safe to call from any thread.
class TerminalView : public MainWindowView {
  public:
    explicit TerminalView(std::ostream& messages);

    void SetText(ControlId id, std::string_view text) override;
    void SetInt(ControlId id, int value) override;
    void Enable(ControlId id, bool enabled) override;
    // A terminal has no system menu: this does nothing.
    void EnableCloseMenuItem(bool enabled) override;
    // Kept, and passed to the progress sink when there is one.
    void SetProgressRange(uint32_t upper) override;
    void SetProgressPos(uint32_t pos) override;

    bool IsChecked(ControlId id) override;
    void ShowMessage(std::string_view text, MessageBoxStyle style) override;
    // Runs the handler set with OnClickReadVersion, if any, and returns when it has run.
    void ClickReadVersion() override;

    // Ticks or clears a check box, as options like --recovery do.
    void SetChecked(ControlId id, bool checked) override;
    void OnClickReadVersion(std::function<void()> handler);
    // Shows every change of the progress bar and the current-image label through the sink, which
    // must outlive its use here; null for none. Set it before the view is shared with threads.
    void SetProgressSink(ProgressSink* sink);

    // The control's text; "" for a control that was never set.
    std::string Text(ControlId id) const;
    bool IsEnabled(ControlId id) const;
    std::vector<std::string> Messages() const;

  private:
    void ShowProgress(const ProgressState& progress);

    mutable std::mutex mutex_;
    std::ostream& messageStream_;
    std::map<ControlId, std::string> texts_;
    std::map<ControlId, bool> enabled_;
    std::map<ControlId, bool> checked_;
    std::vector<std::string> messages_;
    std::function<void()> onClickReadVersion_;
    ProgressSink* progressSink_ = nullptr;
    ProgressState progress_;
};

}  // namespace vantel::cli
