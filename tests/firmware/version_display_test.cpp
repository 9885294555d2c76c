/*
 * Checks how version numbers, dates and model codes become text, and then what the ShowDevice
 * functions write to the window. The form functions work on strings alone and answer with an empty
 * text when they have no form for the input. The ShowDevice functions take the version and model
 * from CQuillonState and write through its view. RecordingView keeps those writes as a list, so a
 * write too many fails a case just like a missing one.
 */
#include "firmware/version_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/recording_view.h"

namespace vantel {
namespace {

using testing::RecordingView;

struct FormCase {
    std::string t;
    std::string dotted;
    std::string plain;
    std::string decimal;
};

// Numbers are padded with zeros to three digits and longer ones are not cut. The decimal form sets
// its point before the last two digits, so "7" gives 0.07 and "1023" gives 10.23.
TEST(VersionForms, PadShortNumbersAndLeaveLongOnesWhole) {
    const std::vector<FormCase> cases = {
        {"0", "000.", "000", "0.00"},       {"1", "001.", "001", "0.01"},
        {"7", "007.", "007", "0.07"},       {"10", "010.", "010", "0.10"},
        {"42", "042.", "042", "0.42"},      {"99", "099.", "099", "0.99"},
        {"100", "100.", "100", "1.00"},     {"123", "123.", "123", "1.23"},
        {"305", "305.", "305", "3.05"},     {"1023", "1023.", "1023", "10.23"},
        {"9999", "9999.", "9999", "99.99"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(DottedForm(c.t), c.dotted);
        EXPECT_EQ(PlainForm(c.t), c.plain);
        EXPECT_EQ(DecimalForm(c.t), c.decimal);
    }
}

TEST(VersionForms, DecimalFormHasNoFormOutsideOneToFourCharacters) {
    EXPECT_EQ(DecimalForm(""), "");
    EXPECT_EQ(DecimalForm("10000"), "");
    // The sign counts as a character, so this text is seven long.
    EXPECT_EQ(DecimalForm("-123456"), "");
}

struct DateCase {
    std::string t;
    bool valid;
};

// Year, month and day are checked separately: 2014 to 2114, 1 to 12 and 1 to 31. So 31 February
// passes. A text of eight characters that starts with a minus sign does not.
TEST(VersionForms, DatesAreValidWithinTheYearMonthAndDayLimits) {
    const std::vector<DateCase> cases = {
        {"20140101", true},   {"21141231", true},  {"20140231", true},  {"20140312", true},
        {"20131231", false},  {"21150101", false}, {"20141301", false}, {"20140001", false},
        {"20140100", false},  {"20140132", false}, {"-2014010", false}, {"2014010", false},
        {"201401011", false}, {"", false},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(IsValidDate(c.t), c.valid);
    }
}

TEST(VersionForms, DateFormPunctuatesEightCharacters) {
    EXPECT_EQ(DateForm("20140312"), ",2014/03/12");
    EXPECT_EQ(DateForm("21141231"), ",2114/12/31");
    EXPECT_EQ(DateForm("2014031"), "");
}

TEST(VersionForms, ModelTableNamesFiveCodes) {
    const std::vector<std::pair<uint8_t, std::string>> named = {
        {1, "K2"}, {3, "K4"}, {4, "K4 Velo"}, {7, "K9"}, {8, "K9 Velo"}};
    for (const auto& [code, name] : named) {
        // Stops the test on a missing name, before the comparison below would use a null pointer
        // as text.
        ASSERT_NE(ModelName(code), nullptr);
        EXPECT_EQ(ModelName(code), name);
    }
    // Kept as int so that a failure prints the number; a uint8_t would be printed as a character.
    for (const int code : {0, 2, 5, 6, 9, 63, 255}) {
        EXPECT_EQ(ModelName(static_cast<uint8_t>(code)), nullptr) << code;
    }
}

TEST(VersionWord, SplitsNumberAndModel) {
    constexpr uint16_t word = MakeVersionWord(1023, 8);
    // Model 8 shifted by ten bits is 0x2000, and 1023 fills the ten bits below it.
    static_assert(word == 0x23FF);
    EXPECT_EQ(VersionNumberOf(word), 1023);
    EXPECT_EQ(ModelCodeOf(word), 8);
    EXPECT_EQ(VersionNumberOf(MakeVersionWord(5, 63)), 5);
    EXPECT_EQ(ModelCodeOf(MakeVersionWord(5, 63)), 63);
}

// What one ShowDevice* call writes, starting from a window with no texts.
struct ShowCase {
    std::string text;
    uint8_t model;
    // An empty list means that nothing may be written, so the window keeps the text it has.
    std::vector<RecordingView::Call> calls;
};

RecordingView::Call Text(ControlId id, std::string text) {
    return {RecordingView::Kind::Text, id, std::move(text)};
}

class ShowDeviceVersion : public ::testing::Test {
  protected:
    // Must be declared before state_, which is constructed from it.
    RecordingView view_;
    CQuillonState state_{view_};
};

TEST_F(ShowDeviceVersion, Ui) {
    // "0" stands for an unknown version here: it blanks the number and the model text as well.
    // Texts of no or of five characters write nothing. The model column is not used, since the
    // loop does not put it into the state.
    const std::vector<ShowCase> cases = {
        {"0", 3, {Text(ControlId::DeviceUi, "___."), Text(ControlId::DeviceModel, "___")}},
        {"1", 3, {Text(ControlId::DeviceUi, "001.")}},
        {"1023", 3, {Text(ControlId::DeviceUi, "1023.")}},
        {"", 3, {}},
        {"10000", 3, {}},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.text);
        view_.Clear();
        state_.m_deviceUiVersion = c.text;
        ShowDeviceUiVersion(state_);
        EXPECT_EQ(view_.Calls(), c.calls);
    }
}

TEST_F(ShowDeviceVersion, Dsp) {
    // Zero blanks the DSP number but leaves the model text alone, unlike the UI version.
    const std::vector<ShowCase> cases = {
        {"0", 3, {Text(ControlId::DeviceDsp, "___.")}},
        {"99", 3, {Text(ControlId::DeviceDsp, "099.")}},
        {"100", 3, {Text(ControlId::DeviceDsp, "100.")}},
        {"12345", 3, {}},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.text);
        view_.Clear();
        state_.m_deviceDspVersion = c.text;
        ShowDeviceDspVersion(state_);
        EXPECT_EQ(view_.Calls(), c.calls);
    }
}

TEST_F(ShowDeviceVersion, GpsDependsOnTheModelOnlyForZero) {
    // Zero shows as 000 on model 1, which also sets the database text, and as blanks on model 3. A
    // text without a form writes blanks here, where the UI and DSP functions write nothing.
    const std::vector<ShowCase> cases = {
        {"0", 1, {Text(ControlId::DeviceGps, "000"), Text(ControlId::DeviceDb, ",000")}},
        {"0", 3, {Text(ControlId::DeviceGps, "___")}},
        {"1", 1, {Text(ControlId::DeviceGps, "001")}},
        {"42", 7, {Text(ControlId::DeviceGps, "042")}},
        {"", 3, {Text(ControlId::DeviceGps, "___")}},
        {"10000", 3, {Text(ControlId::DeviceGps, "___")}},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.text + " model " + std::to_string(c.model));
        view_.Clear();
        state_.m_deviceGpsVersion = c.text;
        // Set before the call, because the function reads the model from the state when the
        // version is zero.
        state_.m_deviceModelCode = c.model;
        ShowDeviceGpsVersion(state_);
        EXPECT_EQ(view_.Calls(), c.calls);
    }
}

}  // namespace
}  // namespace vantel
