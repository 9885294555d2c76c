#pragma once

#include <cstdint>
#include <string_view>

#include "core/main_window_object.h"
#include "protocol/command_transaction.h"

namespace vantel {

// Texts of the connection status static.
inline constexpr std::string_view kStatusConnected = "Connected!";
inline constexpr std::string_view kStatusDisconnected = "Disconnected!";

// How a version read ended.
enum class VersionRead { Connected, NotFound, Lost };

// How the UI step ("SWV") failed in a read that ended Lost: the outcome of its last transaction
// (Answered when the answer carried version number 0), what the device sent at the wait where
// that transaction ended, and how many transactions the step ran (2 when it was retried).
struct UiStepFailure {
    QueryOutcome outcome = QueryOutcome::NoDevice;
    DeviceReply reply = DeviceReply::Nothing;
    int attempts = 0;
};

struct VersionReadResult {
    VersionRead read = VersionRead::NotFound;
    UiStepFailure ui;  // Lost: why
};

// Every wait of a version query transaction.
inline constexpr uint32_t kVersionQueryDeadlineMs = 100;

// Reads the connected device's model and versions: one command transaction per step ("SWV",
// "VDF", "VSF", "VBD"; the first two only for a model without GPS), the first failure of the run
// retried once from a fresh discovery. Stores m_deviceModelCode (255 when the UI step failed, 0
// for an unknown code) and the three device version texts ("0" when unknown), shows everything in
// the "Current Version" group, then enables "Read Version", "Open", "Start Download", "Close" and
// the Close menu item, and sets the connection status.
// Returns Connected when the UI step succeeded ("Connected!"), else ("Disconnected!") NotFound
// when no device announced itself to any query, or Lost, with how the UI step failed, when one did
// but its UI version could not be read. Blocks the calling thread for the whole run; the caller
// keeps every other user off state.m_port.
VersionReadResult ReadDeviceVersions(CQuillonState& state);

}  // namespace vantel
