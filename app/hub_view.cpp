/*
 * Forwards window calls to the real window, dropping those the monitor's thread makes during a
 * download. Each thread declares its role once, and a thread that declares none passes unhindered.
 */
#include "app/hub_view.h"

namespace vantel {
namespace {

enum class Role { Other, Monitor, Worker };

thread_local Role tlsRole = Role::Other;

}  // namespace

void HubView::ServeMonitor() {
    tlsRole = Role::Monitor;
}

void HubView::ServeWorker() {
    tlsRole = Role::Worker;
}

bool HubView::BeginDownload() {
    // Paired with Pass: either the monitor sees the download, or this sees its call.
    downloadUnderway_ = true;
    // May also be true for a call that Pass is about to drop, so true means only that a call could
    // still land.
    return monitorCallsUnderway_ > 0;
}

template <typename Call>
void HubView::Pass(const Call& call) {
    if (tlsRole != Role::Monitor) {
        call();
        return;
    }
    // Counted before the flag is read, while BeginDownload sets the flag before it reads the
    // count. With either order reversed, both sides could miss each other.
    ++monitorCallsUnderway_;
    if (!downloadUnderway_) {
        call();
    }
    --monitorCallsUnderway_;
}

void HubView::SetText(ControlId id, std::string_view text) {
    Pass([&] { window_.SetText(id, text); });
}

void HubView::SetInt(ControlId id, int value) {
    Pass([&] { window_.SetInt(id, value); });
}

void HubView::Enable(ControlId id, bool enabled) {
    Pass([&] { window_.Enable(id, enabled); });
}

void HubView::EnableCloseMenuItem(bool enabled) {
    Pass([&] { window_.EnableCloseMenuItem(enabled); });
}

void HubView::SetChecked(ControlId id, bool checked) {
    Pass([&] { window_.SetChecked(id, checked); });
}

void HubView::SetProgressRange(uint32_t upper) {
    Pass([&] { window_.SetProgressRange(upper); });
}

void HubView::SetProgressPos(uint32_t pos) {
    Pass([&] { window_.SetProgressPos(pos); });
}

void HubView::ShowMessage(std::string_view text, MessageBoxStyle style) {
    Pass([&] { window_.ShowMessage(text, style); });
}

void HubView::ClickReadVersion() {
    if (tlsRole != Role::Worker) {
        Pass([&] { window_.ClickReadVersion(); });
        return;
    }
    // Set only around the worker's click, so a handler running within that call can recognise it.
    workerClick_ = true;
    window_.ClickReadVersion();
    workerClick_ = false;
}

}  // namespace vantel
