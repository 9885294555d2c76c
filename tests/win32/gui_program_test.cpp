// vantel-gui.exe under Wine on a virtual display, started as Windows starts it: with a package
// named on its command line (a file dropped onto it), and without a console for what it has to
// say before its window opens.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/dialog_template.h"
#include "app/settings.h"
#include "core/control_id.h"
#include "firmware/package_builder.h"
#include "testkit/temp_dir.h"
#include "tests/win32/gui_program.h"

namespace vantel::win32 {
namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

// The program of this build, in the form Windows names it.
std::wstring GuiProgram() {
    return WindowsPath(VANTEL_GUI_EXE);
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
    Program program(GuiProgram(), L"--port COM99 k4.bin", dir.Path());
    ASSERT_TRUE(program.Started());
    const HWND window = program.WaitForWindow(std::string(kWindowCaption));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WaitForText(window, ControlId::FileName, "k4.bin"), "k4.bin");
    EXPECT_EQ(WaitForText(window, ControlId::FileModel, "K4"), "K4");
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
    const std::string ini = (dir.Path() / std::string(kSettingsFileName)).string();
    EXPECT_EQ(Stored(ini, kLatestFileSection, kFilePathKey), package);
    EXPECT_EQ(Stored(ini, kLatestFileSection, kFileNameKey), "k4.bin");
}

// Polls a control until it shows the text in the wide form; what it showed last.
std::wstring WaitForWideText(HWND window, ControlId id, const std::wstring& expected) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    std::wstring shown;
    while (std::chrono::steady_clock::now() < deadline) {
        shown = WideTextOf(::GetDlgItem(window, static_cast<int>(id)));
        if (shown == expected) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return shown;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts the program in the folder, checks the file group shows the package, and closes it.
void ExpectShown(const std::wstring& arguments, const std::filesystem::path& folder,
                 const std::wstring& fileName) {
    Program program(GuiProgram(), arguments, folder);
    ASSERT_TRUE(program.Started());
    const HWND window = program.WaitForWindow(std::string(kWindowCaption));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WaitForWideText(window, ControlId::FileName, fileName), fileName);
    EXPECT_EQ(WaitForText(window, ControlId::FileModel, "K4"), "K4");
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
}

// Names outside the system's code page: Cyrillic and CJK letters on a Western system.
TEST(Win32Program, OpensAndRemembersAPackageWhoseNameIsOutsideTheCodePage) {
    testing::TempDir dir;
    const std::filesystem::path folder = dir.Path() / L"\u041f\u0430\u043a\u0435\u0442 \u5305";
    std::filesystem::create_directory(folder);
    const std::wstring name = L"\u041a4 \u5305.bin";
    const std::vector<uint8_t> package = K4Package();
    WriteFile(folder / name,
              std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));

    ExpectShown(L"--port COM99 \"" + name + L"\"", folder, name);
    // The settings file holds the path in UTF-8, and the next start opens it again.
    const std::string utf8Name =
        "\xD0\x9A"
        "4 \xE5\x8C\x85.bin";
    EXPECT_NE(FileText(folder / std::string(kSettingsFileName)).find(utf8Name), std::string::npos);
    ExpectShown(L"--port COM99", folder, name);
}

// A settings file of a build that wrote the legacy code page still names its package.
TEST(Win32Program, ReadsARememberedPathInTheLegacyCodePage) {
    testing::TempDir dir;
    const std::filesystem::path folder = dir.Path() / L"Jos\u00e9";
    std::filesystem::create_directory(folder);
    const std::vector<uint8_t> package = K4Package();
    WriteFile(folder / L"k4.bin",
              std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
    // The test's temporary folder has an ASCII name; the legacy code page here is 1252.
    const std::string legacyPath = dir.Path().string() + "\\Jos\xE9\\k4.bin";
    WriteFile(dir.Path() / std::string(kSettingsFileName),
              "[latest_file]\r\nFILE_PATH=" + legacyPath + "\r\nFILE_NAME=k4.bin\r\n");

    ExpectShown(L"--port COM99", dir.Path(), L"k4.bin");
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

void PrintTo(const SayCase& c, std::ostream* out) {
    *out << c.name;
}

class Win32ProgramWithoutConsole : public ::testing::TestWithParam<SayCase> {};

TEST_P(Win32ProgramWithoutConsole, SaysItInAMessageBox) {
    const SayCase& c = GetParam();
    testing::TempDir dir;
    const std::string trace =
        c.traceFile != nullptr ? (dir.Path() / c.traceFile).string() : std::string();
    ::SetEnvironmentVariableA("VANTEL_TRACE", c.traceFile != nullptr ? trace.c_str() : nullptr);
    Program program(GuiProgram(), Wide(c.arguments), dir.Path());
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
        const HWND window = program.WaitForWindow(std::string(kWindowCaption));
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
