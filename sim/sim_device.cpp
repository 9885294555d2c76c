/*
 * Owns the device's port and thread, which start and end together. Plug opens a line and runs a
 * DeviceSession on a new thread; StopThread undoes both. The DeviceState lives as long as the
 * device, so the record and the fault counts carry over a replug.
 */
#include "sim/sim_device.h"

#include "sim/device_session.h"
#include "sim/device_state.h"
#include "sim/sim_line.h"

namespace vantel::sim {

std::unique_ptr<SimDevice> SimDevice::Start(DeviceConfig config, LogListener listener) {
    std::unique_ptr<SimDevice> device(new SimDevice(std::move(config), std::move(listener)));
    // Declared after device, so that on failure it is released before the destructor locks the
    // same mutex.
    std::lock_guard lock(device->lifeMutex_);
    if (!device->Plug()) {
        return nullptr;
    }
    return device;
}

SimDevice::SimDevice(DeviceConfig config, LogListener listener)
    : state_(std::make_unique<DeviceState>(std::move(config), std::move(listener))) {}

SimDevice::~SimDevice() {
    std::lock_guard lock(lifeMutex_);
    StopThread();
}

std::string SimDevice::PortPath() const {
    std::lock_guard lock(lifeMutex_);
    return path_;
}

ReceivedData SimDevice::Received() const {
    return state_->Received();
}

void SimDevice::AddFault(const Fault& fault) {
    state_->AddFault(fault);
}

void SimDevice::ClearFaults() {
    state_->ClearFaults();
}

void SimDevice::Unplug() {
    std::lock_guard lock(lifeMutex_);
    StopThread();
}

bool SimDevice::Replug() {
    std::lock_guard lock(lifeMutex_);
    // Must precede Plug: assigning to a thread_ that is still joinable would terminate the
    // program.
    StopThread();
    return Plug();
}

bool SimDevice::Plug() {
    DeviceState& state = *state_;
    DiscoveryHooks hooks;
    hooks.onWindow = [&state] { return state.Strike(Step::Announce, {}); };
    hooks.onWoken = [&state] {
        state.Update([](ReceivedData& received) { ++received.discoveries; });
        state.Log("discovery");
    };
    line_ = SimLine::Open(state.Config().paced, state.Config().lineAtDefaults, std::move(hooks));
    if (!line_) {
        return false;
    }
    path_ = line_->Path();
    thread_ = std::thread([line = line_.get(), &state] { DeviceSession(*line, state).Run(); });
    return true;
}

void SimDevice::StopThread() {
    // The stop request lets the join return, and the line is freed only afterwards because the
    // session uses it by reference. Callers hold lifeMutex_ throughout, so the device's thread,
    // its listener included, must not take it.
    if (line_) {
        line_->RequestStop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    line_.reset();
}

}  // namespace vantel::sim
