#include "platform/posix/bounded_write.h"

#include <algorithm>
#include <limits>

namespace vantel::platform::posix {
namespace {

constexpr int kNoLimit = -1;

// Milliseconds from now to the deadline, rounded up so a wait never ends early; 0 once it has
// passed, kNoLimit for no deadline.
int MillisLeft(TransmitSide& side, SteadyTime deadline) {
    if (deadline == SteadyTime::max()) {
        return kNoLimit;
    }
    const auto left = deadline - side.Now();
    if (left <= SteadyTime::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<int64_t>(ms, std::numeric_limits<int>::max()));
}

size_t HandOver(TransmitSide& side, std::span<const uint8_t> bytes, SteadyTime deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        const int64_t taken = side.Offer(bytes.subspan(done));
        if (taken < 0) {
            break;
        }
        if (taken > 0) {
            done += static_cast<size_t>(taken);
            continue;
        }
        const int waitMs = MillisLeft(side, deadline);
        if (waitMs == 0 || !side.WaitForRoom(waitMs)) {
            break;
        }
    }
    return done;
}

}  // namespace

size_t WriteWithin(TransmitSide& side, std::span<const uint8_t> bytes, SteadyTime deadline) {
    const size_t handed = HandOver(side, bytes, deadline);
    size_t queued = side.Queued();
    for (int waitMs = MillisLeft(side, deadline); queued > 0 && waitMs != 0;
         waitMs = MillisLeft(side, deadline)) {
        const int pollMs = static_cast<int>(kDrainPollInterval.count());
        side.Pause(waitMs == kNoLimit ? pollMs : std::min(waitMs, pollMs));
        queued = side.Queued();
    }
    if (queued == 0) {
        return handed;
    }
    // A device that stopped taking data would otherwise get the rest whenever it wakes, in the
    // middle of a later exchange.
    side.DropQueued();
    return handed - std::min(queued, handed);
}

}  // namespace vantel::platform::posix
