#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/quillon_dlg.h"
#include "app/settings.h"
#include "platform/profile.h"
#include "testkit/recording_view.h"
#include "testkit/scripted_serial.h"
#include "testkit/temp_dir.h"
#include "testkit/virtual_clock.h"
#include "tests/protocol/query_device.h"

namespace vantel::testing {

// Virtual time that lets a little real time pass at every sleep, so a monitor thread on virtual
// time cycles at a bounded pace instead of spinning while a test watches it.
class PacedClock final : public platform::Clock {
  public:
    explicit PacedClock(VirtualClock& time) : time_(time) {}
    uint32_t TickCount() override { return time_.TickCount(); }
    void Sleep(uint32_t ms) override {
        time_.Advance(ms);
        std::this_thread::sleep_for(kRealTimePerSleep);
    }

  private:
    static constexpr auto kRealTimePerSleep = std::chrono::microseconds(200);
    VirtualClock& time_;
};

// Makes a folder the current directory while it lives; the settings file lives there.
class CurrentDirectoryScope {
  public:
    explicit CurrentDirectoryScope(const std::filesystem::path& dir)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirectoryScope() { std::filesystem::current_path(previous_); }
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

  private:
    std::filesystem::path previous_;
};

// Polls until the condition holds; false when it still fails after the limit. The limit is far
// above what the condition needs even on a slow machine under a sanitizer.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The hub in a folder of its own, with a recording window and one scripted port on which a
// device answers the version queries (absent until a test plugs it in). The window's
// "Read Version" click runs the hub's handler, as the window does.
class HubBench {
  public:
    HubBench() {
        Plug(false);
        view.OnClickReadVersion([this] { dlg->OnReadVersionClicked(); });
        dlg->SetCloseAction([] {});
    }

    std::string SettingsPath() const {
        return (dir.Path() / std::string(kSettingsFileName)).string();
    }
    void Store(std::string_view section, std::string_view key, const std::string& value) {
        platform::WriteProfileString(std::string(section), std::string(key), value, SettingsPath());
    }
    std::string Stored(std::string_view section, std::string_view key) {
        return platform::GetProfileString(std::string(section), std::string(key), "<none>",
                                          kFilePathBufferLength, SettingsPath());
    }

    // Plugs the device in (it announces itself and answers) or pulls it out.
    void Plug(bool present) {
        std::lock_guard lock(serial.Mutex());
        port.present = present;
        port.announce =
            present ? std::vector<uint8_t>{kDeviceAnnounceByte} : std::vector<uint8_t>{};
    }
    // Changes the device while the hub may be using it.
    void WithDevice(const std::function<void(QueryDevice&)>& change) {
        std::lock_guard lock(serial.Mutex());
        change(device);
    }
    std::vector<std::string> Asked() {
        std::lock_guard lock(serial.Mutex());
        return device.Asked();
    }

    void TickAutoConnect(bool ticked) {
        view.SetChecked(ControlId::AutoConnect, ticked);
        dlg->OnAutoConnectClicked();
    }

    TempDir dir;
    CurrentDirectoryScope cwd{dir.Path()};
    VirtualClock time;
    PacedClock clock{time};
    ScriptedSerialSystem serial{time};
    ScriptedPort& port = serial.AddPort("ttyACM0");
    QueryDevice device{port};
    RecordingView view;
    std::unique_ptr<CQuillonDlg> dlg = std::make_unique<CQuillonDlg>(view, serial, clock);
};

}  // namespace vantel::testing
