/*
 * Checks the one-line progress display of a single transfer and the helpers that format its byte
 * counts and durations. The fixture feeds the line a virtual clock and a byte counter that the
 * tests set by hand, so rates and estimates come out exact. The tests empty the stream between
 * steps to see what one call wrote.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testkit/virtual_clock.h"

namespace vantel::cli {
namespace {

class ProgressLineTest : public ::testing::Test {
  protected:
    std::ostringstream out;
    testing::VirtualClock clock;
    uint64_t bytes = 0;
    // Declared last: the stream, the clock and the counter it refers to are built before it and
    // destroyed after it.
    ProgressLine line{out, clock, [this] { return bytes; }};
};

TEST_F(ProgressLineTest, ShowsThePartTheBarTheBytesTheRateAndTheTimeLeft) {
    line.Update({"UI", 100, 0});
    EXPECT_EQ(out.str(), "\rUI         [------------------------] 0%  0 B  0 B/s  --:-- left");
    out.str("");
    clock.Advance(2000);
    bytes = 10240;
    // 10240 bytes in 2 s give 5.0 KiB/s, and 25% fills 6 of the 24 cells.
    line.Update({"UI", 100, 25});
    // 25 of 100 in 2 s: 6 s for the other 75.
    EXPECT_EQ(out.str(),
              "\rUI         [######------------------] 25%  10.0 KiB  5.0 KiB/s  0:06 left");
}

TEST_F(ProgressLineTest, RedrawsAtMostEvery100MsButAtOnceWhenFull) {
    line.Update({"UI", 100, 0});
    clock.Advance(50);
    out.str("");
    line.Update({"UI", 100, 10});
    EXPECT_EQ(out.str(), "");
    clock.Advance(50);
    line.Update({"UI", 100, 20});
    EXPECT_NE(out.str(), "");
    out.str("");
    line.Update({"UI", 100, 100});
    EXPECT_NE(out.str().find("100%"), std::string::npos);
}

TEST_F(ProgressLineTest, EachPartAndEachMessageStartsOnALineOfItsOwn) {
    line.Update({"UI", 100, 0});
    line.Update({"DSP", 100, 50});
    // The line break must stand directly before the carriage return that starts the DSP line, so
    // the UI line stays on screen.
    EXPECT_EQ(out.str().find("\n\rDSP"), out.str().find("\rDSP") - 1);
    line.Interrupt();
    EXPECT_EQ(out.str().back(), '\n');
    out.str("");
    line.Interrupt();  // nothing drawn since: nothing to end
    // An update with an empty label draws nothing.
    line.Update({"", 100, 0});
    EXPECT_EQ(out.str(), "");
}

TEST_F(ProgressLineTest, AShorterLineWipesTheRestOfALongerOne) {
    line.Update({"UI", 100, 0});
    clock.Advance(1000);
    bytes = 5 * 1024 * 1024;
    out.str("");
    line.Update({"UI", 100, 100});
    const std::string full = out.str();
    out.str("");
    // Lets the 100 ms redraw limit pass, so that the next update is drawn.
    clock.Advance(100);
    line.Update({"UI", 50, 0});  // a new range: "0%" and no estimate yet, one character less
    // "0%" is two characters shorter than "100%" and "--:--" one longer than "0:00", so one space
    // of padding makes the lengths equal.
    EXPECT_EQ(out.str().size(), full.size());
    EXPECT_EQ(out.str().back(), ' ');
}

TEST(ProgressText, BytesAndDurations) {
    EXPECT_EQ(ByteCount(512), "512 B");
    EXPECT_EQ(ByteCount(1536), "1.5 KiB");
    EXPECT_EQ(ByteCount(3 * 1024 * 1024), "3.0 MiB");
    // A negative duration stands for an unknown one.
    EXPECT_EQ(Duration(-1), "--:--");
    EXPECT_EQ(Duration(0), "0:00");
    EXPECT_EQ(Duration(125), "2:05");
}

}  // namespace
}  // namespace vantel::cli
