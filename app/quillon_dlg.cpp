#include "app/quillon_dlg.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/auto_connect_monitor.h"
#include "app/settings.h"
#include "core/window_events.h"
#include "download/download_worker.h"
#include "download/part_decisions.h"
#include "firmware/inspection.h"
#include "platform/paths.h"
#include "protocol/version_query.h"

namespace vantel {
namespace {

constexpr int kCloseExitStatus = 0;

void EndProcessAtOnce() {
    std::fflush(nullptr);
    std::_Exit(kCloseExitStatus);
}

// Joins a thread that has ended or is about to; the previous worker of a kind is joined by the
// next one, so the UI thread never waits for a worker.
void JoinFinished(std::thread& previous) {
    if (previous.joinable()) {
        previous.join();
    }
}

}  // namespace

CQuillonDlg::CQuillonDlg(MainWindowView& view, platform::SerialSystem& serial,
                         platform::Clock& clock)
    : HubViewHolder(view),
      CQuillonState(hubView_, serial, clock),
      clock_(clock),
      closeAction_(EndProcessAtOnce) {}

CQuillonDlg::~CQuillonDlg() {
    stopping_ = true;
    std::thread monitor;
    {
        std::lock_guard lock(monitorMutex_);
        monitor = std::move(m_monitorThread);
    }
    JoinFinished(monitor);
    JoinFinished(downloadThread_);
}

void CQuillonDlg::OnInitDialog(const std::string& packageToOpen) {
    TouchSettingsFile();
    m_iniPath = SettingsFilePath();

    const bool autoConnect = ReadAutoConnectTicked(m_iniPath);
    m_downloading = 0;
    if (autoConnect) {
        view().SetChecked(ControlId::AutoConnect, true);
        OnAutoConnectClicked();
    }
    if (m_autoConnect == 0) {
        m_versionReadPending = 1;
        view().ClickReadVersion();
    }

    if (packageToOpen.empty()) {
        const LatestFile latest = ReadLatestFile(m_iniPath);
        m_filePath = latest.path;
        view().SetText(ControlId::FileName, latest.name);
        OnFileNameChanged();
    } else {
        OnOpenClicked(packageToOpen);
    }

    m_logEnabled = ReadLogEnabled(m_iniPath);
}

std::optional<VersionRead> CQuillonDlg::OnReadVersionClicked() {
    if (hubView_.DownloadUnderway() && !hubView_.DeliveringWorkerClick()) {
        return std::nullopt;
    }
    return ReadVersions();
}

std::optional<VersionRead> CQuillonDlg::ReadVersions() {
    if (m_autoConnect == 1) {
        m_versionReadPending = 1;
        return std::nullopt;
    }
    const PortHold hold(portGate_);
    if (!hold.Held() && !portGate_.IsLent()) {
        m_versionReadPending = 1;
        return std::nullopt;
    }
    DisableForVersionRead(view());
    lastVersionRead_ = ReadDeviceVersions(*this);
    return lastVersionRead_.read;
}

void CQuillonDlg::OnStartDownloadClicked() {
    if (hubView_.DownloadUnderway()) {
        return;
    }
    // From here on a monitor cycle that is under way ends without a window call or a query.
    const bool monitorCallInFlight = hubView_.BeginDownload();
    ReadVersions();
    if (packageBytes_) {
        MemoryBytes bytes(*packageBytes_);
        InspectPackageBytes(*this, bytes, false);
    } else {
        InspectPackageFile(*this, false);
    }

    DisableForDownload(view());
    view().SetProgressPos(0);

    ForgetUiVersionOfIncompleteDevice(*this);

    std::thread previous = std::move(downloadThread_);
    downloadThread_ =
        std::thread([this, previous = std::move(previous), monitorCallInFlight]() mutable {
            JoinFinished(previous);
            HubView::ServeWorker();
            // Set before the gate, so a monitor cycle that has not yet taken the port stands
            // aside, and one that has is waited for.
            m_downloading = 1;
            portGate_.Acquire();
            // The monitor's cycle is over; a call of it that landed after the click may have
            // enabled what the click disabled.
            if (monitorCallInFlight) {
                DisableForDownload(view());
            }
            // The only "Read Version" click during a download is the worker's own re-read,
            // which it waits for.
            portGate_.Lend(true);
            if (packageBytes_) {
                MemoryBytes bytes(*packageBytes_);
                lastDownload_ = DownloadPackageBytes(*this, bytes);
            } else {
                lastDownload_ = DownloadWorker(*this);
            }
            portGate_.Lend(false);
            hubView_.EndDownload();
            portGate_.Release();
        });
}

void CQuillonDlg::OnFileNameChanged() {
    InspectPackageFile(*this, false);
}

bool CQuillonDlg::OnOpenClicked(const std::string& chosenPath) {
    if (!OpenForThisRun(chosenPath)) {
        return false;
    }
    WriteLatestFile(m_iniPath, m_filePath, m_fileName);
    return true;
}

bool CQuillonDlg::OpenForThisRun(const std::string& path) {
    m_filePath = path;
    m_fileName = platform::FileNamePart(path);
    return InspectPackageFile(*this, true).Passed();
}

void CQuillonDlg::OnAutoConnectClicked() {
    const bool ticked = view().IsChecked(ControlId::AutoConnect);
    m_downloadCompleted = 0;
    if (ticked) {
        std::lock_guard lock(monitorMutex_);
        m_autoConnect = 1;
        if (!monitorActive_ && !stopping_) {
            m_versionReadPending = 1;
            monitorActive_ = true;
            ++monitorsStarted_;
            std::thread previous = std::move(m_monitorThread);
            m_monitorThread = std::thread([this, previous = std::move(previous)]() mutable {
                JoinFinished(previous);
                HubView::ServeMonitor();
                AutoConnectMonitor(*this, *this);
            });
        }
    } else {
        m_autoConnect = 0;
    }
    WriteAutoConnectTicked(m_iniPath, ticked);
}

void CQuillonDlg::OnCloseClicked() {
    closeAction_();
}

void CQuillonDlg::SetCloseAction(std::function<void()> action) {
    closeAction_ = std::move(action);
}

DownloadResult CQuillonDlg::WaitForDownload() {
    JoinFinished(downloadThread_);
    return lastDownload_;
}

bool CQuillonDlg::MonitorRunning() {
    std::lock_guard lock(monitorMutex_);
    return monitorActive_;
}

bool CQuillonDlg::MayEnd() {
    std::lock_guard lock(monitorMutex_);
    if (m_autoConnect == 1 && !stopping_) {
        return false;
    }
    monitorActive_ = false;
    return true;
}

}  // namespace vantel
