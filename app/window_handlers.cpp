/*
 * Binds each window control's action to the matching click method of the hub, capturing the hub by
 * reference, so no ownership is taken.
 */
#include "app/window_handlers.h"

#include "app/quillon_dlg.h"

namespace vantel {

WindowHandlers HandlersOf(CQuillonDlg& dlg) {
    return {
        .readVersion = [&dlg] { dlg.OnReadVersionClicked(); },
        .startDownload = [&dlg] { dlg.OnStartDownloadClicked(); },
        .open = [&dlg](const std::string& path) { dlg.OnOpenClicked(path); },
        .autoConnect = [&dlg] { dlg.OnAutoConnectClicked(); },
        .close = [&dlg] { dlg.OnCloseClicked(); },
    };
}

}  // namespace vantel
