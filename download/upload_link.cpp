#include "download/upload_link.h"

#include <algorithm>
#include <limits>

#include "firmware/byte_order.h"

namespace vantel::upload {
namespace {

constexpr uint32_t kMaxPosition = std::numeric_limits<uint32_t>::max();

}  // namespace

uint8_t Checksum(std::span<const uint8_t> bytes) {
    uint8_t sum = 0;
    for (const uint8_t byte : bytes) {
        sum ^= byte;
    }
    return sum;
}

bool FindUploadDevice(CSerialPort& port) {
    return port.FindDevice(kDeviceAnnounceByte, kDiscoveryBaud, kUploadDiscoveryAttempts) ==
           PORT_OK;
}

void AnswerBuffer::Clear(size_t count, uint8_t fill) {
    std::fill_n(bytes_.begin(), std::min(count, bytes_.size()), fill);
}

bool AnswerBuffer::ReadWithin(CSerialPort& port, uint32_t deadlineMs, size_t count) {
    return port.ReadBytesWithin(deadlineMs, bytes_.data(),
                                static_cast<int>(std::min(count, bytes_.size())));
}

bool AnswerBuffer::Holds(const Word& word) const {
    return std::equal(word.begin(), word.end(), bytes_.begin());
}

uint16_t AnswerBuffer::Number16(size_t at) const {
    return static_cast<uint16_t>(LoadLittleEndian(std::span(bytes_).subspan(at, 2)));
}

uint32_t AnswerBuffer::Number32() const {
    return LoadLittleEndian(bytes_);
}

void ProgressBar::SetRange(uint64_t upper) {
    upper_ = static_cast<uint32_t>(std::min<uint64_t>(upper, kMaxPosition));
    view_.SetProgressRange(*upper_);
}

void ProgressBar::SetPos(uint64_t pos) {
    const uint32_t limit = upper_.value_or(kMaxPosition);
    view_.SetProgressPos(static_cast<uint32_t>(std::min<uint64_t>(pos, limit)));
}

}  // namespace vantel::upload
