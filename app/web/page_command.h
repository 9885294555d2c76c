#pragma once

namespace vantel {

// The commands the page's script posts to the hub (vantel_web_post), by their number; the page
// learns the numbers from the generated page_facts.js, never by copying them.
enum class PageCommand {
    Init,           // the window's start sequence
    ReadVersion,    // "Read Version"
    Open,           // "Open" has chosen a file: the argument is its path in the page's files
    StartDownload,  // "Start Download"
    AutoConnect,    // "auto connect" was clicked; the box already shows its new state
    Close,          // "Close": ends the session
    KeepLog,        // "Keep the transfer log": the argument is "1" when ticked, else "0"
    OpenPicked,     // the manifest's package for the device, at the argument's path: opened as
                    // "Open" opens a file, but not remembered, so a reload reads the manifest again
};

}  // namespace vantel
