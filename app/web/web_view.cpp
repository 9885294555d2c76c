#include "app/web/web_view.h"

#include <string>

// The page's side, in web_view_library.js; each runs on the main thread while the caller waits.
extern "C" {
void vantel_view_set_text(int id, const char* text);
void vantel_view_enable(int id, int enabled);
void vantel_view_enable_close(int enabled);
int vantel_view_is_checked(int id);
void vantel_view_set_checked(int id, int checked);
void vantel_view_set_progress(int which, double value);
void vantel_view_show_message(const char* text, int error);
}

namespace vantel {
namespace {

int Id(ControlId id) {
    return static_cast<int>(id);
}

constexpr int kProgressRange = 0;
constexpr int kProgressPos = 1;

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

void WebView::ShowMessage(std::string_view text, MessageBoxStyle style) {
    vantel_view_show_message(std::string(text).c_str(),
                             style == MessageBoxStyle::IconError ? 1 : 0);
}

}  // namespace vantel
