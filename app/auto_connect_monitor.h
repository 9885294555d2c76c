#pragma once

#include <cstdint>
#include <string_view>

#include "app/monitor_host.h"
#include "core/main_window_object.h"

namespace vantel {

// The pause between two cycles, from the end of one to the start of the next, measured on the
// tick counter. It is slept in slices so that a closing window is not kept waiting.
inline constexpr uint32_t kMonitorPauseMs = 500;
inline constexpr uint32_t kMonitorSleepSliceMs = 50;

inline constexpr std::string_view kStatusSearching = "Searching....";

// The auto-connect monitor's thread procedure: while "auto connect" is ticked it looks for a
// device every 500 ms, shows "Searching...." and blank device fields when none answers, reads
// the device's versions once when one appears and shows "Connected!" while it stays. From the
// "Start Download" click until the download has ended it leaves the window and the port alone.
// When the box is unticked (and no download runs) it ends, first clicking "Read Version" unless
// the last download completed; as its last act it asks host.MayEnd. It ends early, without the
// click, when the host is being destroyed. Works on state and its view; returns 0.
int AutoConnectMonitor(CQuillonState& state, MonitorHost& host);

}  // namespace vantel
