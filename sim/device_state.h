#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_device.h"

namespace vantel::sim {

// What the device shares between its thread and the accessors: its settings, the armed faults
// with their counts, and what it has received. Safe to use from any thread.
class DeviceState {
  public:
    DeviceState(DeviceConfig config, LogListener listener);

    // The settings as given at the start; faults live apart from them.
    const DeviceConfig& Config() const { return config_; }

    void AddFault(const Fault& fault);
    void ClearFaults();
    // Counts one occurrence of the step in the exchange and returns the action of the first
    // fault that strikes at it, if any; a strike is logged.
    std::optional<Action> Strike(Step step, const std::string& exchange);

    ReceivedData Received() const;
    // Changes the received record under the lock.
    void Update(const std::function<void(ReceivedData&)>& change);
    // Appends a log line and tells the listener (outside the lock).
    void Log(const std::string& line);

  private:
    struct ArmedFault {
        Fault fault;
        int seen = 0;
    };

    const DeviceConfig config_;
    const LogListener listener_;
    mutable std::mutex mutex_;
    std::vector<ArmedFault> faults_;
    ReceivedData received_;
};

}  // namespace vantel::sim
