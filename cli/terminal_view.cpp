/*
 * Stands in for the window by keeping control texts, enabled states, ticks and messages in memory
 * under one mutex. A change of the current-image label, the range or the position also updates a
 * ProgressState, whose copy goes to the sink after the mutex is released. Messages take another
 * path: they are stored, the sink ends its line, and the text is written, all under the mutex.
 */
#include "cli/terminal_view.h"

namespace vantel::cli {
namespace {

// Message texts break lines the Windows way; a terminal wants plain line feeds.
std::string ForTerminal(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only when an LF follows, so "a\r\nb" becomes "a\nb" while a lone CR, even at
        // the end, stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

TerminalView::TerminalView(std::ostream& messages) : messageStream_(messages) {}

void TerminalView::SetText(ControlId id, std::string_view text) {
    ProgressState progress;
    {
        std::lock_guard lock(mutex_);
        texts_[id] = std::string(text);
        // Only the current-image label is part of the progress display; other texts are just
        // stored.
        if (id != ControlId::CurrentImageLabel) {
            return;
        }
        progress_.label = std::string(text);
        progress = progress_;
    }
    ShowProgress(progress);
}

void TerminalView::SetInt(ControlId id, int value) {
    std::lock_guard lock(mutex_);
    texts_[id] = std::to_string(value);
}

void TerminalView::Enable(ControlId id, bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_[id] = enabled;
}

void TerminalView::EnableCloseMenuItem(bool /*enabled*/) {}

bool TerminalView::IsChecked(ControlId id) {
    std::lock_guard lock(mutex_);
    const auto it = checked_.find(id);
    return it != checked_.end() && it->second;
}

void TerminalView::SetProgressRange(uint32_t upper) {
    ProgressState progress;
    {
        std::lock_guard lock(mutex_);
        progress_.upper = upper;
        progress = progress_;
    }
    ShowProgress(progress);
}

void TerminalView::SetProgressPos(uint32_t pos) {
    ProgressState progress;
    {
        std::lock_guard lock(mutex_);
        progress_.pos = pos;
        progress = progress_;
    }
    ShowProgress(progress);
}

void TerminalView::ShowProgress(const ProgressState& progress) {
    if (progressSink_ != nullptr) {
        progressSink_->Update(progress);
    }
}

void TerminalView::ShowMessage(std::string_view text, MessageBoxStyle /*style*/) {
    // Held to the end so that messages from several threads come out whole and in the order
    // stored. Interrupt() therefore must not call back into this view: the mutex is not recursive.
    std::lock_guard lock(mutex_);
    messages_.emplace_back(text);
    if (progressSink_ != nullptr) {
        progressSink_->Interrupt();
    }
    messageStream_ << ForTerminal(text) << '\n' << std::flush;
}

void TerminalView::ClickReadVersion() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // Copied so that it runs without the mutex; a handler that sets a text or shows a message
        // here would otherwise deadlock.
        handler = onClickReadVersion_;
    }
    if (handler) {
        handler();
    }
}

void TerminalView::SetChecked(ControlId id, bool checked) {
    std::lock_guard lock(mutex_);
    checked_[id] = checked;
}

void TerminalView::OnClickReadVersion(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    onClickReadVersion_ = std::move(handler);
}

void TerminalView::SetProgressSink(ProgressSink* sink) {
    std::lock_guard lock(mutex_);
    progressSink_ = sink;
}

std::string TerminalView::Text(ControlId id) const {
    std::lock_guard lock(mutex_);
    const auto it = texts_.find(id);
    return it == texts_.end() ? std::string() : it->second;
}

bool TerminalView::IsEnabled(ControlId id) const {
    std::lock_guard lock(mutex_);
    const auto it = enabled_.find(id);
    // A control that was never set counts as enabled, whereas IsChecked takes an unknown one as
    // not ticked.
    return it == enabled_.end() || it->second;
}

std::vector<std::string> TerminalView::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

}  // namespace vantel::cli
