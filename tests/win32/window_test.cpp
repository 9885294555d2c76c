// The native window under Wine on a virtual display: template 102 as the program's resources
// hold it, the keys and the Close item, and workers waiting in window calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "app/qt/dialog_template.h"
#include "app/win32/quillon_dialog.h"

namespace vantel::win32 {
namespace {

// Long enough for posted messages to be handled by an idle window.
constexpr auto kSettleTime = std::chrono::milliseconds(300);
constexpr auto kReleaseDeadline = std::chrono::seconds(5);

std::string WindowText(HWND window) {
    char text[256] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

std::string ExpectedClass(qt::ControlKind kind) {
    switch (kind) {
        case qt::ControlKind::Edit:
            return "Edit";
        case qt::ControlKind::ProgressBar:
            return "msctls_progress32";
        case qt::ControlKind::Static:
            return "Static";
        default:
            return "Button";
    }
}

bool IsTabStop(ControlId id) {
    for (ControlId stop : qt::kTabOrder) {
        if (stop == id) {
            return true;
        }
    }
    return false;
}

TEST(Win32Window, ShowsEveryControlOfTheTemplateWithItsTextKindAndFont) {
    QuillonDialog window;
    bool checked = false;
    window.RunModal([&] {
        const HWND dialog = window.Window();
        EXPECT_EQ(WindowText(dialog), qt::kWindowCaption);
        const auto dialogFont = ::SendMessageA(dialog, WM_GETFONT, 0, 0);
        for (const qt::ControlTemplate& c : qt::kControls) {
            SCOPED_TRACE(static_cast<int>(c.id));
            const HWND control = ::GetDlgItem(dialog, static_cast<int>(c.id));
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(WindowText(control), c.text);
            EXPECT_EQ(ClassOf(control), ExpectedClass(c.kind));
            const auto style = ::GetWindowLongPtrA(control, GWL_STYLE);
            EXPECT_EQ((style & WS_TABSTOP) != 0, IsTabStop(c.id));
            const auto font = ::SendMessageA(control, WM_GETFONT, 0, 0);
            EXPECT_EQ(font == dialogFont, c.font == qt::FontRole::Dialog);
        }
        // A fixed size with a minimise box.
        const auto style = ::GetWindowLongPtrA(dialog, GWL_STYLE);
        EXPECT_NE(style & WS_MINIMIZEBOX, 0);
        EXPECT_EQ(style & WS_THICKFRAME, 0);
        EXPECT_NE(::SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0), 0);
        checked = true;
        ::PostMessageA(dialog, WM_CLOSE, 0, 0);
    });
    EXPECT_TRUE(checked);
}

TEST(Win32Window, EnterEscapeAndAGreyedCloseLeaveTheWindowOpen) {
    QuillonDialog window;
    std::atomic<int> clicks{0};
    window.SetHandlers({.readVersion = [&] { ++clicks; }, .startDownload = [&] { ++clicks; }});
    std::thread user;
    bool openAfterKeys = false;
    bool greyed = false;
    bool openAfterClose = false;
    window.RunModal([&] {
        const HWND dialog = window.Window();
        ::SetFocus(::GetDlgItem(dialog, static_cast<int>(ControlId::ReadVersion)));
        user = std::thread([&, dialog] {
            const HWND focused = ::GetDlgItem(dialog, static_cast<int>(ControlId::ReadVersion));
            for (const WPARAM key : {WPARAM{VK_RETURN}, WPARAM{VK_ESCAPE}}) {
                ::PostMessageA(focused, WM_KEYDOWN, key, 0);
                ::PostMessageA(focused, WM_KEYUP, key, 0);
            }
            std::this_thread::sleep_for(kSettleTime);
            openAfterKeys = ::IsWindowVisible(dialog) != 0;
            window.EnableCloseMenuItem(false);
            greyed = (::GetMenuState(::GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND) &
                      MF_GRAYED) != 0;
            ::PostMessageA(dialog, WM_CLOSE, 0, 0);
            std::this_thread::sleep_for(kSettleTime);
            openAfterClose = ::IsWindowVisible(dialog) != 0;
            window.EnableCloseMenuItem(true);
            ::PostMessageA(dialog, WM_CLOSE, 0, 0);
        });
    });
    user.join();
    EXPECT_TRUE(openAfterKeys);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(greyed);
    EXPECT_TRUE(openAfterClose);
}

TEST(Win32Window, AWorkerWaitingInAWindowCallIsReleasedWhenTheWindowCloses) {
    QuillonDialog window;
    std::atomic<bool> calling{false};
    std::promise<void> returned;
    std::thread worker;
    window.RunModal([&] {
        worker = std::thread([&] {
            // The window has ended its loop by now: nobody runs the call.
            while (window.Window() != nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            calling = true;
            window.SetText(ControlId::ConnectionStatus, "Searching....");
            returned.set_value();
        });
        ::PostMessageA(window.Window(), WM_CLOSE, 0, 0);
    });
    auto done = returned.get_future();
    while (!calling) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(done.wait_for(kSettleTime), std::future_status::timeout);
    window.BeginClosing();
    EXPECT_EQ(done.wait_for(kReleaseDeadline), std::future_status::ready);
    worker.join();
}

}  // namespace
}  // namespace vantel::win32
