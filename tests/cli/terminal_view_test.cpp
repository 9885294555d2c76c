/*
 * Checks the view that stands in for a window on a terminal. Messages are written to the stream
 * and kept in a list, while the text, enabled and checked states of controls are just stored.
 * Changes to the label, range and position of the progress are passed on to a sink, which is
 * interrupted before a message so that the two do not share a line.
 */
#include "cli/terminal_view.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantel::cli {
namespace {

TEST(TerminalView, MessagesGoOutAtOnceOnePerLineAndAreKept) {
    std::ostringstream stream;
    TerminalView view(stream);
    view.ShowMessage("It is not correct file.", MessageBoxStyle::Ok);
    EXPECT_EQ(stream.str(), "It is not correct file.\n");
    view.ShowMessage(" F A I L E D\r\n\r\n retry", MessageBoxStyle::IconError);
    // On the stream, "\r\n" becomes "\n" and the blank line between the two is dropped to a single
    // empty line; the kept message below still has its original line ends.
    EXPECT_EQ(stream.str(), "It is not correct file.\n F A I L E D\n\n retry\n");
    EXPECT_EQ(view.Messages(),
              (std::vector<std::string>{"It is not correct file.", " F A I L E D\r\n\r\n retry"}));
}

TEST(TerminalView, KeepsControlStates) {
    std::ostringstream stream;
    TerminalView view(stream);
    // A control that was never set reads as empty text, as enabled and as unchecked.
    EXPECT_EQ(view.Text(ControlId::FileDb), "");
    view.SetText(ControlId::FileDb, ",000");
    view.SetInt(ControlId::DeviceModel, -5);
    EXPECT_EQ(view.Text(ControlId::FileDb), ",000");
    EXPECT_EQ(view.Text(ControlId::DeviceModel), "-5");

    EXPECT_TRUE(view.IsEnabled(ControlId::StartDownload));
    view.Enable(ControlId::StartDownload, false);
    EXPECT_FALSE(view.IsEnabled(ControlId::StartDownload));

    EXPECT_FALSE(view.IsChecked(ControlId::RecoveryMode));
    view.SetChecked(ControlId::RecoveryMode, true);
    EXPECT_TRUE(view.IsChecked(ControlId::RecoveryMode));

    int clicks = 0;
    // A click without a handler does nothing and is not saved up: the count below is 1, not 2.
    view.ClickReadVersion();
    view.OnClickReadVersion([&clicks] { ++clicks; });
    view.ClickReadVersion();
    EXPECT_EQ(clicks, 1);
    // Control states never reach the terminal by themselves.
    EXPECT_TRUE(stream.str().empty());
}

// Records what the view passes to its progress sink, in order.
class RecordingSink : public ProgressSink {
  public:
    void Update(const ProgressState& state) override {
        events.push_back(state.label + " " + std::to_string(state.pos) + "/" +
                         std::to_string(state.upper));
    }
    void Interrupt() override { events.push_back("interrupt"); }
    std::vector<std::string> events;
};

TEST(TerminalView, PassesTheProgressAndInterruptsItForMessages) {
    std::ostringstream stream;
    TerminalView view(stream);
    RecordingSink sink;
    view.SetProgressSink(&sink);
    view.SetText(ControlId::CurrentImageLabel, "UI");
    view.SetProgressRange(40);
    view.SetProgressPos(7);
    view.SetText(ControlId::FileDb, ",000");  // not progress
    view.ShowMessage("Download completed!", MessageBoxStyle::Ok);
    // The range is 100 until it is set, hence "UI 0/100" first. The database text adds no event.
    EXPECT_EQ(sink.events,
              (std::vector<std::string>{"UI 0/100", "UI 0/40", "UI 7/40", "interrupt"}));
}

}  // namespace
}  // namespace vantel::cli
