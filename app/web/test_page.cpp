// The bare test page: the hub on a handler thread of its own, driven by the page's script through
// vantel_web_post, showing everything through the page's controls. The page a person uses is
// built on the same pieces.
#include <emscripten/emscripten.h>

#include <string>
#include <thread>

#include "app/blocking_calls.h"
#include "app/quillon_dlg.h"
#include "app/web/hub_thread.h"
#include "app/web/web_view.h"

namespace vantel {
namespace {

// The page's buttons, as the script names them.
enum class PageCommand { Init = 0, ReadVersion = 1, Open = 2, StartDownload = 3, AutoConnect = 4 };

HubThread& Hub() {
    static HubThread hub;
    return hub;
}

// The hub and its view; lives on the handler thread, which runs every handler.
class TestPage {
  public:
    TestPage()
        : calls_([this] { Hub().Post([this] { calls_.RunPending(); }); }),
          view_([this] { calls_.Run([this] { dlg_.OnReadVersionClicked(); }); }),
          dlg_(view_) {}

    void Handle(PageCommand command, const std::string& argument) {
        switch (command) {
            case PageCommand::Init:
                dlg_.OnInitDialog();
                return;
            case PageCommand::ReadVersion:
                dlg_.OnReadVersionClicked();
                return;
            case PageCommand::Open:
                dlg_.OnOpenClicked(argument);
                return;
            case PageCommand::StartDownload:
                dlg_.OnStartDownloadClicked();
                return;
            case PageCommand::AutoConnect:
                dlg_.OnAutoConnectClicked();
                return;
        }
    }

  private:
    BlockingCalls calls_;
    WebView view_;
    CQuillonDlg dlg_;
};

TestPage* page = nullptr;  // set on the handler thread before it runs any posted task

}  // namespace
}  // namespace vantel

// A click of the page, from its main thread; returns at once.
extern "C" EMSCRIPTEN_KEEPALIVE void vantel_web_post(int command, const char* argument) {
    vantel::Hub().Post([command, text = std::string(argument != nullptr ? argument : "")] {
        vantel::page->Handle(static_cast<vantel::PageCommand>(command), text);
    });
}

int main() {
    // The main thread goes back to the browser at once: it relays Web Serial and the view.
    std::thread([] {
        vantel::TestPage hub;
        vantel::page = &hub;
        vantel::Hub().Run();
    }).detach();
    return 0;
}
