/*
 * Runs ReadDeviceVersions against a scripted serial device under a virtual clock and checks what
 * reaches the view, the state and the wire. A test builds a new Bench, loads the device with
 * answers, may then replace some of them with failures, and runs the read. The table compares
 * whole situations: shown texts, stored values and the words asked. The single tests after it
 * cover discovery counts, a second read, call order, failure details and late answers.
 */
#include "protocol/version_query.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "firmware/version_display.h"
#include "testkit/recording_view.h"
#include "testkit/scripted_serial.h"
#include "testkit/virtual_clock.h"
#include "tests/protocol/query_device.h"

namespace vantel {
namespace {

using testing::QueryDevice;
using testing::RecordingView;
using testing::Reply;
using testing::ScriptedSerialSystem;
using testing::VirtualClock;
using Asked = std::vector<std::string>;

// A device on one scripted port, and the window object that queries it.
struct Bench {
    // Each member is built from ones above it: serial needs the clock, device a port of serial,
    // state the view, serial and clock. Keep this order.
    VirtualClock clock;
    ScriptedSerialSystem serial{clock};
    QueryDevice device{serial.AddPort("ttyACM0")};
    RecordingView view;
    CQuillonState state{view, serial, clock};
};

// The firmware versions of a device; the model code rides in every word, as a device sends it.
void Versions(QueryDevice& device, uint8_t model, uint16_t ui, uint16_t dsp, uint16_t gps) {
    device.AnswerWord("SWV", MakeVersionWord(ui, model));
    device.AnswerWord("VDF", MakeVersionWord(dsp, model));
    device.AnswerWord("VSF", MakeVersionWord(gps, model));
}

struct Shown {
    std::string model, ui, dsp, gps, db, status;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << '[' << s.model << "|" << s.ui << "|" << s.dsp << "|" << s.gps << "|" << s.db
               << "|" << s.status << ']';
}

// Filled by position, so the order here must stay that of Shown's fields.
Shown ShownIn(const RecordingView& view) {
    return {view.Text(ControlId::DeviceModel), view.Text(ControlId::DeviceUi),
            view.Text(ControlId::DeviceDsp),   view.Text(ControlId::DeviceGps),
            view.Text(ControlId::DeviceDb),    view.Text(ControlId::ConnectionStatus)};
}

struct VersionCase {
    const char* name;
    std::function<void(QueryDevice&)> setup;
    Shown shown;
    int result;
    // 255 when the SWV step failed, 0 when it answered with the unknown code 5.
    uint8_t modelCode;
    // Stored without the padding of the shown text: version 5 shows as "005." and is stored as
    // "5". A failed step stores "0", and the GPS step that a K2 skips leaves its text empty.
    std::vector<std::string> texts;  // m_deviceUiVersion, m_deviceDspVersion, m_deviceGpsVersion
    Asked asked;
};

const Asked kAll = {"SWV", "VDF", "VSF", "VBD"};

// The four steps share one retry: the first failure may be asked again, a later one stands, so
// asked repeats at most one word. A failed step does not end the read, and the next words are
// still asked, except that a K2 stops after VDF.
const VersionCase kCases[] = {
    {"no device",
     [](QueryDevice& d) { d.StopAnnouncing(); },
     {"___", "___.", "___.", "___", ",---", "Disconnected!"},
     0,
     255,
     {"0", "0", "0"},
     {}},
    {"K2 answering every step",
     [](QueryDevice& d) { Versions(d, 1, 5, 3, 0); },
     {"K2", "005.", "003.", "000", ",000", "Connected!"},
     1,
     1,
     {"5", "3", ""},
     {"SWV", "VDF"}},
    {"K2 whose DSP step fails still ends after it",
     [](QueryDevice& d) {
         Versions(d, 1, 5, 3, 0);
         // One scripted reply is used up per asking, so two are needed to fail both the first try
         // and the retry. GPS and database show zeros although they are not asked for.
         d.Misbehave("VDF", {Reply::Silent, Reply::Silent});
     },
     {"K2", "005.", "___.", "000", ",000", "Connected!"},
     1,
     1,
     {"5", "0", ""},
     {"SWV", "VDF", "VDF"}},
    {"K4 answering every step",
     [](QueryDevice& d) {
         Versions(d, 3, 5, 42, 2);
         d.AnswerNumber("VBD", 20140312);
     },
     {"K4", "005.", "042.", "002", ",2014/03/12", "Connected!"},
     1,
     3,
     {"5", "42", "2"},
     kAll},
    {"device failing SWV twice",
     [](QueryDevice& d) {
         Versions(d, 3, 5, 3, 2);
         d.AnswerNumber("VBD", 20140312);
         // SWV takes the retry and the later steps still run. With no model known, the valid date
         // from VBD is shown as ---.
         d.Misbehave("SWV", {Reply::Silent, Reply::NoEndAck});
     },
     {"___", "___.", "003.", "002", ",---", "Disconnected!"},
     0,
     255,
     {"0", "3", "2"},
     {"SWV", "SWV", "VDF", "VSF", "VBD"}},
    {"unknown model 5 shows its code",
     [](QueryDevice& d) {
         // An unknown code is no failure: the read ends Connected, the number stands as the model
         // name, and VBD is asked once although the retry is unspent.
         Versions(d, 5, 7, 8, 9);
         d.AnswerNumber("VBD", 20140312);
     },
     {"5", "007.", "008.", "009", ",---", "Connected!"},
     1,
     0,
     {"7", "8", "9"},
     kAll},
    {"version number 0 fails SWV and spends the retry",
     [](QueryDevice& d) {
         Versions(d, 3, 0, 3, 2);
         d.AnswerNumber("VBD", 20140312);
         // One wrong reply is enough: the 0 from SWV has used up the retry without SWV being asked
         // again, so VDF is not repeated.
         d.Misbehave("VDF", {Reply::WrongWord});
     },
     {"___", "___.", "___.", "002", ",---", "Disconnected!"},
     0,
     255,
     {"0", "0", "2"},
     kAll},
    {"first failure in step 3 retried, a second in step 4 not",
     [](QueryDevice& d) {
         Versions(d, 7, 10, 20, 30);
         d.AnswerNumber("VBD", 20140312);
         d.Misbehave("VSF", {Reply::NoDataAck});
         // A second asking would get the valid date, so the --- shows that the retry already went
         // to VSF.
         d.Misbehave("VBD", {Reply::NoData});
     },
     {"K9", "010.", "020.", "030", ",---", "Connected!"},
     1,
     7,
     {"10", "20", "30"},
     {"SWV", "VDF", "VSF", "VSF", "VBD"}},
    {"dated database of 2013 is retried, then unknown",
     [](QueryDevice& d) {
         Versions(d, 3, 5, 3, 2);
         d.AnswerNumber("VBD", 20131231);
     },
     {"K4", "005.", "003.", "002", ",---", "Connected!"},
     1,
     3,
     {"5", "3", "2"},
     {"SWV", "VDF", "VSF", "VBD", "VBD"}},
    {"dated database above 2^31 prints negative and is no date",
     [](QueryDevice& d) {
         Versions(d, 7, 5, 3, 2);
         // 0xFEDCBA98 is 4275878552, which as a signed 32 bit number is -19088744 and holds no
         // year, month and day.
         d.AnswerNumber("VBD", 0xFEDCBA98);
     },
     {"K9", "005.", "003.", "002", ",---", "Connected!"},
     1,
     7,
     {"5", "3", "2"},
     {"SWV", "VDF", "VSF", "VBD", "VBD"}},
    {"numbered database of 12345 is retried, then unknown",
     [](QueryDevice& d) {
         Versions(d, 4, 5, 3, 2);
         // Low byte first: 0x39, 0x30 is 0x3039, or 12345, which is refused for this model with
         // its numbered database.
         d.Answer("VBD", {0x39, 0x30, 0x00, 0x00});
     },
     {"K4 Velo", "005.", "003.", "002", ",---", "Connected!"},
     1,
     4,
     {"5", "3", "2"},
     {"SWV", "VDF", "VSF", "VBD", "VBD"}},
    {"numbered database reads the first two bytes only",
     [](QueryDevice& d) {
         Versions(d, 8, 1023, 99, 100);
         // 0xD2, 0x04 is 0x04D2, or 1234, shown as 12.34; the two 0xFF bytes would change the
         // number if they were read.
         d.Answer("VBD", {0xD2, 0x04, 0xFF, 0xFF});
     },
     {"K9 Velo", "1023.", "099.", "100", "12.34", "Connected!"},
     1,
     8,
     {"1023", "99", "100"},
     kAll},
    {"the model bits of the DSP and GPS words are ignored",
     [](QueryDevice& d) {
         d.AnswerWord("SWV", MakeVersionWord(5, 3));
         // Model 1 is a K2, so taking the model from this word would change the name and end the
         // read before VSF.
         d.AnswerWord("VDF", MakeVersionWord(6, 1));
         d.AnswerWord("VSF", MakeVersionWord(7, 63));
         d.AnswerNumber("VBD", 5);
     },
     {"K4", "005.", "006.", "007", ",---", "Connected!"},
     1,
     3,
     {"5", "6", "7"},
     {"SWV", "VDF", "VSF", "VBD", "VBD"}},
};

class VersionQuery : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionQuery, ShowsStoresAndReturnsWhatTheDeviceAnswered) {
    const VersionCase& c = GetParam();
    Bench bench;
    c.setup(bench.device);
    EXPECT_EQ(ReadDeviceVersions(bench.state).read == VersionRead::Connected, c.result == 1);
    EXPECT_EQ(ShownIn(bench.view), c.shown);
    EXPECT_EQ(bench.state.m_deviceModelCode, c.modelCode);
    EXPECT_EQ(bench.state.m_deviceUiVersion.Get(), c.texts[0]);
    EXPECT_EQ(bench.state.m_deviceDspVersion.Get(), c.texts[1]);
    EXPECT_EQ(bench.state.m_deviceGpsVersion.Get(), c.texts[2]);
    EXPECT_EQ(bench.device.Asked(), c.asked);
    EXPECT_FALSE(bench.state.m_port.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Situations, VersionQuery, ::testing::ValuesIn(kCases),
                         testing::CaseName<::testing::TestParamInfo<VersionCase>>);

// Four steps and the one shared retry make five discoveries: a missing device does not cut the
// read short.
TEST(VersionQueryRun, WithoutADeviceDiscoversFiveTimes) {
    Bench bench;
    bench.device.StopAnnouncing();
    ReadDeviceVersions(bench.state);
    // Each transaction starts with a discovery, and only discovery pauses.
    EXPECT_EQ(bench.clock.Sleeps().size(), 5u);
}

TEST(VersionQueryRun, ResetsTheModelCodeBeforeItAsks) {
    Bench bench;
    Versions(bench.device, 3, 5, 3, 2);
    bench.device.AnswerNumber("VBD", 20140312);
    ASSERT_EQ(ReadDeviceVersions(bench.state).read, VersionRead::Connected);
    // The first read left model code 3; without the reset it would survive the failed second read
    // as if the K4 were still there.
    bench.device.StopAnnouncing();
    EXPECT_NE(ReadDeviceVersions(bench.state).read, VersionRead::Connected);
    EXPECT_EQ(bench.state.m_deviceModelCode, 255);
    EXPECT_EQ(bench.view.Text(ControlId::ConnectionStatus), "Disconnected!");
}

TEST(VersionQueryRun, EnablesTheButtonsAndCloseItemInOrderThenSetsTheStatus) {
    Bench bench;
    Versions(bench.device, 1, 5, 3, 0);
    ReadDeviceVersions(bench.state);
    using Kind = RecordingView::Kind;
    // Version texts are dropped and the rest kept in call order. The status is kept wherever it is
    // written, so its single entry in expected also proves that it is written once, at the end.
    std::vector<RecordingView::Call> tail;
    for (const auto& call : bench.view.Calls()) {
        if (call.kind == Kind::Enable || call.kind == Kind::CloseMenuItem ||
            call.id == ControlId::ConnectionStatus) {
            tail.push_back(call);
        }
    }
    const std::vector<RecordingView::Call> expected = {
        {Kind::Enable, ControlId::ReadVersion, {}, 1},
        {Kind::Enable, ControlId::Open, {}, 1},
        {Kind::Enable, ControlId::StartDownload, {}, 1},
        {Kind::Enable, ControlId::Close, {}, 1},
        {Kind::CloseMenuItem, ControlId::CurrentImageLabel, {}, 1},
        {Kind::Text, ControlId::ConnectionStatus, "Connected!"},
    };
    EXPECT_EQ(tail, expected);
}

// A read that ends Lost tells how its UI step failed: the last transaction and how many it ran.
TEST(VersionQueryRun, TellsHowTheUiStepFailed) {
    const struct {
        const char* name;
        std::function<void(QueryDevice&)> setup;
        VersionReadResult expected;
    } cases[] = {
        {"answering", [](QueryDevice&) {}, {VersionRead::Connected, {}}},
        {"absent",
         [](QueryDevice& d) { d.StopAnnouncing(); },
         {VersionRead::NotFound, {QueryOutcome::NoDevice, DeviceReply::Nothing, 2}}},
        {"silent twice",
         [](QueryDevice& d) {
             d.Misbehave("SWV", {Reply::Silent, Reply::Silent});
         },
         {VersionRead::Lost, {QueryOutcome::NoAnswer, DeviceReply::Nothing, 2}}},
        {"the retry ends otherwise",
         [](QueryDevice& d) {
             // The last attempt is the one reported, so WrongWord hides the earlier silence.
             d.Misbehave("SWV", {Reply::Silent, Reply::WrongWord});
         },
         {VersionRead::Lost, {QueryOutcome::WrongAnswer, DeviceReply::Other, 2}}},
        {"version number 0 is not retried",
         [](QueryDevice& d) { d.AnswerWord("SWV", MakeVersionWord(0, 3)); },
         {VersionRead::Lost, {QueryOutcome::Answered, DeviceReply::Nothing, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        Versions(bench.device, 3, 5, 3, 2);
        bench.device.AnswerNumber("VBD", 20140312);
        // Runs after the standard answers so that it can replace them: the SWV word with version 0
        // takes the place of version 5.
        c.setup(bench.device);
        const VersionReadResult result = ReadDeviceVersions(bench.state);
        EXPECT_EQ(result.read, c.expected.read);
        EXPECT_EQ(result.ui.outcome, c.expected.ui.outcome);
        EXPECT_EQ(result.ui.reply, c.expected.ui.reply);
        EXPECT_EQ(result.ui.attempts, c.expected.ui.attempts);
    }
}

TEST(VersionQueryRun, MissesAnAnswerWordLaterThanItsDeadline) {
    Bench bench;
    Versions(bench.device, 3, 5, 3, 2);
    // Past the 100 ms deadline and the one read time-out (80 ms for three bytes) a wait may
    // overrun; the sound query would still take it.
    bench.device.AnswerAfter(200);
    // A wait ends after 100 + 80 = 180 ms at the latest, so an answer after 200 ms has to be
    // missed.
    EXPECT_NE(ReadDeviceVersions(bench.state).read, VersionRead::Connected);
    EXPECT_EQ(bench.view.Text(ControlId::DeviceUi), "___.");
}

}  // namespace
}  // namespace vantel
