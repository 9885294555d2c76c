#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/main_window_object.h"
#include "download/download_result.h"
#include "firmware/package_bytes.h"

namespace vantel {

// Sends the package file m_filePath to the device, on the calling thread (the window starts it
// on a thread of its own): checks the package's model against the device's, reads the layout,
// sends the UI, DSP and GPS images, the sound data and the GPS database that the device lacks (or
// all of them with "Recovery Mode" ticked, read afresh at each decision), keeps the progress bar
// and the current-image label up to date and shows exactly one result message. After a success
// it reads the device's versions again (on this thread with auto connect on, otherwise through
// the "Read Version" click) and sets m_downloadCompleted. On every way out the window is enabled
// again, the package file and the port are closed and m_downloading is 0. Expects the caller to
// have read the device's versions and inspected the file. Returns what happened, which the
// message shown put into the window's words.
//
// When the port's stop request is raised (only the command line raises one), the run ends at its
// next safe point: after the answer to the packet being sent, between erase ticks, or before the
// next part. It sends no "END" then and shows no message: it closes the port and the file, clears
// the label, zeroes the bar and enables the window; the result names the part it cut short.
DownloadResult DownloadWorker(CQuillonState& state);

// The most bytes that the memory copy of an image may take: what memory can address. Where
// size_t has 32 bits (WebAssembly) an image may be larger; its download fails for want of memory.
inline constexpr uint64_t kLargestImageCopy = std::numeric_limits<size_t>::max();

// The same download of a package whose bytes are at hand (in memory, as the fuzz target feeds
// them): they stand for the file m_filePath, which is not opened. Tests lower largestImageCopy to
// meet the 32-bit limit on any build.
DownloadResult DownloadPackageBytes(CQuillonState& state, PackageBytes& package,
                                    uint64_t largestImageCopy = kLargestImageCopy);

}  // namespace vantel
