#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/main_window_object.h"

namespace vantel {

// Results that never equal a package's version text (a plain decimal number without leading
// zeros), so the download sends the part.
inline constexpr std::string_view kNoDbVersion = "000000";  // any failure of "VBD"
inline constexpr std::string_view kSoundRefused = "00";     // "VVR" answered, but not with "DAT"
inline constexpr std::string_view kNoSoundVersion = "000";  // any other failure of "VVR"

// Waits of the database version query.
inline constexpr uint32_t kDbQueryDeadlineMs = 100;
// Waits of the sound version query: the device may take up to a second to answer "VVR".
inline constexpr uint32_t kSoundQueryDeadlineMs = 200;
inline constexpr uint32_t kSoundQueryAnswerDeadlineMs = 1000;

// The device's GPS database version as text: the decimal text of its 32-bit value ("%d", so a
// value of 2^31 or more is negative); an eight-character text only when it is a date from 2014 to
// 2114, else kNoDbVersion; kNoDbVersion when the transaction fails in any way (without a device,
// after one discovery). Writes no member or static; closes the port.
std::string ReadDbVersion(CQuillonState& state);

// The device's sound data version as text: the decimal text of its first data byte once the
// device has sent the data (even if it then acknowledges nothing), kSoundRefused for an answer
// other than "DAT", kNoSoundVersion for every other failure. A failed discovery does not end it:
// it goes on with the port where the device last answered. After a fully answered transaction the
// port stays open for the exchange that follows; otherwise it is closed. Writes no member or
// static.
std::string ReadSoundVersion(CQuillonState& state);

}  // namespace vantel
