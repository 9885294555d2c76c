#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "cli/terminal_view.h"
#include "platform/clock.h"

namespace vantel::cli {

// A progress bar on one terminal line, redrawn in place: the part being sent, the bar, the bytes
// sent for that part, the rate and the time left. Redraws at most every 100 ms, and at once when
// the part changes or the bar is full. Thread-safe.
class ProgressLine : public ProgressSink {
  public:
    // bytesSent: every byte written to the device so far.
    ProgressLine(std::ostream& out, platform::Clock& clock, std::function<uint64_t()> bytesSent);

    void Update(const ProgressState& state) override;
    // Ends the line that is drawn, if any, so that what follows starts on a line of its own.
    void Interrupt() override;

  private:
    void Draw(const ProgressState& state, uint32_t now);
    void EndLine();

    std::mutex mutex_;
    std::ostream& out_;
    platform::Clock& clock_;
    std::function<uint64_t()> bytesSent_;
    bool drawn_ = false;     // a line is on the screen and the cursor is at its end
    size_t drawnWidth_ = 0;  // characters of that line
    uint32_t lastDrawTick_ = 0;
    std::string label_;  // the part shown
    uint32_t partStartTick_ = 0;
    uint64_t partStartBytes_ = 0;
    uint32_t upper_ = 0;  // the range the estimate is measured in
    uint32_t rangeStartTick_ = 0;
    uint32_t rangeStartPos_ = 0;
};

// "1.5 KiB", "12.0 MiB", "512 B".
std::string ByteCount(uint64_t bytes);
// "m:ss", or "--:--" when unknown.
std::string Duration(int64_t seconds);

}  // namespace vantel::cli
