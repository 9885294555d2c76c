#pragma once

#include <string_view>

#include "core/main_window_object.h"
#include "download/download_result.h"
#include "firmware/package_bytes.h"

namespace vantel {

// Told by the download worker, on its thread, of every part whose transfer begins, by the part's
// label, in the order sent. A part that the device refuses or that fails still counts.
class DownloadObserver {
  public:
    virtual ~DownloadObserver() = default;
    virtual void PartStarted(std::string_view label) = 0;
    // The run ended at a stop request: label is the part whose transfer it cut short, or empty
    // when it stopped before a part began. Told once, as the run's last act.
    virtual void Interrupted(std::string_view /*label*/) {}
};

// Sends the package file m_filePath to the device, on the calling thread (the window starts it
// on a thread of its own): checks the package's model against the device's, reads the layout,
// sends the UI, DSP and GPS images, the sound data and the GPS database that the device lacks (or
// all of them with "Recovery Mode" ticked, read afresh at each decision), keeps the progress bar
// and the current-image label up to date and shows exactly one result message. After a success
// it reads the device's versions again (on this thread with auto connect on, otherwise through
// the "Read Version" click) and sets m_downloadCompleted. On every way out the window is enabled
// again, the package file and the port are closed and m_downloading is 0. Expects the caller to
// have read the device's versions and inspected the file. The observer, when given, is told of
// each part as its transfer begins. Returns what happened, which the message shown put into the
// window's words.
//
// When the port's stop request is raised (only the command line raises one), the run ends at its
// next safe point: after the answer to the packet being sent, between erase ticks, or before the
// next part. It sends no "END" then and shows no message: it closes the port and the file, clears
// the label, zeroes the bar, enables the window and tells the observer.
DownloadResult DownloadWorker(CQuillonState& state, DownloadObserver* observer = nullptr);

// The same download of a package whose bytes are at hand (in memory, as the fuzz target feeds
// them): they stand for the file m_filePath, which is not opened.
DownloadResult DownloadPackageBytes(CQuillonState& state, PackageBytes& package,
                                    DownloadObserver* observer = nullptr);

}  // namespace vantel
