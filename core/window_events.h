#pragma once

#include "core/main_window_view.h"

// What each event of the window enables and disables, written once for every layer that raises
// the event.
namespace vantel {

// Before a version read: the buttons that would start another use of the port.
inline void DisableForVersionRead(MainWindowView& view) {
    view.Enable(ControlId::StartDownload, false);
    view.Enable(ControlId::Open, false);
    view.Enable(ControlId::ReadVersion, false);
}

// After a version read, in the order the read gives them back.
inline void EnableAfterVersionRead(MainWindowView& view) {
    view.Enable(ControlId::ReadVersion, true);
    view.Enable(ControlId::Open, true);
    view.Enable(ControlId::StartDownload, true);
    view.Enable(ControlId::Close, true);
    view.EnableCloseMenuItem(true);
}

// For a download: the buttons and the Close item, so that nothing ends the program under it.
inline void DisableForDownload(MainWindowView& view) {
    view.Enable(ControlId::StartDownload, false);
    view.Enable(ControlId::Open, false);
    view.Enable(ControlId::ReadVersion, false);
    view.Enable(ControlId::Close, false);
    view.EnableCloseMenuItem(false);
}

// After a download, on every way out, in the order the download gives them back.
inline void EnableAfterDownload(MainWindowView& view) {
    view.Enable(ControlId::StartDownload, true);
    view.Enable(ControlId::Open, true);
    view.Enable(ControlId::ReadVersion, true);
    view.Enable(ControlId::Close, true);
    view.EnableCloseMenuItem(true);
}

}  // namespace vantel
