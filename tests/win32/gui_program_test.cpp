// vantel-gui.exe under Wine on a virtual display, started as Windows starts it: with a package
// named on its command line (a file dropped onto it), and without a console for what it has to
// say before its window opens.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/qt/dialog_template.h"
#include "app/settings.h"
#include "core/control_id.h"
#include "firmware/package_builder.h"
#include "testkit/temp_dir.h"

namespace vantel::win32 {
namespace {

constexpr auto kDeadline = std::chrono::seconds(60);
constexpr DWORD kExitWaitMs = 60'000;

// The program of this build, in the form Windows names it.
std::string GuiProgram() {
    std::string path = "Z:" VANTEL_GUI_EXE;
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

// Asked of the window itself: GetWindowText does not ask a window of another process.
std::string TextOf(HWND window) {
    char text[512] = {};
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

// A running vantel-gui.exe with no standard handles and no console, as Explorer starts it.
class Program {
  public:
    Program(const std::string& arguments, const std::string& folder) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        std::string line = "\"" + GuiProgram() + "\" " + arguments;
        started_ = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                                    nullptr, folder.c_str(), &startup, &process_) != 0;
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

    // The program's first top-level dialog with that caption, once it shows; null after the
    // deadline.
    HWND WaitForWindow(const std::string& caption) const {
        struct Search {
            DWORD process;
            std::string caption;
            HWND found;
        } search{process_.dwProcessId, caption, nullptr};
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (search.found == nullptr && std::chrono::steady_clock::now() < deadline) {
            ::EnumWindows(
                [](HWND window, LPARAM param) -> BOOL {
                    auto* s = reinterpret_cast<Search*>(param);
                    DWORD owner = 0;
                    ::GetWindowThreadProcessId(window, &owner);
                    if (owner == s->process && ::IsWindowVisible(window) != 0 &&
                        TextOf(window) == s->caption) {
                        s->found = window;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return search.found;
    }

    // The exit status; nothing when the program has not ended by the deadline.
    std::optional<DWORD> WaitForExit() const {
        if (::WaitForSingleObject(process_.hProcess, kExitWaitMs) != WAIT_OBJECT_0) {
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

// The text of a message box: its one static with text.
std::string MessageBoxText(HWND box) {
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

// Polls a control of the window until it shows the text; what it showed last.
std::string WaitForText(HWND window, ControlId id, const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    std::string shown;
    while (std::chrono::steady_clock::now() < deadline) {
        shown = TextOf(::GetDlgItem(window, static_cast<int>(id)));
        if (shown == expected) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return shown;
}

std::string Stored(const std::string& iniPath, std::string_view section, std::string_view key) {
    char value[MAX_PATH] = {};
    ::GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(), "", value,
                               sizeof value, iniPath.c_str());
    return value;
}

std::vector<uint8_t> K4Package() {
    PackageContents contents;
    contents.ui = ImagePart{std::vector<uint8_t>(100, 0x11), 7};
    return BuildPackage(contents);
}

TEST(Win32Program, OpensAPackageNamedOnItsCommandLineAndRemembersItsFullPath) {
    testing::TempDir dir;
    const std::string package = dir.Write("k4.bin", K4Package());
    // The named port does not exist: the version read fails at once, without a device.
    Program program("--port COM99 k4.bin", dir.Path().string());
    ASSERT_TRUE(program.Started());
    const HWND window = program.WaitForWindow(std::string(qt::kWindowCaption));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WaitForText(window, ControlId::FileName, "k4.bin"), "k4.bin");
    EXPECT_EQ(WaitForText(window, ControlId::FileModel, "K4"), "K4");
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
    const std::string ini = (dir.Path() / std::string(kSettingsFileName)).string();
    EXPECT_EQ(Stored(ini, kLatestFileSection, kFilePathKey), package);
    EXPECT_EQ(Stored(ini, kLatestFileSection, kFileNameKey), "k4.bin");
}

// Without a console, what the program says before its window opens comes in a message box.
struct SayCase {
    const char* name;
    const char* arguments;
    const char* traceFile;  // VANTEL_TRACE, or null
    const char* says;       // a part of the box's text
    bool windowOpens;
    DWORD exitStatus;
};

class Win32ProgramWithoutConsole : public ::testing::TestWithParam<SayCase> {};

TEST_P(Win32ProgramWithoutConsole, SaysItInAMessageBox) {
    const SayCase& c = GetParam();
    testing::TempDir dir;
    const std::string trace =
        c.traceFile != nullptr ? (dir.Path() / c.traceFile).string() : std::string();
    ::SetEnvironmentVariableA("VANTEL_TRACE", c.traceFile != nullptr ? trace.c_str() : nullptr);
    Program program(c.arguments, dir.Path().string());
    ::SetEnvironmentVariableA("VANTEL_TRACE", nullptr);
    ASSERT_TRUE(program.Started());
    const HWND box = program.WaitForWindow("vantel-gui");
    ASSERT_NE(box, nullptr);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (text.find(c.says) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        text = MessageBoxText(box);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    if (c.windowOpens) {
        const HWND window = program.WaitForWindow(std::string(qt::kWindowCaption));
        ASSERT_NE(window, nullptr);
        ::PostMessageA(window, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(c.exitStatus));
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32ProgramWithoutConsole,
                         ::testing::Values(SayCase{"WrongOption", "--no-such-option", nullptr,
                                                   "--no-such-option", false, 2},
                                           SayCase{"TwoPackages", "a.bin b.bin", nullptr, "b.bin",
                                                   false, 2},
                                           SayCase{"Help", "--help", nullptr, "--port", false, 0},
                                           SayCase{"TraceCannotBeWritten", "--port COM99",
                                                   "missing\\trace.txt", "trace.txt", true, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vantel::win32
