#pragma once

#include <cstdint>

namespace vantel {

// Where a transfer shows how far it has come: the progress bar's range (0 .. upper, not limited to
// 16 bits) and position. The window is one; so is anything a test or a benchmark records.
class ProgressObserver {
  public:
    virtual ~ProgressObserver() = default;
    virtual void SetProgressRange(uint32_t upper) = 0;
    virtual void SetProgressPos(uint32_t pos) = 0;
};

}  // namespace vantel
