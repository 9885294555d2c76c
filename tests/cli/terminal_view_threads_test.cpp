/*
 * Two threads write to one view at once, and the stream and the message list are then checked for
 * lost or mixed messages. Both threads set and read the same label, so its stored text is
 * contended too.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/terminal_view.h"

namespace vantel::cli {
namespace {

// A download worker and the main thread use the view at once.
TEST(TerminalViewThreads, CallsFromTwoThreadsKeepEveryMessageWhole) {
    std::ostringstream stream;
    TerminalView view(stream);
    constexpr int kMessagesPerThread = 200;
    auto work = [&view](const std::string& text) {
        for (int i = 0; i < kMessagesPerThread; ++i) {
            view.SetText(ControlId::CurrentImageLabel, text);
            view.ShowMessage(text, MessageBoxStyle::Ok);
            view.Text(ControlId::CurrentImageLabel);
        }
    };
    std::thread worker(work, "worker");
    work("main");
    // The results are read after the join, when no other thread uses the view.
    worker.join();
    EXPECT_EQ(view.Messages().size(), 2u * kMessagesPerThread);
    std::istringstream lines(stream.str());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // A torn or mixed message would give a line that is neither word.
        EXPECT_TRUE(line == "worker" || line == "main") << line;
    }
    EXPECT_EQ(count, 2 * kMessagesPerThread);
}

}  // namespace
}  // namespace vantel::cli
