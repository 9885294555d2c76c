/*
 * Checks how the VANTEL_TRACE variable decides whether the window writes a trace: none when it is
 * unset or empty, appending when it names a file, and one message when that file cannot be
 * written. The variable belongs to the whole process, so tests set it through a scope object.
 */
#include "app/window_trace.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testkit/temp_dir.h"
#include "testkit/trace_file.h"

namespace vantel {
namespace {

// Sets VANTEL_TRACE for one test and unsets it after.
class TraceVariable {
  public:
    // The 1 lets setenv replace a value that is already there.
    explicit TraceVariable(const std::string& value) { ::setenv(kTraceVariable, value.c_str(), 1); }
    ~TraceVariable() { ::unsetenv(kTraceVariable); }
    TraceVariable(const TraceVariable&) = delete;
    TraceVariable& operator=(const TraceVariable&) = delete;
};

TEST(WindowTrace, UnsetOrEmptyMeansNoTrace) {
    std::ostringstream errors;
    ::unsetenv(kTraceVariable);
    EXPECT_FALSE(OpenWindowTrace(errors));
    const TraceVariable empty("");
    EXPECT_FALSE(OpenWindowTrace(errors));
    EXPECT_EQ(errors.str(), "");
}

TEST(WindowTrace, AppendsToTheNamedFile) {
    testing::TempDir dir;
    const auto path = dir.Path() / "window-trace.txt";
    std::ofstream(path) << "# an earlier session\n";
    const TraceVariable variable(path.string());
    std::ostringstream errors;
    EXPECT_TRUE(OpenWindowTrace(errors));
    EXPECT_TRUE(OpenWindowTrace(errors));
    const std::vector<std::string> lines = testing::FileLines(path);
    // One earlier line plus one header for each of the two opens, so nothing was truncated.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], "# an earlier session");
    EXPECT_TRUE(lines[2].starts_with("# wire trace opened ")) << lines[2];
    EXPECT_EQ(errors.str(), "");
}

TEST(WindowTrace, UnwritableFileIsToldAndTheWindowRunsWithout) {
    testing::TempDir dir;
    // A folder cannot be opened for writing even by root, so this fails under any user.
    const TraceVariable variable(dir.Path().string());
    std::ostringstream errors;
    EXPECT_FALSE(OpenWindowTrace(errors));
    EXPECT_EQ(errors.str(), "vantel-gui: cannot write the trace file " + dir.Path().string() +
                                " (VANTEL_TRACE); running without a trace\n");
}

}  // namespace
}  // namespace vantel
