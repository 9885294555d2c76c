/*
 * Checks the text that the database and sound version queries return, both for good answers and
 * for each way the device can fail. Each test builds a bench whose scripted device is first told
 * how to answer or misbehave, then runs the query on the bench's state. Both queries share that
 * state's port, so a port found by one can be used by the other in a later call. The tests also
 * check whether the port is left open and that the view isn't touched.
 */
#include "protocol/predownload_queries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// Members are built in this order, and each later one uses those above it: the device needs a port
// from serial, and state needs the view, serial and the clock.
struct Bench {
    VirtualClock clock;
    ScriptedSerialSystem serial{clock};
    QueryDevice device{serial.AddPort("ttyACM0")};
    RecordingView view;
    CQuillonState state{view, serial, clock};
};

struct QueryCase {
    const char* name;
    std::function<void(QueryDevice&)> setup;
    std::string result;
    bool portOpenAfter = false;
};

// Eight characters are judged as a date, anything else is kept as a number. So -1234567, eight
// characters with its sign, becomes zeros, while -2147483648, with eleven, is returned as it is.
const QueryCase kDbCases[] = {
    {"a valid date", [](QueryDevice& d) { d.AnswerNumber("VBD", 20140312); }, "20140312"},
    {"the last valid date", [](QueryDevice& d) { d.AnswerNumber("VBD", 21141231); }, "21141231"},
    {"day 80", [](QueryDevice& d) { d.AnswerNumber("VBD", 20140380); }, "000000"},
    {"month 13", [](QueryDevice& d) { d.AnswerNumber("VBD", 20141301); }, "000000"},
    {"year 2013", [](QueryDevice& d) { d.AnswerNumber("VBD", 20131231); }, "000000"},
    {"a numbered database",
     [](QueryDevice& d) {
         // Low byte first: 0x04D2 is 1234.
         d.Answer("VBD", {0xD2, 0x04, 0x00, 0x00});
     },
     "1234"},
    {"negative eight characters",
     [](QueryDevice& d) { d.AnswerNumber("VBD", static_cast<uint32_t>(-1234567)); }, "000000"},
    {"negative of another length is kept",
     [](QueryDevice& d) { d.AnswerNumber("VBD", 0x80000000); }, "-2147483648"},
    {"wrong answer word", [](QueryDevice& d) { d.Misbehave("VBD", {Reply::WrongWord}); }, "000000"},
    {"data never acknowledged", [](QueryDevice& d) { d.Misbehave("VBD", {Reply::NoDataAck}); },
     "000000"},
    {"END never acknowledged", [](QueryDevice& d) { d.Misbehave("VBD", {Reply::NoEndAck}); },
     "000000"},
    {"no device", [](QueryDevice& d) { d.StopAnnouncing(); }, "000000"},
};

// Once the first data byte has come it is the result, even if a later ACK is missing, but only a
// complete exchange leaves the port open. Before that the length tells the failures apart: "00"
// for a wrong word, "000" for silence.
const QueryCase kSoundCases[] = {
    {"first data byte",
     [](QueryDevice& d) {
         d.Answer("VVR", {0x07, 0x00});
     },
     "7", true},
    {"second byte unused",
     [](QueryDevice& d) {
         d.Answer("VVR", {0x00, 0x05});
     },
     "0", true},
    {"unsigned",
     [](QueryDevice& d) {
         d.Answer("VVR", {0xFF, 0xFF});
     },
     "255", true},
    {"echo never acknowledged",
     [](QueryDevice& d) {
         d.Answer("VVR", {0x07, 0x00});
         d.Misbehave("VVR", {Reply::NoDataAck});
     },
     "7"},
    {"END never acknowledged",
     [](QueryDevice& d) {
         d.Answer("VVR", {0x07, 0x00});
         d.Misbehave("VVR", {Reply::NoEndAck});
     },
     "7"},
    {"wrong answer word", [](QueryDevice& d) { d.Misbehave("VVR", {Reply::WrongWord}); }, "00"},
    {"no answer", [](QueryDevice& d) { d.Misbehave("VVR", {Reply::Silent}); }, "000"},
    {"no data", [](QueryDevice& d) { d.Misbehave("VVR", {Reply::NoData}); }, "000"},
    {"answer slower than the version query would wait",
     [](QueryDevice& d) {
         d.Answer("VVR", {0x03, 0x00});
         // Together with the 1500 ms case this puts the query's deadline between 900 and 1500 ms.
         d.AnswerAfter(900);
     },
     "3", true},
    {"answer after its deadline", [](QueryDevice& d) { d.AnswerAfter(1500); }, "000"},
};

