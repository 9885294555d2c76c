// The far end of a pseudo-terminal as the simulated device uses it: its watch of the users' opens
// and closes, and the stop that ends its waits.
#include "platform/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <vector>

#include "platform/serial_device.h"

namespace vantel::platform {
namespace {

constexpr int kEventWaitMs = 1000;

TEST(PseudoTerminalWatch, CountsTheUsersOpensAndClosesButNotItsOwn) {
    auto pty = PseudoTerminal::Create();
    ASSERT_TRUE(pty);
    EXPECT_EQ(pty->Wait(0).hostOpens, 0);

    auto handle = SystemSerial().Open(pty->PortPath());
    ASSERT_NE(handle, nullptr);
    PortActivity activity = pty->Wait(kEventWaitMs);
    EXPECT_EQ(activity.hostOpens, 1);
    EXPECT_EQ(activity.hostCloses, 0);

    const std::array<uint8_t, 2> bytes = {0x53, 0x59};
    EXPECT_EQ(handle->Write(bytes), bytes.size());
    handle.reset();
    int closes = 0;
    bool input = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    while ((closes == 0 || !input) && std::chrono::steady_clock::now() < until) {
        activity = pty->Wait(kEventWaitMs);
        closes += activity.hostCloses;
        input = input || activity.input;
    }
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(input);
    std::array<uint8_t, 4> got{};
    EXPECT_EQ(pty->ReadAvailable(got), bytes.size());
}

TEST(PseudoTerminalStop, EndsEveryWaitFromThenOn) {
    auto pty = PseudoTerminal::Create();
    ASSERT_TRUE(pty);
    EXPECT_FALSE(pty->AwaitStop(0));
    pty->RequestStop();

    EXPECT_TRUE(pty->Wait(-1).stopRequested);
    EXPECT_TRUE(pty->Wait(-1).stopRequested);
    EXPECT_TRUE(pty->AwaitStop(60'000));
    // A write that waits for room in a full queue gives up too.
    const std::vector<uint8_t> block(4096, 0x55);
    while (pty->Offer(block) > 0) {
    }
    EXPECT_FALSE(pty->Write(block));
}

}  // namespace
}  // namespace vantel::platform
