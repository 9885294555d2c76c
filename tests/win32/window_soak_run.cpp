// One download through vantel-gui.exe under Wine, for scripts/window-soak.sh --windows: starts
// the program in FOLDER with the package on its command line next to the device behind PORT,
// clicks Download once the window is ready and answers every message box with OK. It prints
//   box: <text>              each box, \r and \n written as escapes, followed by
//   not a download message   for a box that is neither the completion nor a failure text
//   controls: enabled        or: controls: disabled <ids>, once the window should be back
//   hang                     when that did not happen within the deadline
//   exited <status>          when the program ended by itself
//   window did not close     when it outlived the close that ends each run
//   window_soak_run GUI_EXE PORT PACKAGE FOLDER   (Windows paths)
#include <windows.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dialog_template.h"
#include "core/control_id.h"
#include "tests/win32/gui_program.h"
#include "tests/window_soak_box.h"

namespace {

using vantel::ControlId;
using vantel::win32::Program;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = std::chrono::seconds(60);
// The worker re-reads the versions after a success, which enables the buttons for a moment
// before it ends: back means enabled and still so a while later.
constexpr auto kSettle = std::chrono::milliseconds(1500);
constexpr auto kPoll = std::chrono::milliseconds(20);

const std::vector<ControlId> kControls = {ControlId::StartDownload, ControlId::Open,
                                          ControlId::ReadVersion,   ControlId::Close,
                                          ControlId::AutoConnect,   ControlId::RecoveryMode};

std::string DisabledControls(HWND window) {
    std::string ids;
    for (const ControlId id : kControls) {
        if (::IsWindowEnabled(::GetDlgItem(window, static_cast<int>(id))) == 0) {
            ids += " " + std::to_string(static_cast<int>(id));
        }
    }
    return ids;
}

std::wstring Widened(const char* text) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    wide.resize(wide.size() - 1);
    return wide;
}

// A box of the program other than its window, with its text once it has one.
std::optional<std::pair<HWND, std::string>> ShownBox(const Program& program, HWND window) {
    for (HWND box : program.Windows(std::string(vantel::kWindowCaption))) {
        if (box != window) {
            const std::string text = vantel::win32::MessageBoxText(box);
            if (!text.empty()) {
                return std::make_pair(box, text);
            }
        }
    }
    return std::nullopt;
}

// Runs the download; the verdict line.
std::string Drive(const Program& program, HWND window, const std::string& packageName,
                  std::vector<std::string>& boxes) {
    auto deadline = Clock::now() + kDeadline;
    while (!DisabledControls(window).empty() ||
           vantel::win32::TextOf(::GetDlgItem(window, static_cast<int>(ControlId::FileName))) !=
               packageName) {
        if (Clock::now() > deadline) {
            return "not ready";
        }
        std::this_thread::sleep_for(kPoll);
    }
    const HWND button = ::GetDlgItem(window, static_cast<int>(ControlId::StartDownload));
    ::PostMessageA(window, WM_COMMAND,
                   MAKEWPARAM(static_cast<int>(ControlId::StartDownload), BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
    deadline = Clock::now() + kDeadline;
    Clock::time_point enabledSince{};
    while (Clock::now() < deadline) {
        if (const std::optional<DWORD> status = program.WaitForExit(0)) {
            return "exited " + std::to_string(*status);
        }
        if (const auto box = ShownBox(program, window)) {
            boxes.push_back(box->second);
            ::PostMessageA(box->first, WM_COMMAND, IDOK, 0);
            while (::IsWindow(box->first) != 0 && Clock::now() < deadline) {
                std::this_thread::sleep_for(kPoll);
            }
            enabledSince = {};
            continue;
        }
        if (!boxes.empty() && DisabledControls(window).empty()) {
            const auto now = Clock::now();
            if (enabledSince == Clock::time_point{}) {
                enabledSince = now;
            }
            if (now - enabledSince >= kSettle) {
                return "controls: enabled";
            }
        } else {
            enabledSince = {};
        }
        std::this_thread::sleep_for(kPoll);
    }
    return boxes.empty() ? "hang" : "controls: disabled" + DisabledControls(window);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: window_soak_run GUI_EXE PORT PACKAGE FOLDER\n";
        return 2;
    }
    const std::string package = argv[3];
    const std::string packageName = package.substr(package.find_last_of("\\/") + 1);
    const Program program(Widened(argv[1]),
                          L"--port " + Widened(argv[2]) + L" \"" + Widened(argv[3]) + L"\"",
                          Widened(argv[4]));
    if (!program.Started()) {
        std::cout << "not started" << std::endl;
        return 1;
    }
    const HWND window = program.WaitForWindow(std::string(vantel::kWindowCaption));
    if (window == nullptr) {
        std::cout << "no window" << std::endl;
        return 1;
    }
    std::vector<std::string> boxes;
    const std::string verdict = Drive(program, window, packageName, boxes);
    for (const std::string& text : boxes) {
        vantel::testing::PrintSoakBox(std::cout, text);
    }
    std::cout << verdict << std::endl;
    if (verdict != "controls: enabled") {
        return 3;
    }
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    if (!program.WaitForExit()) {
        std::cout << "window did not close" << std::endl;
        return 1;
    }
    return 0;
}
