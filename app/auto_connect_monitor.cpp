#include "app/auto_connect_monitor.h"

#include "core/window_events.h"
#include "firmware/version_display.h"
#include "protocol/version_query.h"

namespace vantel {
namespace {

// Discovery as the monitor runs it: the device's announcement byte, at the discovery speed,
// one try per port.
constexpr int kDiscoveryAttempts = 1;

class MonitorRun {
  public:
    MonitorRun(CQuillonState& state, MonitorHost& host)
        : state_(state), host_(host), view_(state.view()) {}

    void Run() {
        while (!host_.Stopping()) {
            const bool autoConnect = state_.m_autoConnect == 1;
            const bool downloading = DownloadStarted();
            if (!autoConnect && !downloading) {
                if (End()) {
                    return;
                }
                continue;
            }
            if (autoConnect && !downloading) {
                PortCycle();
            }
            Pause();
        }
        host_.MayEnd();
    }

  private:
    // From the "Start Download" click on, the window and the device belong to the download. The
    // hub also drops the window calls of a cycle that the click overtakes between two checks.
    // m_downloading alone would leave a gap: the worker sets it only once its thread runs.
    bool DownloadStarted() const { return host_.DownloadUnderway() || state_.m_downloading == 1; }

    // One cycle's work on the port. A download that has begun meanwhile keeps the port.
    void PortCycle() {
        const PortHold hold(host_.Gate());
        if (hold.Held() && !DownloadStarted()) {
            Probe();
        }
    }

    void Probe() {
        const int found =
            state_.m_port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, kDiscoveryAttempts);
        if (DownloadStarted()) {
            return;
        }
        if (found != PORT_OK) {
            ShowSearching();
            return;
        }
        if (state_.m_versionReadPending == 0) {
            view_.SetText(ControlId::ConnectionStatus, kStatusConnected);
            return;
        }
        // After a download the worker has read the versions itself: nothing more until the device
        // goes or the box is clicked.
        if (state_.m_downloadCompleted == 1) {
            return;
        }
        DisableForVersionRead(view_);
        if (DownloadStarted()) {
            return;
        }
        if (ReadDeviceVersions(state_).read == VersionRead::Connected) {
            state_.m_versionReadPending = 0;
        }
    }

    void ShowSearching() {
        state_.m_versionReadPending = 1;
        state_.m_downloadCompleted = 0;
        view_.SetText(ControlId::ConnectionStatus, kStatusSearching);
        view_.SetText(ControlId::DeviceModel, kUnknownModel);
        view_.SetText(ControlId::DeviceDsp, kUnknownDotted);
        view_.SetText(ControlId::DeviceUi, kUnknownDotted);
        view_.SetText(ControlId::DeviceGps, kUnknownPlain);
        view_.SetText(ControlId::DeviceDb, kUnknownDb);
        state_.m_deviceUiVersion = "0";
        state_.m_deviceDspVersion = "0";
        state_.m_deviceGpsVersion = "0";
    }

    // The Ending state. Holding the port across the decision and the click keeps a download that
    // starts meanwhile off the port until the click's version query is done. Returns false when
    // the monitor goes on: the port was busy, a download began, or the box was ticked again.
    bool End() {
        {
            const PortHold hold(host_.Gate());
            if (!hold.Held()) {
                Pause();
                return false;
            }
            if (state_.m_autoConnect == 1 || DownloadStarted()) {
                return false;
            }
            if (state_.m_downloadCompleted == 0) {
                host_.Gate().Lend(true);
                view_.ClickReadVersion();
                host_.Gate().Lend(false);
            }
        }
        return host_.MayEnd();
    }

    void Pause() {
        platform::Clock& clock = host_.PauseClock();
        const uint32_t start = clock.TickCount();
        for (;;) {
            const uint32_t elapsed = clock.TickCount() - start;
            if (elapsed >= kMonitorPauseMs || host_.Stopping()) {
                return;
            }
            const uint32_t left = kMonitorPauseMs - elapsed;
            clock.Sleep(left < kMonitorSleepSliceMs ? left : kMonitorSleepSliceMs);
        }
    }

    CQuillonState& state_;
    MonitorHost& host_;
    MainWindowView& view_;
};

}  // namespace

int AutoConnectMonitor(CQuillonState& state, MonitorHost& host) {
    MonitorRun(state, host).Run();
    return 0;
}

}  // namespace vantel
