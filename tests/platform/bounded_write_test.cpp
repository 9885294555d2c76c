// The bounded write against a scripted driver on a virtual clock: a driver that stops sending
// must not hold a write past its deadline, and what it still holds must not count as sent.
#include "platform/posix/bounded_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantel::platform::posix {
namespace {

using std::chrono::milliseconds;

constexpr SteadyTime kStart{};

// A driver with a queue of `capacity` bytes that sends `sentPerMs` bytes each millisecond (0: a
// device that stays plugged in but takes nothing).
class ScriptedDriver final : public TransmitSide {
  public:
    ScriptedDriver(size_t capacity, size_t sentPerMs) : capacity_(capacity), rate_(sentPerMs) {}

    SteadyTime Now() override { return now_; }
    int64_t Offer(std::span<const uint8_t> bytes) override {
        const size_t taken = std::min(bytes.size(), capacity_ - queued_);
        queued_ += taken;
        return static_cast<int64_t>(taken);
    }
    bool WaitForRoom(int ms) override {
        for (int i = 0; i < ms; ++i) {
            Pause(1);
            if (queued_ < capacity_) {
                return true;
            }
        }
        return false;
    }
    size_t Queued() override { return queued_; }
    void DropQueued() override {
        dropped_ += queued_;
        queued_ = 0;
    }
    void Pause(int ms) override {
        now_ += milliseconds(ms);
        queued_ -= std::min(queued_, rate_ * static_cast<size_t>(ms));
    }

    milliseconds Elapsed() const { return std::chrono::duration_cast<milliseconds>(now_ - kStart); }
    size_t Dropped() const { return dropped_; }

  private:
    size_t capacity_;
    size_t rate_;
    size_t queued_ = 0;
    size_t dropped_ = 0;
    SteadyTime now_ = kStart;
};

struct WriteCase {
    const char* name;
    size_t capacity;
    size_t sentPerMs;
    size_t count;
    int deadlineMs;  // -1: no limit
    size_t sent;
    milliseconds endsAt;
    size_t dropped;
};

class BoundedWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(BoundedWriteTest, EndsByTheDeadlineAndCountsOnlyWhatLeft) {
    const WriteCase& c = GetParam();
    ScriptedDriver driver(c.capacity, c.sentPerMs);
    const std::vector<uint8_t> bytes(c.count, 0x55);
    const SteadyTime deadline =
        c.deadlineMs < 0 ? SteadyTime::max() : kStart + milliseconds(c.deadlineMs);

    EXPECT_EQ(WriteWithin(driver, bytes, deadline), c.sent);
    EXPECT_EQ(driver.Elapsed(), c.endsAt);
    EXPECT_EQ(driver.Dropped(), c.dropped);
    EXPECT_EQ(driver.Queued(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, BoundedWriteTest,
    ::testing::Values(
        WriteCase{"DrainsInTime", 4096, 10, 100, 1050, 100, milliseconds(10), 0},
        WriteCase{"StalledDrainEndsAtTheDeadline", 4096, 0, 100, 1050, 0, milliseconds(1050), 100},
        WriteCase{"SlowDrainCountsWhatLeft", 4096, 1, 200, 100, 100, milliseconds(100), 100},
        WriteCase{"FullQueueOfAStalledDeviceEndsAtTheDeadline", 64, 0, 100, 1050, 0,
                  milliseconds(1050), 64},
        WriteCase{"FullQueueWaitsForRoom", 64, 2, 100, 1050, 100, milliseconds(50), 0},
        WriteCase{"NoLimitWaitsForTheDrain", 4096, 1, 100, -1, 100, milliseconds(100), 0}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vantel::platform::posix
