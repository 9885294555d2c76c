#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "app/hub_view.h"
#include "app/monitor_host.h"
#include "app/port_gate.h"
#include "core/main_window_object.h"
#include "download/download_result.h"
#include "protocol/version_query.h"

namespace vantel {

// Builds the hub's view before CQuillonState, which keeps a reference to it.
class HubViewHolder {
  protected:
    explicit HubViewHolder(MainWindowView& window) : hubView_(window) {}
    HubView hubView_;
};

// The main window object: the shared state with the window's handlers, the auto-connect monitor
// and the download worker on threads it keeps. Toolkit-free: the screen is reached only through
// the view, so the Qt window, the command line and the tests drive the same object.
//
// The handlers run on one thread, the "UI thread" (for the command line, its main thread), and
// never wait for a worker. The view's SetText raises no handler: where the window's file field
// would notify a change, the handlers call OnFileNameChanged themselves.
class CQuillonDlg : private HubViewHolder, public CQuillonState, private MonitorHost {
  public:
    // The port works on the given serial system and clock; tests hand in scripted ones.
    explicit CQuillonDlg(MainWindowView& view,
                         platform::SerialSystem& serial = platform::SystemSerial(),
                         platform::Clock& clock = platform::SystemClock());
    // Ends the monitor (at its next pause, or once its cycle has finished with the port; no last
    // "Read Version" click) and waits for a running download to end, so that no thread outlives
    // the object. Before that the view must already return at once from calls (the window has
    // begun to close), or never wait for the thread that destroys this object: a worker blocked
    // in a view call would otherwise never end.
    ~CQuillonDlg() override;
    CQuillonDlg(const CQuillonDlg&) = delete;
    CQuillonDlg& operator=(const CQuillonDlg&) = delete;

    // The start sequence after the window's controls and fonts exist: touches the settings file,
    // fixes m_iniPath, restores "auto connect" (ticking the box and starting the monitor) or runs
    // the version query once through the "Read Version" click, puts the remembered file into the
    // file field and inspects it, and reads "log enabled". Blocks for the query when it runs.
    // A package named on the command line (an absolute path) takes the remembered file's place:
    // it is opened as "Open" opens a chosen file, and remembered when it passes.
    void OnInitDialog(const std::string& packageToOpen = {});

    // With auto connect on, only asks the monitor to read at its next find. Otherwise disables
    // "Start Download", "Open" and "Read Version" and runs the version query on this thread,
    // which enables them again. While a monitor cycle holds the port (the box was just unticked)
    // the query is left to that monitor, which clicks "Read Version" as it ends. While a download
    // is underway only the worker's own click does anything.
    // Returns how the read ended; nothing when it was left to the monitor or to the download.
    std::optional<VersionRead> OnReadVersionClicked();
    // How the last version read that this object's handlers ran ("Read Version", "Start
    // Download", the worker's own click) ended; a default NotFound before the first. For the
    // command line: call on the handlers' thread while no download runs, or after it was waited
    // for.
    VersionReadResult LastVersionRead() const { return lastVersionRead_; }

    // Reads the versions (or asks the monitor to), inspects m_filePath again, disables the
    // buttons and the Close item, zeroes the progress bar and starts the download worker on a
    // thread of this object. Returns at once; the worker enables the window when it ends. The
    // worker waits until a monitor cycle that is using the port has finished with it. From this
    // click until the worker has ended the monitor leaves the window and the device alone, and a
    // second click does nothing.
    void OnStartDownloadClicked();

    // The package's bytes, already read and checked by the caller, stand for the file m_filePath
    // from here on: "Start Download" inspects and sends these, so a file changed afterwards is
    // never sent. The bytes must outlive every download started after this call.
    void UsePackageBytes(std::span<const uint8_t> bytes) { packageBytes_ = bytes; }

    // The file field's change: inspects m_filePath without the dialog.
    void OnFileNameChanged();

    // "Open" after the front end's file dialog returned chosenPath (on cancel it does not call).
    // The path and its file name become m_filePath and m_fileName whatever follows; the file is
    // remembered in the settings only when its inspection passes. Returns whether it was.
    bool OnOpenClicked(const std::string& chosenPath);
    // As "Open", but the settings keep the file remembered before: for a package the front end
    // chose for this run only. Returns whether the inspection passed.
    bool OpenForThisRun(const std::string& path);

    // "auto connect" was clicked (the box already shows its new state): stores the state, and when
    // ticked starts the monitor unless one runs. When unticked the monitor ends at its next cycle.
    void OnAutoConnectClicked();

    // Ends the process at once with exit status 0, through the action set by SetCloseAction.
    void OnCloseClicked();
    // The default action flushes the standard streams and ends the process without destroying
    // static objects, which running threads may still be using.
    void SetCloseAction(std::function<void()> action);

    // Blocks until the download worker started last (if any) has ended and returns what it did
    // (a default result when none ran). For the command line, on the handlers' thread.
    DownloadResult WaitForDownload();

    // Whether a monitor runs (m_monitorThread is set), and how many this object ever started.
    bool MonitorRunning();
    int MonitorsStarted() const { return monitorsStarted_; }

    // From the "Start Download" click until the worker it started has ended.
    bool DownloadUnderway() const override { return hubView_.DownloadUnderway(); }

  private:
    // The monitor's hold on this object.
    bool Stopping() const override { return stopping_; }
    PortGate& Gate() override { return portGate_; }
    platform::Clock& PauseClock() override { return clock_; }
    bool MayEnd() override;

    // The version read of "Read Version", without the download's guard.
    std::optional<VersionRead> ReadVersions();

    platform::Clock& clock_;
    PortGate portGate_;
    std::function<void()> closeAction_;

    std::mutex monitorMutex_;     // guards monitorActive_ and m_monitorThread
    bool monitorActive_ = false;  // m_monitorThread names a monitor that has not ended
    std::thread m_monitorThread;  // the monitor started last; joined by the next one
    std::atomic<int> monitorsStarted_{0};
    std::atomic<bool> stopping_{false};  // the object is being destroyed

    std::optional<std::span<const uint8_t>> packageBytes_;  // none: the file m_filePath
    std::thread downloadThread_;         // the worker started last; joined by the next one
    DownloadResult lastDownload_;        // written by the worker's thread, read after it was joined
    VersionReadResult lastVersionRead_;  // written by ReadVersions, under the port gate
};

}  // namespace vantel
