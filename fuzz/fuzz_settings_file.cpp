// Settings file bytes from outside: reading must never fail, and a write must read back as written
// while keeping every other line of the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/profile_text.h"

namespace {

struct Entry {
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

// The program's own entries and a few short names that mutations easily hit.
constexpr Entry kEntries[] = {
    {"Auto Connect Check Box", "Auto Connect State", "Check On"},
    {"latest_file", "FILE_PATH", "/home/user/K4 firmware/pack v2.bin"},
    {"latest_file", "FILE_NAME", "pack v2.bin"},
    {"logging", "log enabled", "1"},
    {"s", "k", ""},
    {"S", "K", "'quoted'x"},
};

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    for (size_t newline = text.find('\n'); newline != std::string_view::npos;
         newline = text.find('\n', at)) {
        lines.push_back(text.substr(at, newline - at));
        at = newline + 1;
    }
    lines.push_back(text.substr(at));
    return lines;
}

// A write replaces one line or inserts new ones: all lines but one survive in place.
bool KeepsOtherLines(std::string_view before, std::string_view after) {
    const std::vector<std::string_view> a = Lines(before);
    const std::vector<std::string_view> b = Lines(after);
    size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    return prefix + suffix + 1 >= a.size();
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const Entry& entry = kEntries[data[0] % std::size(kEntries)];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    for (const Entry& probe : kEntries) {
        if (const auto value = vantel::platform::FindProfileValue(text, probe.section, probe.key)) {
            vantel::platform::LeadingInteger(*value);
        }
    }

    const std::string written =
        vantel::platform::SetProfileValue(text, entry.section, entry.key, entry.value);
    const auto readBack = vantel::platform::FindProfileValue(written, entry.section, entry.key);
    Check(readBack.has_value() && *readBack == entry.value);
    Check(KeepsOtherLines(text, written));
    Check(vantel::platform::SetProfileValue(written, entry.section, entry.key, entry.value) ==
          written);
    return 0;
}
