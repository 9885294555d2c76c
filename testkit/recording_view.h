/*
 * Acts as the main window in tests by turning the calls made on it into data. A recorded call is
 * built as a Call, passed to the test's hook through Arrive, and then, under the mutex, both
 * applied to the remembered window state and appended to the call list. Tests read that state and
 * that list through getters that return copies. Neither the hook nor the click handler runs under
 * the mutex, so both may call back into the view.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/main_window_view.h"

namespace vantel::testing {

// A window that keeps every call in order, so a test asserts what the user would have seen.
// Safe to call from any thread.
class RecordingView : public MainWindowView {
  public:
    enum class Kind {
        Text,
        Int,
        Enable,
        CloseMenuItem,
        ProgressRange,
        ProgressPos,
        Message,
        Click
    };

    // The defaulted comparison covers the fields a kind does not use too, so an expected Call must
    // leave those at their defaults, such as CurrentImageLabel as the id of a message.
    struct Call {
        Kind kind;
        ControlId id = ControlId::CurrentImageLabel;
        std::string text;    // Text, Message
        // Signed and 64 bits wide, so it holds a negative int from SetInt as well as the full
        // uint32_t range of the progress calls.
        int64_t number = 0;  // Int, Enable (0/1), CloseMenuItem (0/1), ProgressRange, ProgressPos
        MessageBoxStyle style = MessageBoxStyle::Ok;
        bool operator==(const Call&) const = default;
    };

    void SetText(ControlId id, std::string_view text) override {
        const Call call{Kind::Text, id, std::string(text)};
        // Must come before the lock, because Arrive takes the same non-recursive mutex. When two
        // threads call at once, the list follows the order of the second locking, which can differ
        // from the order in which the hook ran.
        Arrive(call);
        std::lock_guard lock(mutex_);
        texts_[id] = std::string(text);
        calls_.push_back(call);
    }
    void SetInt(ControlId id, int value) override {
        const Call call{Kind::Int, id, {}, value};
        Arrive(call);
        std::lock_guard lock(mutex_);
        // Shares the map with SetText, so Text returns whichever was set last: after SetInt with
        // 42 it gives "42".
        texts_[id] = std::to_string(value);
        calls_.push_back(call);
    }
    void Enable(ControlId id, bool enabled) override {
        const Call call{Kind::Enable, id, {}, enabled ? 1 : 0};
        Arrive(call);
        std::lock_guard lock(mutex_);
        enabled_[id] = enabled;
        calls_.push_back(call);
    }
    void EnableCloseMenuItem(bool enabled) override {
        const Call call{Kind::CloseMenuItem, ControlId::CurrentImageLabel, {}, enabled ? 1 : 0};
        Arrive(call);
        std::lock_guard lock(mutex_);
        closeMenuItemEnabled_ = enabled;
        calls_.push_back(call);
    }
    bool IsChecked(ControlId id) override {
        std::lock_guard lock(mutex_);
        const auto it = checked_.find(id);
        // A box that was never set reads as not ticked.
        return it != checked_.end() && it->second;
    }
    void SetProgressRange(uint32_t upper) override {
        const Call call{Kind::ProgressRange, ControlId::Progress, {}, upper};
        Arrive(call);
        std::lock_guard lock(mutex_);
        progressUpper_ = upper;
        calls_.push_back(call);
    }
    void SetProgressPos(uint32_t pos) override {
        const Call call{Kind::ProgressPos, ControlId::Progress, {}, pos};
        Arrive(call);
        std::lock_guard lock(mutex_);
        progressPos_ = pos;
        calls_.push_back(call);
    }
    void ShowMessage(std::string_view text, MessageBoxStyle style) override {
        const Call call{Kind::Message, ControlId::CurrentImageLabel, std::string(text), 0, style};
        Arrive(call);
        std::lock_guard lock(mutex_);
        messages_.emplace_back(text);
        calls_.push_back(call);
    }
    void ClickReadVersion() override {
        const Call call{Kind::Click, ControlId::ReadVersion, {}};
        Arrive(call);
        // Copied under the lock and run after it, so that the handler can take the mutex through
        // its own calls on the view. The click is recorded first and so stands ahead of the calls
        // its handler makes.
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
            handler = onClickReadVersion_;
        }
        if (handler) {
            handler();
        }
    }

    // Only prepares what IsChecked reports: it adds no Call and does not run the hook.
    void SetChecked(ControlId id, bool checked) override {
        std::lock_guard lock(mutex_);
        checked_[id] = checked;
    }
    // Test controls.
    void OnClickReadVersion(std::function<void()> handler) {
        std::lock_guard lock(mutex_);
        onClickReadVersion_ = std::move(handler);
    }
    // Runs on the calling thread as each call arrives, before it is recorded: a test notes who
    // made it, or holds it there as a window busy with other work would.
    void BeforeEachCall(std::function<void(const Call&)> hook) {
        std::lock_guard lock(mutex_);
        beforeEachCall_ = std::move(hook);
    }
    // Texts, enabled states, ticks, progress and the hooks stay, so a test can clear after its
    // set-up and still ask what the window shows.
    void Clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
        messages_.clear();
    }

    // What the window shows now.
    std::string Text(ControlId id) const {
        std::lock_guard lock(mutex_);
        const auto it = texts_.find(id);
        return it == texts_.end() ? std::string() : it->second;
    }
    // Tells a control that was never given a text from one given an empty text; Text returns an
    // empty string for both.
    bool HasText(ControlId id) const {
        std::lock_guard lock(mutex_);
        return texts_.count(id) != 0;
    }
    // Controls start enabled, as in the dialog template.
    bool IsEnabled(ControlId id) const {
        std::lock_guard lock(mutex_);
        const auto it = enabled_.find(id);
        return it == enabled_.end() || it->second;
    }
    bool CloseMenuItemEnabled() const {
        std::lock_guard lock(mutex_);
        return closeMenuItemEnabled_;
    }
    uint32_t ProgressUpper() const {
        std::lock_guard lock(mutex_);
        return progressUpper_;
    }
    uint32_t ProgressPos() const {
        std::lock_guard lock(mutex_);
        return progressPos_;
    }
    std::vector<std::string> Messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    // Works on a copy of the hook, so a hook that blocks holds up only its own caller while other
    // threads go on using the view, and a hook may replace itself while it runs.
    void Arrive(const Call& call) {
        std::function<void(const Call&)> hook;
        {
            std::lock_guard lock(mutex_);
            hook = beforeEachCall_;
        }
        if (hook) {
            hook(call);
        }
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<ControlId, std::string> texts_;
    std::map<ControlId, bool> enabled_;
    std::map<ControlId, bool> checked_;
    std::vector<std::string> messages_;
    bool closeMenuItemEnabled_ = true;
    uint32_t progressUpper_ = 100;
    // Stored as given, without limiting it to the range.
    uint32_t progressPos_ = 0;
    std::function<void()> onClickReadVersion_;
    std::function<void(const Call&)> beforeEachCall_;
};

}  // namespace vantel::testing
