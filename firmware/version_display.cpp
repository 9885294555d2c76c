/*
 * Formats version numbers held as decimal text and writes the device's versions to the window. The
 * form functions only build strings, choosing the padding by the number of characters and not by
 * the value. The three Show functions each take one text from the state, test it for the unread
 * marker first, then for a length of one to four, and pass it to a form. Only the GPS one also
 * depends on the device's model code.
 */
#include "firmware/version_display.h"

#include <algorithm>

namespace vantel {
namespace {

constexpr size_t kDateLength = 8;
constexpr int kFirstValidYear = 2014;
constexpr int kLastValidYear = 2114;
constexpr int kMonthsPerYear = 12;
constexpr int kMaxDayOfMonth = 31;
constexpr size_t kMaxShownDigits = 4;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Expects digits only and few of them: other characters would give a meaningless value, and
// nothing guards against overflow. IsValidDate ensures both before calling.
int DecimalValue(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// One to four characters: the texts the device and file columns can show as a version.
bool IsShowableVersion(std::string_view t) {
    return !t.empty() && t.size() <= kMaxShownDigits;
}

}  // namespace

const char* ModelName(uint8_t code) {
    switch (code) {
        case kModelK2:
            return "K2";
        case kModelK4:
            return "K4";
        case kModelK4Velo:
            return "K4 Velo";
        case kModelK9:
            return "K9";
        case kModelK9Velo:
            return "K9 Velo";
        default:
            return nullptr;
    }
}

uint8_t ModelCodeNamed(std::string_view name) {
    // Each code listed here needs a case in ModelName, since comparing the name with a null
    // pointer is undefined. A new model therefore goes into both places.
    for (const uint8_t code : {kModelK2, kModelK4, kModelK4Velo, kModelK9, kModelK9Velo}) {
        if (name == ModelName(code)) {
            return code;
        }
    }
    return 0;
}

std::string PlainForm(std::string_view t) {
    switch (t.size()) {
        case 1:
            return "00" + std::string(t);
        case 2:
            return "0" + std::string(t);
        // An empty text also lands here and comes back empty, without padding.
        default:
            return std::string(t);
    }
}

std::string DottedForm(std::string_view t) {
    return PlainForm(t) + ".";
}

bool IsValidDate(std::string_view t) {
    // Must come before the conversions below, which rely on eight digits. The text 20230231
    // passes, as the day is held only to 31.
    if (t.size() != kDateLength || !std::all_of(t.begin(), t.end(), IsDigit)) {
        return false;
    }
    const int year = DecimalValue(t.substr(0, 4));
    const int month = DecimalValue(t.substr(4, 2));
    const int day = DecimalValue(t.substr(6, 2));
    return year >= kFirstValidYear && year <= kLastValidYear && month >= 1 &&
           month <= kMonthsPerYear && day >= 1 && day <= kMaxDayOfMonth;
}

// Cuts by position alone, so -1234567, also eight characters, would become ",-123/45/67".
std::string DateForm(std::string_view t) {
    if (t.size() != kDateLength) {
        return {};
    }
    std::string form = ",";
    form.append(t.substr(0, 4)).append("/").append(t.substr(4, 2)).append("/").append(t.substr(6));
    return form;
}

std::string DecimalForm(std::string_view t) {
    switch (t.size()) {
        case 1:
            return "0.0" + std::string(t);
        case 2:
            return "0." + std::string(t);
        case 3:
        case 4: {
            // The last two characters are the decimals: 123 becomes 1.23 and 1234 becomes 12.34.
            const size_t point = t.size() - 2;
            return std::string(t.substr(0, point)) + "." + std::string(t.substr(point));
        }
        default:
            return {};
    }
}

void ShowDeviceUiVersion(CQuillonState& state) {
    const std::string t = state.m_deviceUiVersion.Get();
    MainWindowView& view = state.view();
    // Tested before the length, because "0" is itself one character and would otherwise be shown
    // as "000.".
    if (t == kUnreadVersion) {
        view.SetText(ControlId::DeviceUi, kUnknownDotted);
        view.SetText(ControlId::DeviceModel, kUnknownModel);
        return;
    }
    // An empty or longer text writes nothing, so the static keeps what it showed before.
    if (IsShowableVersion(t)) {
        view.SetText(ControlId::DeviceUi, DottedForm(t));
    }
}

void ShowDeviceDspVersion(CQuillonState& state) {
    const std::string t = state.m_deviceDspVersion.Get();
    MainWindowView& view = state.view();
    if (t == kUnreadVersion) {
        view.SetText(ControlId::DeviceDsp, kUnknownDotted);
        return;
    }
    if (IsShowableVersion(t)) {
        view.SetText(ControlId::DeviceDsp, DottedForm(t));
    }
}

// The model code must be in the state before this runs, as it decides how an unread version is
// shown. Unlike the other two, this one always writes the GPS static, so no earlier text remains
// there.
void ShowDeviceGpsVersion(CQuillonState& state) {
    const std::string t = state.m_deviceGpsVersion.Get();
    MainWindowView& view = state.view();
    if (t == kUnreadVersion) {
        if (state.m_deviceModelCode == kModelK2) {
            view.SetText(ControlId::DeviceGps, kAbsentPlain);
            view.SetText(ControlId::DeviceDb, kAbsentDb);
            return;
        }
        view.SetText(ControlId::DeviceGps, kUnknownPlain);
        return;
    }
    if (!IsShowableVersion(t)) {
        view.SetText(ControlId::DeviceGps, kUnknownPlain);
        return;
    }
    view.SetText(ControlId::DeviceGps, PlainForm(t));
}

}  // namespace vantel