class DbVersion : public ::testing::TestWithParam<QueryCase> {};
class SoundVersion : public ::testing::TestWithParam<QueryCase> {};

TEST_P(DbVersion, IsTheDateOrNumberOrZeros) {
    Bench bench;
    // The device must be set up before the query, because it picks its behaviour when the command
    // arrives.
    GetParam().setup(bench.device);
    EXPECT_EQ(ReadDbVersion(bench.state), GetParam().result);
    EXPECT_FALSE(bench.state.m_port.IsOpen());
    EXPECT_TRUE(bench.view.Calls().empty());
}

TEST_P(SoundVersion, IsTheFirstDataByteOnceItCame) {
    Bench bench;
    GetParam().setup(bench.device);
    EXPECT_EQ(ReadSoundVersion(bench.state), GetParam().result);
    EXPECT_EQ(bench.state.m_port.IsOpen(), GetParam().portOpenAfter);
    EXPECT_TRUE(bench.view.Calls().empty());
}

// The case names contain spaces, which gtest doesn't allow in parameter names, so CaseName turns
// them into underscores.
INSTANTIATE_TEST_SUITE_P(Answers, DbVersion, ::testing::ValuesIn(kDbCases),
                         testing::CaseName<::testing::TestParamInfo<QueryCase>>);
INSTANTIATE_TEST_SUITE_P(Answers, SoundVersion, ::testing::ValuesIn(kSoundCases),
                         testing::CaseName<::testing::TestParamInfo<QueryCase>>);

TEST(PredownloadQueries, DbVersionWithoutADeviceTakesOneDiscovery) {
    Bench bench;
    bench.device.StopAnnouncing();
    ReadDbVersion(bench.state);
    // One sleep on the virtual clock stands for one round of discovery, so a second attempt would
    // show here.
    EXPECT_EQ(bench.clock.Sleeps().size(), 1u);
    EXPECT_TRUE(bench.device.Asked().empty());
}

TEST(PredownloadQueries, DbVersionSendsOneNakForAWrongAnswer) {
    Bench bench;
    bench.device.Misbehave("VBD", {Reply::WrongWord});
    ReadDbVersion(bench.state);
    // A repeated attempt would draw a second NAK, so the count also shows that the query isn't
    // retried.
    EXPECT_EQ(bench.device.NaksReceived(), 1);
}

TEST(PredownloadQueries, SoundVersionGoesOnWithTheRememberedPortAfterAFailedDiscovery) {
    Bench bench;
    bench.device.Answer("VVR", {0x09, 0x00});
    // No data was set for VBD, so the device sends four zero bytes, which read as the number 0. It
    // is an ASSERT because the next steps rely on the port being remembered.
    ASSERT_EQ(ReadDbVersion(bench.state), "0");  // finds the device and remembers its port
    bench.device.StopAnnouncing();
    EXPECT_EQ(ReadSoundVersion(bench.state), "9");
    // The database query gives up when discovery fails, although the remembered port would still
    // answer.
    EXPECT_EQ(ReadDbVersion(bench.state), "000000");
}

TEST(PredownloadQueries, SoundVersionWithoutAnyPortEverFoundIsZeros) {
    Bench bench;
    bench.device.StopAnnouncing();
    // With no port to fall back on, the result is the same as for a device that doesn't answer.
    EXPECT_EQ(ReadSoundVersion(bench.state), "000");
    EXPECT_TRUE(bench.device.Asked().empty());
    EXPECT_FALSE(bench.state.m_port.IsOpen());
}

}  // namespace
}  // namespace vantel
