/*
 * Keeps the latest progress of every port and redraws all rows as one block. Each port's sink
 * forwards its updates with its row number to the board, which stores the state under the mutex
 * and decides whether a redraw is due. Finish draws once more, which shows updates the redraw
 * interval held back.
 */
#include "cli/progress_board.h"

#include <algorithm>
#include <utility>

namespace vantel::cli {
namespace {

constexpr uint32_t kRedrawIntervalMs = 100;
constexpr size_t kBarWidth = 24;
constexpr size_t kLabelWidth = 10;
constexpr const char* kClearLine = "\r\x1b[2K";

std::string Padded(std::string text, size_t width) {
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

std::string RowText(const std::string& port, size_t portWidth, const ProgressState& state) {
    // At least 1, so that an empty range does not divide by zero.
    const uint32_t upper = std::max<uint32_t>(state.upper, 1);
    const uint32_t pos = std::min(state.pos, upper);
    // Widened to 64 bits so the product cannot overflow. Position 50 of 200 fills 50 * 24 / 200 =
    // 6 cells and shows 25%.
    const auto filled = static_cast<size_t>(uint64_t{pos} * kBarWidth / upper);
    const auto percent = static_cast<unsigned>(uint64_t{pos} * 100 / upper);
    return Padded(port, portWidth) + "  " +
           Padded(state.label.substr(0, kLabelWidth), kLabelWidth) + " [" +
           std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " +
           std::to_string(percent) + "%";
}

}  // namespace

// Holds a plain reference to the board that owns it, so it must not be used after the board is
// gone.
class ProgressBoard::RowSink final : public ProgressSink {
  public:
    RowSink(ProgressBoard& board, size_t row) : board_(board), row_(row) {}
    void Update(const ProgressState& state) override { board_.Update(row_, state); }
    // The board's stream carries no messages while it is shown.
    void Interrupt() override {}

  private:
    ProgressBoard& board_;
    size_t row_;
};

ProgressBoard::ProgressBoard(std::ostream& out, platform::Clock& clock,
                             std::vector<std::string> ports)
    : out_(out), clock_(clock), ports_(std::move(ports)), states_(ports_.size()) {
    for (size_t k = 0; k < ports_.size(); ++k) {
        sinks_.push_back(std::make_unique<RowSink>(*this, k));
    }
}

// Defined here because destroying the sinks needs the complete RowSink, which the header only
// declares.
ProgressBoard::~ProgressBoard() = default;

ProgressSink& ProgressBoard::Row(size_t k) {
    // at() throws std::out_of_range for a row that does not exist.
    return *sinks_.at(k);
}

void ProgressBoard::Update(size_t k, const ProgressState& state) {
    std::lock_guard lock(mutex_);
    const bool newPart = state.label != states_[k].label;
    // Stored even if no redraw follows, so the next draw for any row shows it.
    states_[k] = state;
    const uint32_t now = clock_.TickCount();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x60 is 112
    // ms.
    if (newPart || state.pos >= state.upper || now - lastDrawTick_ >= kRedrawIntervalMs) {
        lastDrawTick_ = now;
        Draw();
    }
}

void ProgressBoard::Finish() {
    std::lock_guard lock(mutex_);
    Draw();
}

// Call with mutex_ held.
void ProgressBoard::Draw() {
    size_t portWidth = 0;
    for (const std::string& port : ports_) {
        portWidth = std::max(portWidth, port.size());
    }
    // The first draw has no rows to move back over. With no ports the move is skipped, since
    // terminals take a count of 0 as 1.
    if (drawn_ && !ports_.empty()) {
        out_ << "\x1b[" << ports_.size() << 'A';
    }
    for (size_t k = 0; k < ports_.size(); ++k) {
        out_ << kClearLine << RowText(ports_[k], portWidth, states_[k]) << '\n';
    }
    out_ << std::flush;
    drawn_ = true;
}

}  // namespace vantel::cli
