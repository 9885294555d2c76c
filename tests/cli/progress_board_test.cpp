/*
 * Checks terminal output that several ports share: a board that redraws a block of rows in place,
 * and a stream that puts a prefix before whole lines. A virtual clock drives the board's redraw
 * limit, so no test has to sleep.
 */
#include "cli/progress_board.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include "cli/prefixed_lines.h"
#include "testkit/virtual_clock.h"

namespace vantel::cli {
namespace {

TEST(ProgressBoard, DrawsOneLinePerPortAndRedrawsThemInPlace) {
    std::ostringstream out;
    testing::VirtualClock clock;
    ProgressBoard board(out, clock, {"/dev/ttyACM0", "/dev/ttyACM10"});
    board.Row(1).Update({"UI", 100, 50});
    EXPECT_EQ(out.str(),
              "\r\x1b[2K/dev/ttyACM0              [------------------------] 0%\n"
              "\r\x1b[2K/dev/ttyACM10  UI         [############------------] 50%\n");
    out.str("");
    // The cursor goes up two lines, one per port, before both rows are written again. 50 of 100
    // fills 12 of the bar's 24 cells.
    board.Row(0).Update({"DSP", 10, 10});
    EXPECT_EQ(out.str(),
              "\x1b[2A"
              "\r\x1b[2K/dev/ttyACM0   DSP        [########################] 100%\n"
              "\r\x1b[2K/dev/ttyACM10  UI         [############------------] 50%\n");
}

TEST(ProgressBoard, RedrawsAtMostEvery100MsButAtOnceForANewPart) {
    std::ostringstream out;
    testing::VirtualClock clock;
    ProgressBoard board(out, clock, {"a", "b"});
    board.Row(0).Update({"UI", 100, 1});
    out.str("");
    clock.Advance(50);
    // The limit is shared by the rows: row 1 has not been updated before, yet it waits because row
    // 0 was drawn 50 ms ago.
    board.Row(1).Update({"", 100, 2});
    board.Row(0).Update({"UI", 100, 3});
    EXPECT_EQ(out.str(), "");
    board.Row(1).Update({"GPS", 100, 4});
    EXPECT_NE(out.str(), "");
}

TEST(PrefixedLines, WritesWholeLinesEachAfterThePrefix) {
    std::ostringstream out;
    std::mutex mutex;
    {
        PrefixedLines lines(out, mutex, "p: ");
        // An unfinished line is held back even on a flush; the rest of it completes "two", and the
        // destructor ends "three".
        lines << "one\ntw" << std::flush;
        EXPECT_EQ(out.str(), "p: one\n");
        lines << "o\n\nthree";
    }
    EXPECT_EQ(out.str(), "p: one\np: two\np: \np: three\n");
}

}  // namespace
}  // namespace vantel::cli
