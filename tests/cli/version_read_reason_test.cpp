/*
 * Pins the wording that explains a failed version read. The first test gives step failures
 * straight to the formatter; the second puts one into a read result and expects a full sentence
 * for a lost read and an empty text otherwise.
 */
#include "cli/version_read_reason.h"

#include <gtest/gtest.h>

#include <string>

namespace vantel::cli {
namespace {

// What the end-to-end table of queries_sim_test.cpp leaves out, and a single attempt.
TEST(UiStepFailureText, NamesTheStepAndWhatCame) {
    const struct {
        UiStepFailure failure;
        std::string text;
    } cases[] = {
        {{QueryOutcome::Answered, DeviceReply::Nothing, 1}, "SWV answer: version number 0"},
        {{QueryOutcome::NoDevice, DeviceReply::Nothing, 2},
         "SWV discovery: no device announced itself, tried twice"},
        {{QueryOutcome::NoDataAck, DeviceReply::Other, 1}, "SWV data echo: wrong answer"},
        {{QueryOutcome::NoAnswer, DeviceReply::Nothing, 2}, "SWV command: no answer, tried twice"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UiStepFailureText(c.failure), c.text);
    }
}

TEST(VersionReadReason, OnlyALostReadHasOne) {
    // The same failure goes into the lost and the not-found read, so the empty text for the latter
    // is due to the read's result and not to a missing failure.
    const UiStepFailure silent{QueryOutcome::NoSync, DeviceReply::Nothing, 2};
    EXPECT_EQ(VersionReadReason({VersionRead::Lost, silent}, "/dev/ttyACM0"),
              "the device on /dev/ttyACM0 announced itself but its UI version could not be read "
              "(SWV greeting: no answer, tried twice)");
    EXPECT_EQ(VersionReadReason({VersionRead::Connected, {}}, "/dev/ttyACM0"), "");
    EXPECT_EQ(VersionReadReason({VersionRead::NotFound, silent}, ""), "");
}

}  // namespace
}  // namespace vantel::cli
