// The bytes a device sends end up in the wire trace: whatever they are, each call makes one line
// of five tab-separated fields of printable text, and the line's hex gives the bytes back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "serial/wire_trace.h"

namespace {

constexpr size_t kSettingsBytes = 5;
constexpr size_t kFields = 5;
constexpr std::array<std::string_view, 4> kStepNames = {"discovery", "packet", "erase tick", "END"};

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Whether the field starts with the bytes in hex, two digits each, one blank between.
bool StartsWithHexOf(std::string_view field, std::span<const uint8_t> bytes) {
    if (field.size() < 3 * bytes.size() - 1) {
        return false;
    }
    for (size_t k = 0; k < bytes.size(); ++k) {
        const int high = HexValue(field[3 * k]);
        const int low = HexValue(field[3 * k + 1]);
        if (high < 0 || low < 0 || high * 16 + low != bytes[k]) {
            return false;
        }
        if (k + 1 < bytes.size() && field[3 * k + 2] != ' ') {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kSettingsBytes) {
        return 0;
    }
    const std::span<const uint8_t> bytes(data + kSettingsBytes, size - kSettingsBytes);
    const vantel::TraceCall call{
        .hostToDevice = (data[0] & 0x01) != 0,
        .bytes = bytes,
        .asked = bytes.size() + ((data[0] >> 1U) & 0x03U),
        .waitedMs = static_cast<double>(data[0] >> 3U) * 10.5,
    };
    const vantel::TraceStep step{
        .name = kStepNames[data[1] % kStepNames.size()],
        .index = data[2],
        .count = data[3],
        .retry = data[4] & 0x0FU,
        .numbered = (data[4] & 0x10U) != 0,
    };

    const std::string line = vantel::TraceLine(1234.5, "COM5", call, step);

    if (line.empty() || line.back() != '\n') {
        std::abort();
    }
    std::array<std::string_view, kFields> fields{};
    size_t field = 0;
    size_t start = 0;
    for (size_t k = 0; k + 1 < line.size(); ++k) {
        const char c = line[k];
        if (c == '\t') {
            if (++field == kFields) {
                std::abort();
            }
            start = k + 1;
            continue;
        }
        // No device byte may break the line or the fields, or reach a terminal as a control.
        if (c < ' ' || c > '~') {
            std::abort();
        }
        fields[field] = std::string_view(line).substr(start, k + 1 - start);
    }
    if (field != kFields - 1 || fields[2] != (call.hostToDevice ? ">" : "<")) {
        std::abort();
    }
    if (!bytes.empty() && !StartsWithHexOf(fields[3], bytes)) {
        std::abort();
    }
    return 0;
}
