#pragma once

#include <atomic>

#include "core/main_window_view.h"

namespace vantel {

// The window as the hub hands it to every layer below. From the "Start Download" click until its
// worker has ended, the calls of the auto-connect monitor's thread are dropped, those of a version
// query it began before the click included, so no monitor cycle can give back the controls the
// click disabled. It also tells the worker's own "Read Version" click from the user's.
class HubView final : public MainWindowView {
  public:
    explicit HubView(MainWindowView& window) : window_(window) {}
    HubView(const HubView&) = delete;
    HubView& operator=(const HubView&) = delete;

    // The calling thread works for the monitor, or for the download worker, from now on.
    static void ServeMonitor();
    static void ServeWorker();

    // Enters the download's span. True when a monitor call was on its way to the window just then:
    // carried out on the window's thread, it may land after the click's own calls.
    bool BeginDownload();
    void EndDownload() { downloadUnderway_ = false; }
    bool DownloadUnderway() const { return downloadUnderway_; }

    // Whether the download worker's own "Read Version" click is being delivered.
    bool DeliveringWorkerClick() const { return workerClick_; }

    void SetText(ControlId id, std::string_view text) override;
    void SetInt(ControlId id, int value) override;
    void Enable(ControlId id, bool enabled) override;
    void EnableCloseMenuItem(bool enabled) override;
    bool IsChecked(ControlId id) override { return window_.IsChecked(id); }
    void SetChecked(ControlId id, bool checked) override;
    void SetProgressRange(uint32_t upper) override;
    void SetProgressPos(uint32_t pos) override;
    void ShowMessage(std::string_view text, MessageBoxStyle style) override;
    void ClickReadVersion() override;

  private:
    // Carries the call out unless the monitor makes it during a download.
    template <typename Call>
    void Pass(const Call& call);

    MainWindowView& window_;
    std::atomic<bool> downloadUnderway_{false};
    std::atomic<int> monitorCallsUnderway_{0};
    std::atomic<bool> workerClick_{false};
};

}  // namespace vantel
