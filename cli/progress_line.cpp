/*
 * Draws one progress line that is rewritten in place, with a bar, the bytes sent, the rate and the
 * time left. Update notices when a new part or a new range begins and resets the matching starting
 * points, then draws if a redraw is due. Byte count and rate are measured from the start of the
 * part, the time left from the start of the range. A line stays open on the terminal until EndLine
 * closes it, which must happen before other text is written.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vantel::cli {
namespace {

constexpr uint32_t kRedrawIntervalMs = 100;
constexpr size_t kBarWidth = 24;
constexpr size_t kLabelWidth = 10;
constexpr uint32_t kMsPerSecond = 1000;
constexpr double kBytesPerKiB = 1024.0;

}  // namespace

// 1536 gives "1.5 KiB" and 1048576 gives "1.0 MiB"; larger amounts stay in MiB.
std::string ByteCount(uint64_t bytes) {
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    std::array<char, 32> text{};
    const double kib = static_cast<double>(bytes) / kBytesPerKiB;
    if (kib < kBytesPerKiB) {
        std::snprintf(text.data(), text.size(), "%.1f KiB", kib);
    } else {
        std::snprintf(text.data(), text.size(), "%.1f MiB", kib / kBytesPerKiB);
    }
    return text.data();
}

// Minutes are not split into hours: 125 gives "2:05" and 3600 gives "60:00". A negative value
// means unknown.
std::string Duration(int64_t seconds) {
    if (seconds < 0) {
        return "--:--";
    }
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text.data();
}

ProgressLine::ProgressLine(std::ostream& out, platform::Clock& clock,
                           std::function<uint64_t()> bytesSent)
    : out_(out), clock_(clock), bytesSent_(std::move(bytesSent)) {}

void ProgressLine::Update(const ProgressState& state) {
    std::lock_guard lock(mutex_);
    const uint32_t now = clock_.TickCount();
    // An empty label ends the progress. Forgetting the old label makes a later part of the same
    // name count as new.
    if (state.label.empty()) {
        EndLine();
        label_.clear();
        return;
    }
    const bool newPart = state.label != label_;
    if (newPart) {
        EndLine();
        label_ = state.label;
        partStartTick_ = now;
        // bytesSent_ is called while mutex_ is held, so it must not call back into this object.
        partStartBytes_ = bytesSent_();
    }
    // A changed upper end or a step back behind the start means the bar began afresh, and the old
    // pace no longer applies.
    if (newPart || state.upper != upper_ || state.pos < rangeStartPos_) {
        upper_ = state.upper;
        rangeStartTick_ = now;
        rangeStartPos_ = state.pos;
    }
    const bool full = state.pos >= state.upper;
    if (newPart || full || now - lastDrawTick_ >= kRedrawIntervalMs) {
        Draw(state, now);
    }
}

void ProgressLine::Interrupt() {
    std::lock_guard lock(mutex_);
    // The label and starting points stay, so the next draw continues the same part on a fresh
    // line.
    EndLine();
}

void ProgressLine::Draw(const ProgressState& state, uint32_t now) {
    lastDrawTick_ = now;
    const uint32_t upper = std::max<uint32_t>(state.upper, 1);
    const uint32_t pos = std::min(state.pos, upper);
    const auto filled = static_cast<size_t>(uint64_t{pos} * kBarWidth / upper);
    const auto percent = static_cast<unsigned>(uint64_t{pos} * 100 / upper);

    // A counter that has dropped below its starting value gives 0 instead of wrapping to a huge
    // number.
    const uint64_t bytes = std::max(bytesSent_(), partStartBytes_) - partStartBytes_;
    const uint32_t partMs = now - partStartTick_;
    const uint64_t rate = partMs == 0 ? 0 : bytes * kMsPerSecond / partMs;
    // Time left from the pace of the bar since its range was set.
    int64_t left = -1;
    const uint32_t moved = pos - std::min(pos, rangeStartPos_);
    if (moved > 0) {
        const uint64_t rangeMs = now - rangeStartTick_;
        // With a range begun at 20, now at 50 of 200 after 6000 ms: 6000 * 150 / 30 / 1000 = 30
        // seconds. Without movement left stays -1 and shows as "--:--".
        left = static_cast<int64_t>(rangeMs * (upper - pos) / moved / kMsPerSecond);
    }

    std::string label = label_.substr(0, kLabelWidth);
    label.resize(kLabelWidth, ' ');
    std::string line = label + " [" + std::string(filled, '#') +
                       std::string(kBarWidth - filled, '-') + "] " + std::to_string(percent) +
                       "%  " + ByteCount(bytes) + "  " + ByteCount(rate) + "/s  " + Duration(left) +
                       " left";
    const size_t width = line.size();
    if (width < drawnWidth_) {
        line.append(drawnWidth_ - width, ' ');  // wipe the rest of a longer line
    }
    out_ << '\r' << line << std::flush;
    drawn_ = true;
    // The width without the padding, so the next line wipes only what is really there.
    drawnWidth_ = width;
}

void ProgressLine::EndLine() {
    // Without an open line there is nothing to end, so repeated calls add no blank lines.
    if (!drawn_) {
        return;
    }
    out_ << '\n' << std::flush;
    drawn_ = false;
    drawnWidth_ = 0;
}

}  // namespace vantel::cli
