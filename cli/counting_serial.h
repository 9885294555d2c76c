#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_device.h"

namespace vantel::cli {

// A serial system that passes everything to another one and counts the bytes written to the
// ports it opened, for the progress line's byte count and rate. Thread-safe.
class CountingSerialSystem final : public platform::SerialSystem {
  public:
    explicit CountingSerialSystem(platform::SerialSystem& inner) : inner_(inner) {}

    std::unique_ptr<platform::SerialHandle> Open(const std::string& portName,
                                                 platform::OpenError* why = nullptr) override;
    std::vector<std::string> ListPorts() override { return inner_.ListPorts(); }

    uint64_t BytesWritten() const { return written_.load(); }

  private:
    platform::SerialSystem& inner_;
    std::atomic<uint64_t> written_{0};
};

}  // namespace vantel::cli
