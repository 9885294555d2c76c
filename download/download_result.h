#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/main_window_view.h"
#include "download/download_part.h"
#include "download/download_rules.h"
#include "download/upload_protocol.h"

namespace vantel {

// Texts of the download's message boxes.
inline constexpr std::string_view kDownloadCompletedMessage = "Download completed!";
inline constexpr std::string_view kFileOpenFailedMessage = "File open failed!";
inline constexpr std::string_view kFileIncorrectMessage = "File incorrect!";
inline constexpr std::string_view kVersionReadFailedMessage =
    "Version read failed, download canceled !";
inline constexpr std::string_view kWrongModelMessage = "Not correct model, Download failed !";
inline constexpr std::string_view kNoGpsMessage = "K2 is No GPS, can't download.";
inline constexpr std::string_view kInvalidDbMessage = "Invalid GPS DB, Download skiped !";
inline constexpr std::string_view kDownloadFailedMessage =
    " D O W N L O A D  F A I L E D ! ! ! \r\n\r\n P l e a s e   r e t r y   a g a i n ,\r\n"
    " a f t e r   r e c o n n e c t   t h e   U S B   c a b l e .";
// The messages a download that did not complete may end with.
inline constexpr std::array kDownloadFailureMessages = {
    kFileOpenFailedMessage, kFileIncorrectMessage, kVersionReadFailedMessage, kWrongModelMessage,
    kNoGpsMessage,          kInvalidDbMessage,     kDownloadFailedMessage,
};

// How a download ended.
enum class DownloadEnd {
    Completed,    // every part it chose to send was acknowledged at its end (possibly none)
    Refused,      // the model check said no; nothing was sent
    Failed,       // a part could not be sent, or a rule of the database step said no
    Interrupted,  // the stop request ended it
};

// Why a download failed.
enum class DownloadFault {
    None,
    FileNotOpened,      // the package file could not be opened
    FileIncorrect,      // too short for a package, or a section not closed by "DKSW"
    NoDatabase,         // the database is shorter than its tail
    OutOfMemory,        // the memory copy of an image could not be made
    Transfer,           // the device: the part's upload says where and how
    DbVersionsNotRead,  // the database step found the device's versions unread
    DbWrongModel,       // the device's model takes no database, or not this kind
    DbInvalid,          // a device of unknown model and a database that is not dated
};

// What a download did, told by the worker once it ended.
struct DownloadResult {
    DownloadEnd end = DownloadEnd::Completed;
    std::vector<DownloadPart> sent;             // the parts whose transfer began, in order
    ModelCheck refusal = ModelCheck::Pass;      // Refused: why
    DownloadFault fault = DownloadFault::None;  // Failed: why
    // Failed and Interrupted: the part it ended in; none between two parts.
    std::optional<DownloadPart> part;
    UploadResult upload;  // Failed by Transfer: how that part's upload ended
};

// The window's message box for a result, in the texts and styles the window has always shown;
// an interrupted download shows none (empty text).
struct WindowMessage {
    std::string_view text;
    MessageBoxStyle style = MessageBoxStyle::Ok;
};
WindowMessage WindowMessageOf(const DownloadResult& result);

// The message the worker shows for a package it refuses by the check; "" for Pass.
std::string_view RefusalMessage(ModelCheck check);

// One line on why the download did not complete: "DSP packet 37 of 65: NAK five times"; "" for a
// completed one. portName names the port the device was found on ("" when none).
std::string ReasonOf(const DownloadResult& result, std::string_view portName);

}  // namespace vantel
