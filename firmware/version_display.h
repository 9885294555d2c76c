#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/main_window_object.h"

namespace vantel {

// Texts the version statics show instead of a version. "Absent": the package has no such part, or
// a model 1 device has no GPS. "Unknown": the value could not be read or is not valid.
inline constexpr std::string_view kAbsentModel{};
inline constexpr std::string_view kAbsentPlain = "000";
inline constexpr std::string_view kAbsentDotted = "000.";
inline constexpr std::string_view kAbsentDb = ",000";
inline constexpr std::string_view kUnknownModel = "___";
inline constexpr std::string_view kUnknownPlain = "___";
inline constexpr std::string_view kUnknownDotted = "___.";
inline constexpr std::string_view kUnknownDb = ",---";
// The version text of a device version that could not be read (the number 0: none).
inline constexpr std::string_view kUnreadVersion = "0";

// The version word: a version number in bits 0 to 9 (0 means none) and a model code in bits 10
// to 15, stored low byte first wherever it is stored.
inline constexpr uint16_t kVersionNumberMask = 0x03FF;
inline constexpr int kModelCodeShift = 10;
inline constexpr uint8_t kMaxModelCode = 63;
inline constexpr uint16_t kMaxVersionNumber = 1023;

constexpr uint16_t VersionNumberOf(uint16_t word) {
    return static_cast<uint16_t>(word & kVersionNumberMask);
}
constexpr uint8_t ModelCodeOf(uint16_t word) {
    return static_cast<uint8_t>(word >> kModelCodeShift);
}
// Expects number <= kMaxVersionNumber and model <= kMaxModelCode.
constexpr uint16_t MakeVersionWord(uint16_t number, uint8_t model) {
    return static_cast<uint16_t>((model << kModelCodeShift) | (number & kVersionNumberMask));
}

// Model codes with a name; every other code is unknown.
inline constexpr uint8_t kModelK2 = 1;  // has no GPS receiver and no GPS database
inline constexpr uint8_t kModelK4 = 3;
inline constexpr uint8_t kModelK4Velo = 4;
inline constexpr uint8_t kModelK9 = 7;
inline constexpr uint8_t kModelK9Velo = 8;
// Held in a model code member while none is known: the device's versions were not read, or the
// package has no "MAI" image with a tagged trailer.
inline constexpr uint8_t kModelNotRead = 255;

// The name the window shows for a model code; nullptr for an unknown code.
const char* ModelName(uint8_t code);
// The code of the model that the window names so; 0 for a name of no model.
uint8_t ModelCodeNamed(std::string_view name);

// The forms below take the decimal text t of a number as "%d" writes it.

// ui and dsp columns: "00" + t + "." for one character, "0" + t + "." for two, t + "." otherwise
// (a longer text is neither cut nor padded). Callers pass one to four characters.
std::string DottedForm(std::string_view t);
// gps column: the dotted form without its final point.
std::string PlainForm(std::string_view t);

// True when t has eight digits forming YYYYMMDD with 2014 <= year <= 2114, 1 <= month <= 12 and
// 1 <= day <= 31 (the day is not checked against the month). A minus sign makes it invalid.
bool IsValidDate(std::string_view t);
// db column of a dated database: ",YYYY/MM/DD" for a text of eight characters; "" for any other
// length. Validity is the caller's check (IsValidDate).
std::string DateForm(std::string_view t);
// db column of a numbered database, two decimals: "0.0" + t, "0." + t, "d.dd" or "dd.dd" for one
// to four characters; "" (no form) for an empty text or five characters or more.
std::string DecimalForm(std::string_view t);

// Show a device version text of the state in the "Current Version" group. Each reads its member
// text once, writes statics through state.view() and changes no member.
// "0": ui "___." and model "___"; one to four characters: the dotted form; else nothing.
void ShowDeviceUiVersion(CQuillonState& state);
// "0": dsp "___."; one to four characters: the dotted form; else nothing.
void ShowDeviceDspVersion(CQuillonState& state);
// "0": gps "000" and db ",000" for a model 1 device, gps "___" for any other; one to four
// characters: the plain form; else gps "___".
void ShowDeviceGpsVersion(CQuillonState& state);

}  // namespace vantel
