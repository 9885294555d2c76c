#pragma once

#include <functional>
#include <string>

namespace vantel {

class CQuillonDlg;

// What the window's controls do; the hub's handlers, the same for every window.
struct WindowHandlers {
    std::function<void()> readVersion = {};
    std::function<void()> startDownload = {};
    std::function<void(const std::string&)> open = {};  // the chosen file's path
    std::function<void()> autoConnect = {};
    std::function<void()> close = {};
};

// The handlers of the hub's clicks; the hub must outlive the window's use of them.
WindowHandlers HandlersOf(CQuillonDlg& dlg);

}  // namespace vantel
