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
    EXPECT_EQ(stream.str(), "It is not correct file.\n F A I L E D\n\n retry\n");
    EXPECT_EQ(view.Messages(),
              (std::vector<std::string>{"It is not correct file.", " F A I L E D\r\n\r\n retry"}));
}

TEST(TerminalView, KeepsControlStates) {
    std::ostringstream stream;
    TerminalView view(stream);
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
    view.ClickReadVersion();
    view.OnClickReadVersion([&clicks] { ++clicks; });
    view.ClickReadVersion();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(stream.str().empty());
}

}  // namespace
}  // namespace vantel::cli
