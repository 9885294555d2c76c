/*
 * Holds the record and the armed faults that the device's thread shares with outside callers,
 * behind one mutex. Each fault carries its own count of matching occurrences, which Strike
 * advances as the protocol reaches a step. Strike reports through Log, which takes the same mutex,
 * so it releases its lock first.
 */
#include "sim/device_state.h"

namespace vantel::sim {

DeviceState::DeviceState(DeviceConfig config, LogListener listener)
    : config_(std::move(config)), listener_(std::move(listener)) {
    for (const Fault& fault : config_.faults) {
        faults_.push_back({fault, 0});
    }
}

void DeviceState::AddFault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back({fault, 0});
}

void DeviceState::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Action> DeviceState::Strike(Step step, const std::string& exchange) {
    std::optional<Action> action;
    {
        std::lock_guard lock(mutex_);
        for (ArmedFault& armed : faults_) {
            const Fault& fault = armed.fault;
            if (fault.step != step || (!fault.exchange.empty() && fault.exchange != exchange)) {
                continue;
            }
            // Every matching fault counts, even after another has supplied the action. With skip 1
            // and times 2, occurrences 0 to 3 pass, strike, strike and pass.
            const int occurrence = armed.seen++;
            const bool strikes = occurrence >= fault.skip &&
                                 (fault.times == kAlways || occurrence < fault.skip + fault.times);
            if (strikes && !action) {
                action = fault.action;
            }
        }
    }
    if (action) {
        Log(std::string("fault: ") + StepName(step) + " " + ActionName(*action) +
            (exchange.empty() ? "" : " in " + exchange));
    }
    return action;
}

ReceivedData DeviceState::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void DeviceState::Update(const std::function<void(ReceivedData&)>& change) {
    std::lock_guard lock(mutex_);
    // Runs under the mutex, so the change must not call Log or Strike.
    change(received_);
}

void DeviceState::Log(const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        received_.log.push_back(line);
    }
    if (listener_) {
        listener_(line);
    }
}

}  // namespace vantel::sim
