#include "app/web/web_view.h"

#include <emscripten/emscripten.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

// The page's side, in web_view_library.js; each runs on the main thread while the caller waits.
extern "C" {
void vantel_view_set_text(int id, const char* text);
void vantel_view_enable(int id, int enabled);
void vantel_view_enable_close(int enabled);
int vantel_view_is_checked(int id);
void vantel_view_set_checked(int id, int checked);
void vantel_view_set_progress(int which, double value);
// Shows the box and returns at once; the page calls vantel_web_message_closed(box) on its OK.
void vantel_view_show_message(const char* text, int error, int box);
}

namespace vantel {
namespace {

int Id(ControlId id) {
    return static_cast<int>(id);
}

constexpr int kProgressRange = 0;
constexpr int kProgressPos = 1;

// The boxes on the page that wait for their OK. It outlives every view: the page may close a box
// after the session that showed it has ended.
class OpenBoxes {
  public:
    static OpenBoxes& Get() {
        static OpenBoxes boxes;
        return boxes;
    }

    // A new box's number, or 0 once the session has ended.
    int Open() {
        std::lock_guard lock(mutex_);
        if (ended_) {
            return 0;
        }
        open_.insert(next_);
        return next_++;
    }

    void WaitForOk(int box) {
        std::unique_lock lock(mutex_);
        closed_.wait(lock, [&] { return ended_ || !open_.contains(box); });
    }

    // On the page's main thread, which holds the lock only for a moment.
    void Closed(int box) {
        {
            std::lock_guard lock(mutex_);
            open_.erase(box);
        }
        closed_.notify_all();
    }

    void End() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            open_.clear();
        }
        closed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable closed_;
    std::set<int> open_;
    int next_ = 1;
    bool ended_ = false;
};

}  // namespace

void WebView::SetText(ControlId id, std::string_view text) {
    vantel_view_set_text(Id(id), std::string(text).c_str());
}

void WebView::SetInt(ControlId id, int value) {
    SetText(id, std::to_string(value));
}

void WebView::Enable(ControlId id, bool enabled) {
    vantel_view_enable(Id(id), enabled ? 1 : 0);
}

void WebView::EnableCloseMenuItem(bool enabled) {
    vantel_view_enable_close(enabled ? 1 : 0);
}

bool WebView::IsChecked(ControlId id) {
    return vantel_view_is_checked(Id(id)) != 0;
}

void WebView::SetChecked(ControlId id, bool checked) {
    vantel_view_set_checked(Id(id), checked ? 1 : 0);
}

void WebView::SetProgressRange(uint32_t upper) {
    vantel_view_set_progress(kProgressRange, upper);
}

void WebView::SetProgressPos(uint32_t pos) {
    vantel_view_set_progress(kProgressPos, pos);
}

// The page's call returns as soon as the box is on screen, so the wait for its OK is here.
void WebView::ShowMessage(std::string_view text, MessageBoxStyle style) {
    OpenBoxes& boxes = OpenBoxes::Get();
    const int box = boxes.Open();
    if (box == 0) {
        return;
    }
    vantel_view_show_message(std::string(text).c_str(), style == MessageBoxStyle::IconError ? 1 : 0,
                             box);
    boxes.WaitForOk(box);
}

void WebView::Close() {
    OpenBoxes::Get().End();
}

}  // namespace vantel

// The person closed the box; from the page's main thread.
extern "C" EMSCRIPTEN_KEEPALIVE void vantel_web_message_closed(int box) {
    vantel::OpenBoxes::Get().Closed(box);
}
