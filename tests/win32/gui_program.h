#pragma once

// vantel-gui.exe run as another process under Wine, and what a test reads of its windows: shared
// by the program's tests and the window soak.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantel::win32 {

inline constexpr auto kProgramDeadline = std::chrono::seconds(60);
inline constexpr DWORD kExitWaitMs = 60'000;

// ASCII text in the wide form.
inline std::wstring Wide(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

// A Linux path in the form Windows names it.
inline std::wstring WindowsPath(std::string_view linuxPath) {
    std::wstring path = L"Z:" + Wide(linuxPath);
    for (wchar_t& c : path) {
        c = c == L'/' ? L'\\' : c;
    }
    return path;
}

// Asked of the window itself: GetWindowText does not ask a window of another process.
inline std::string TextOf(HWND window) {
    char text[512] = {};
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

// The same in the wide form, which holds any name: the tests run in the legacy code page.
inline std::wstring WideTextOf(HWND window) {
    wchar_t text[512] = {};
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

// The text of a message box: its one static with text.
inline std::string MessageBoxText(HWND box) {
    std::string text;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM found) -> BOOL {
            char name[16] = {};
            ::GetClassNameA(child, name, sizeof name);
            const std::string shown = TextOf(child);
            if (std::string(name) == "Static" && !shown.empty()) {
                *reinterpret_cast<std::string*>(found) = shown;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

// A running vantel-gui.exe with no standard handles and no console, as Explorer starts it.
class Program {
  public:
    Program(const std::wstring& program, const std::wstring& arguments,
            const std::filesystem::path& folder) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        std::wstring line = L"\"" + program + L"\" " + arguments;
        started_ = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                                    nullptr, folder.wstring().c_str(), &startup, &process_) != 0;
    }
    ~Program() {
        if (started_) {
            ::TerminateProcess(process_.hProcess, 1);
            ::CloseHandle(process_.hThread);
            ::CloseHandle(process_.hProcess);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return started_; }

    // The program's visible top-level windows with that caption, in the system's order.
    std::vector<HWND> Windows(const std::string& caption) const {
        struct Search {
            DWORD process;
            std::string caption;
            std::vector<HWND> found;
        } search{process_.dwProcessId, caption, {}};
        ::EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                if (owner == s->process && ::IsWindowVisible(window) != 0 &&
                    TextOf(window) == s->caption) {
                    s->found.push_back(window);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // The program's first top-level window with that caption, once it shows; null after the
    // deadline.
    HWND WaitForWindow(const std::string& caption) const {
        const auto deadline = std::chrono::steady_clock::now() + kProgramDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::vector<HWND> found = Windows(caption);
            if (!found.empty()) {
                return found.front();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return nullptr;
    }

    // The exit status; nothing when the program has not ended by the deadline.
    std::optional<DWORD> WaitForExit(DWORD waitMs = kExitWaitMs) const {
        if (::WaitForSingleObject(process_.hProcess, waitMs) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD status = 0;
        ::GetExitCodeProcess(process_.hProcess, &status);
        return status;
    }

  private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

}  // namespace vantel::win32
