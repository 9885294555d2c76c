/*
 * Wraps a serial system so that the bytes written through its handles are added up. Open puts a
 * counting handle round each handle it gets, and all of them add to the same counter; every other
 * call goes straight through.
 */
#include "cli/counting_serial.h"

namespace vantel::cli {
namespace {

class CountingHandle final : public platform::SerialHandle {
  public:
    CountingHandle(std::unique_ptr<platform::SerialHandle> inner, std::atomic<uint64_t>& written)
        : inner_(std::move(inner)), written_(written) {}

    bool SetLine(uint32_t baud) override { return inner_->SetLine(baud); }
    void SetTimeouts(const platform::CommTimeouts& timeouts) override {
        inner_->SetTimeouts(timeouts);
    }
    platform::ReadResult Read(std::span<uint8_t> out) override { return inner_->Read(out); }
    size_t Write(std::span<const uint8_t> bytes) override {
        // Counts what the inner handle reports as written, not what was asked: if it takes 6 of 10
        // bytes, 6 are added.
        const size_t written = inner_->Write(bytes);
        written_ += written;
        return written;
    }
    void DiscardReceived() override { inner_->DiscardReceived(); }

  private:
    std::unique_ptr<platform::SerialHandle> inner_;
    // Only a reference, so the counter must outlive the handle.
    std::atomic<uint64_t>& written_;
};

}  // namespace

std::unique_ptr<platform::SerialHandle> CountingSerialSystem::Open(const std::string& portName,
                                                                   platform::OpenError* why) {
    std::unique_ptr<platform::SerialHandle> handle = inner_.Open(portName, why);
    if (!handle) {
        return nullptr;
    }
    return std::make_unique<CountingHandle>(std::move(handle), written_);
}

}  // namespace vantel::cli
