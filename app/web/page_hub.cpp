// The hub of both pages (the page a person uses, index.html, and the bare test page): on a handler
// thread of its own, driven by the page's script through vantel_web_post, showing everything
// through the page's controls (Module.vantelView) and telling the page (Module.vantelHub) when a
// command has been handled, when the session has ended, and what the settings file now holds
// that the page acts on: the transfer log's switch and the remembered package.
#include <emscripten/emscripten.h>

#include <memory>
#include <string>
#include <thread>

#include "app/blocking_calls.h"
#include "app/quillon_dlg.h"
#include "app/settings.h"
#include "app/web/hub_thread.h"
#include "app/web/page_command.h"
#include "app/web/web_view.h"
#include "app/window_handlers.h"

// The page's side, in page_hub_library.js; each runs on the main thread while the caller waits.
extern "C" {
void vantel_page_handled(int command);
void vantel_page_ended();
void vantel_page_logging(int on);
void vantel_page_remembered(const char* path);
}

namespace vantel {
namespace {

HubThread& Hub() {
    static HubThread hub;
    return hub;
}

// The hub and its view; lives on the handler thread, which runs every handler.
class PageHub {
  public:
    PageHub(std::function<void()> wake, std::function<void()> close)
        : calls_(std::move(wake)),
          view_([this] { calls_.Run([this] { dlg_.OnReadVersionClicked(); }); }),
          dlg_(view_) {
        dlg_.SetCloseAction(std::move(close));
    }
    // Releases a monitor waiting for its "Read Version" click or for the OK of a box, which the
    // destroyed hub's destructor would otherwise wait for.
    ~PageHub() {
        calls_.Close();
        WebView::Close();
    }
    PageHub(const PageHub&) = delete;
    PageHub& operator=(const PageHub&) = delete;

    void RunPending() { calls_.RunPending(); }

    void Handle(PageCommand command, const std::string& argument) {
        switch (command) {
            case PageCommand::Init:
                dlg_.OnInitDialog();
                TellLogging();
                return;
            case PageCommand::ReadVersion:
                handlers_.readVersion();
                return;
            case PageCommand::Open:
                if (dlg_.OnOpenClicked(argument)) {
                    vantel_page_remembered(argument.c_str());
                }
                return;
            case PageCommand::OpenPicked:
                dlg_.OpenForThisRun(argument);
                return;
            case PageCommand::StartDownload:
                handlers_.startDownload();
                return;
            case PageCommand::AutoConnect:
                handlers_.autoConnect();
                return;
            case PageCommand::Close:
                handlers_.close();
                return;
            case PageCommand::KeepLog:
                WriteLogEnabled(dlg_.m_iniPath, argument == "1");
                // A download reads the member; the page offers the box only between downloads.
                if (!dlg_.DownloadUnderway()) {
                    dlg_.m_logEnabled = ReadLogEnabled(dlg_.m_iniPath);
                }
                TellLogging();
                return;
        }
    }

  private:
    // Whether the stored switch has downloads write the transfer log, as the hub reads it.
    void TellLogging() { vantel_page_logging(ReadLogEnabled(dlg_.m_iniPath) == 1 ? 1 : 0); }

    BlockingCalls calls_;
    WebView view_;
    CQuillonDlg dlg_;
    WindowHandlers handlers_ = HandlersOf(dlg_);
};

// Set on the handler thread before it runs any posted task; reset when the session ends.
std::unique_ptr<PageHub> page;

// The view's calls from other threads wait for this; none is run once the session has ended.
void Wake() {
    Hub().Post([] {
        if (page) {
            page->RunPending();
        }
    });
}

// "Close" ends the session rather than a process the page cannot end: once the handler has
// returned, the hub is destroyed, which ends the monitor and with it every use of the port.
void EndSession() {
    Hub().Post([] {
        page.reset();
        vantel_page_ended();
    });
}

}  // namespace
}  // namespace vantel

// A click of the page, from its main thread; returns at once.
extern "C" EMSCRIPTEN_KEEPALIVE void vantel_web_post(int command, const char* argument) {
    vantel::Hub().Post([command, text = std::string(argument != nullptr ? argument : "")] {
        if (!vantel::page) {
            return;
        }
        vantel::page->Handle(static_cast<vantel::PageCommand>(command), text);
        vantel_page_handled(command);
    });
}

int main() {
    // The main thread goes back to the browser at once: it relays Web Serial and the view.
    std::thread([] {
        vantel::page = std::make_unique<vantel::PageHub>(vantel::Wake, vantel::EndSession);
        vantel::Hub().Run();
    }).detach();
    return 0;
}
