#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cli/terminal_view.h"
#include "platform/clock.h"

namespace vantel::cli {

// One progress line per device on a terminal, each labelled with its port, redrawn in place
// together (the cursor moves back up over them). Redraws at most every 100 ms, and at once when a
// part changes or a bar is full. Nothing else may write to the stream while the board is shown.
// Thread-safe.
class ProgressBoard {
  public:
    ProgressBoard(std::ostream& out, platform::Clock& clock, std::vector<std::string> ports);
    ~ProgressBoard();
    ProgressBoard(const ProgressBoard&) = delete;
    ProgressBoard& operator=(const ProgressBoard&) = delete;

    // The sink of the k-th port's progress; it lives as long as the board.
    ProgressSink& Row(size_t k);
    // Draws the lines as they stand last; the cursor is left below them.
    void Finish();

  private:
    class RowSink;
    void Update(size_t k, const ProgressState& state);
    void Draw();

    std::mutex mutex_;
    std::ostream& out_;
    platform::Clock& clock_;
    std::vector<std::string> ports_;
    std::vector<ProgressState> states_;
    std::vector<std::unique_ptr<RowSink>> sinks_;
    bool drawn_ = false;
    uint32_t lastDrawTick_ = 0;
};

}  // namespace vantel::cli
