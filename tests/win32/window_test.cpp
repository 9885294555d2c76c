// The native window under Wine on a virtual display: template 102 as the program's resources
// hold it, the keys in the window and in the boxes it opens, the Close item, and workers waiting
// in window calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dialog_template.h"
#include "app/quillon_dlg.h"
#include "app/win32/quillon_dialog.h"
#include "testkit/temp_dir.h"

namespace vantel::win32 {
namespace {

// Long enough for posted messages to be handled by an idle window; a slow machine makes the
// checks that use it pass, never fail.
constexpr auto kSettleTime = std::chrono::milliseconds(300);
constexpr auto kReleaseDeadline = std::chrono::seconds(30);
// Rounding of the dialog units and of the halves.
constexpr LONG kCentringSlack = 4;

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

std::string ExpectedClass(ControlKind kind) {
    switch (kind) {
        case ControlKind::Edit:
            return "Edit";
        case ControlKind::ProgressBar:
            return "msctls_progress32";
        case ControlKind::Static:
            return "Static";
        default:
            return "Button";
    }
}

// A machine without serial ports: every version read and download fails at once.
class NoPorts final : public platform::SerialSystem {
  public:
    std::unique_ptr<platform::SerialHandle> Open(const std::string&,
                                                 platform::OpenError*) override {
        return nullptr;
    }
    std::vector<std::string> ListPorts() override { return {}; }
};

// The buttons that a download disables, and the Close item.
struct Enabling {
    bool buttons = false;  // every one of them enabled
    bool anyButton = false;
    bool closeItem = false;
};

Enabling EnablingOf(HWND dialog) {
    Enabling state{true, false, false};
    for (ControlId id :
         {ControlId::StartDownload, ControlId::Open, ControlId::ReadVersion, ControlId::Close}) {
        const bool enabled = ::IsWindowEnabled(::GetDlgItem(dialog, static_cast<int>(id))) != 0;
        state.buttons = state.buttons && enabled;
        state.anyButton = state.anyButton || enabled;
    }
    state.closeItem =
        (::GetMenuState(::GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) == 0;
    return state;
}

// A message box or the Open dialog that the window shows, once it is up; null after the deadline.
HWND WaitForOwnedDialog(HWND dialog) {
    const auto deadline = std::chrono::steady_clock::now() + kReleaseDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        HWND box = nullptr;
        ::EnumThreadWindows(
            ::GetWindowThreadProcessId(dialog, nullptr),
            [](HWND candidate, LPARAM found) -> BOOL {
                char name[16] = {};
                ::GetClassNameA(candidate, name, sizeof name);
                if (std::string(name) == "#32770" && ::GetWindow(candidate, GW_OWNER) != nullptr) {
                    *reinterpret_cast<HWND*>(found) = candidate;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&box));
        if (box != nullptr) {
            return box;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// The text of a message box: its one static with text (Windows and Wine number it differently).
std::string MessageBoxText(HWND box) {
    std::string text;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM found) -> BOOL {
            if (ClassOf(child) == "Static" && !WindowText(child).empty()) {
                *reinterpret_cast<std::string*>(found) = WindowText(child);
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

// Whether a child of the window shows exactly this text (an edit field or a combo box's field).
bool ChildShows(HWND window, const std::string& text) {
    struct Search {
        std::string text;
        bool found = false;
    } search{text};
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM found) -> BOOL {
            auto* s = reinterpret_cast<Search*>(found);
            s->found = WindowText(child) == s->text;
            return s->found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A key pressed in a window of this process, as the keyboard would deliver it to its thread.
void PressKey(HWND window, WPARAM key) {
    ::PostMessageA(window, WM_KEYDOWN, key, 0);
    ::PostMessageA(window, WM_KEYUP, key, 0);
}

bool WaitUntilGone(HWND window) {
    const auto deadline = std::chrono::steady_clock::now() + kReleaseDeadline;
    while (::IsWindow(window) != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::IsWindow(window) == 0;
}

bool IsTabStop(ControlId id) {
    for (ControlId stop : kTabOrder) {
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
        EXPECT_EQ(WindowText(dialog), kWindowCaption);
        const auto dialogFont = ::SendMessageA(dialog, WM_GETFONT, 0, 0);
        for (const ControlTemplate& c : kControls) {
            SCOPED_TRACE(static_cast<int>(c.id));
            const HWND control = ::GetDlgItem(dialog, static_cast<int>(c.id));
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(WindowText(control), c.text);
            EXPECT_EQ(ClassOf(control), ExpectedClass(c.kind));
            const auto style = ::GetWindowLongPtrA(control, GWL_STYLE);
            EXPECT_EQ((style & WS_TABSTOP) != 0, IsTabStop(c.id));
            const auto font = ::SendMessageA(control, WM_GETFONT, 0, 0);
            EXPECT_EQ(font == dialogFont, c.font == FontRole::Dialog);
        }
        // A fixed size with a minimise box.
        const auto style = ::GetWindowLongPtrA(dialog, GWL_STYLE);
        EXPECT_NE(style & WS_MINIMIZEBOX, 0);
        EXPECT_EQ(style & WS_THICKFRAME, 0);
        EXPECT_NE(::SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0), 0);
        // Centred on its screen, as a modal dialog of the framework opens.
        RECT frame{};
        ::GetWindowRect(dialog, &frame);
        MONITORINFO screen{};
        screen.cbSize = sizeof screen;
        ::GetMonitorInfoA(::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &screen);
        EXPECT_NEAR(frame.left + frame.right, screen.rcWork.left + screen.rcWork.right,
                    2 * kCentringSlack);
        EXPECT_NEAR(frame.top + frame.bottom, screen.rcWork.top + screen.rcWork.bottom,
                    2 * kCentringSlack);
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
        user = std::thread([&, dialog] {
            // Focused through the dialog manager, a push button becomes the one Enter clicks.
            const HWND focused = ::GetDlgItem(dialog, static_cast<int>(ControlId::ReadVersion));
            ::PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focused), TRUE);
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

TEST(Win32Window, EnterAndEscapeAnswerTheMessageBoxAndTheOpenDialogButNotTheWindow) {
    QuillonDialog window;
    std::atomic<int> opened{0};
    window.SetHandlers({.open = [&](const std::string&) { ++opened; }});
    std::thread user;
    std::thread worker;
    std::promise<void> answered;
    bool boxAnswered = false;
    bool patternShown = false;
    bool chooserCancelled = false;
    bool openAfterKeys = false;
    window.RunModal([&] {
        const HWND dialog = window.Window();
        user = std::thread([&, dialog] {
            // A download's result: the worker waits in the box until Return answers it.
            worker = std::thread([&] {
                window.ShowMessage("Download completed!", MessageBoxStyle::Ok);
                answered.set_value();
            });
            const HWND box = WaitForOwnedDialog(dialog);
            if (box != nullptr) {
                PressKey(box, VK_RETURN);
                boxAnswered =
                    answered.get_future().wait_for(kReleaseDeadline) == std::future_status::ready;
                if (!boxAnswered) {
                    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
                }
            }
            const HWND open = ::GetDlgItem(dialog, static_cast<int>(ControlId::Open));
            ::PostMessageA(dialog, WM_COMMAND,
                           MAKEWPARAM(static_cast<int>(ControlId::Open), BN_CLICKED),
                           reinterpret_cast<LPARAM>(open));
            const HWND chooser = boxAnswered ? WaitForOwnedDialog(dialog) : nullptr;
            if (chooser != nullptr) {
                const auto shown = std::chrono::steady_clock::now();
                while (!patternShown &&
                       std::chrono::steady_clock::now() - shown < kReleaseDeadline) {
                    patternShown = ChildShows(chooser, "*.bin");
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                PressKey(chooser, VK_ESCAPE);
                chooserCancelled = WaitUntilGone(chooser);
                if (!chooserCancelled) {
                    ::PostMessageA(chooser, WM_COMMAND, IDCANCEL, 0);
                }
            }
            std::this_thread::sleep_for(kSettleTime);
            openAfterKeys = ::IsWindowVisible(dialog) != 0;
            ::PostMessageA(dialog, WM_CLOSE, 0, 0);
        });
    });
    user.join();
    if (worker.joinable()) {
        window.BeginClosing();
        worker.join();
    }
    EXPECT_TRUE(boxAnswered);
    EXPECT_TRUE(patternShown);  // the file name box starts with the pattern
    EXPECT_TRUE(chooserCancelled);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(openAfterKeys);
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

TEST(Win32Window, ADownloadDisablesTheButtonsAndCloseUntilItsWorkerEnds) {
    NoPorts serial;
    QuillonDialog window;
    std::optional<Enabling> before;
    std::optional<Enabling> during;
    std::optional<Enabling> after;
    std::string message;
    std::thread user;
    // A file that opens: the worker gets past its first check and shows its result before it
    // enables the window again.
    testing::TempDir dir;
    {
        CQuillonDlg dlg(window, serial);
        dlg.m_filePath = dir.Write("k4.bin", std::vector<uint8_t>(64, 0));
        window.SetHandlers({.startDownload = [&dlg] { dlg.OnStartDownloadClicked(); }});
        window.RunModal([&] {
            const HWND dialog = window.Window();
            user = std::thread([&, dialog] {
                before = EnablingOf(dialog);
                const HWND start = ::GetDlgItem(dialog, static_cast<int>(ControlId::StartDownload));
                ::PostMessageA(dialog, WM_COMMAND,
                               MAKEWPARAM(static_cast<int>(ControlId::StartDownload), BN_CLICKED),
                               reinterpret_cast<LPARAM>(start));
                // The worker waits in its result's message box until it is closed.
                const HWND box = WaitForOwnedDialog(dialog);
                if (box != nullptr) {
                    during = EnablingOf(dialog);
                    // The box gets its text as it initialises, just after it appears.
                    const auto shown = std::chrono::steady_clock::now();
                    while (message.empty() &&
                           std::chrono::steady_clock::now() - shown < kReleaseDeadline) {
                        message = MessageBoxText(box);
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
                }
                const auto deadline = std::chrono::steady_clock::now() + kReleaseDeadline;
                const auto enabled = [dialog] {
                    const Enabling state = EnablingOf(dialog);
                    return state.buttons && state.closeItem;
                };
                while (!enabled() && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                after = EnablingOf(dialog);
                ::PostMessageA(dialog, WM_CLOSE, 0, 0);
            });
        });
        user.join();
        window.BeginClosing();
    }
    ASSERT_TRUE(before && during && after);
    EXPECT_TRUE(before->buttons && before->closeItem);
    EXPECT_FALSE(during->anyButton);
    EXPECT_FALSE(during->closeItem);
    EXPECT_FALSE(message.empty());  // the worker's result, shown before the window is enabled
    EXPECT_TRUE(after->buttons && after->closeItem);
}

}  // namespace
}  // namespace vantel::win32
