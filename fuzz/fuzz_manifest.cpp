// Manifest text from outside: reading must never fail, and whatever it accepts must keep its
// promises: no path out of the manifest's folder, no address the reader does not take, digests
// of 64 lower-case hex digits, one entry per model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "firmware/manifest.h"

namespace {

using vantel::firmware::ManifestEntry;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool HasParentSegment(std::string_view file) {
    size_t start = 0;
    while (start <= file.size()) {
        const size_t end = std::min(file.find('/', start), file.size());
        if (file.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

void CheckFile(std::string_view file) {
    Check(!file.empty());
    Check(file.find('\\') == std::string_view::npos);
    if (vantel::firmware::IsUrl(file)) {
        return;
    }
    Check(file.front() != '/');
    Check(file.find(':') == std::string_view::npos);
    Check(!HasParentSegment(file));
}

void CheckEntry(const vantel::firmware::Manifest& manifest, const ManifestEntry& entry) {
    CheckFile(entry.file);
    Check(entry.sha256.size() == 64);
    Check(vantel::firmware::CheckPackage(entry, entry.size, entry.sha256).empty());
    Check(entry.model.empty() != entry.models.empty());
    if (!entry.model.empty()) {
        Check(vantel::firmware::EntryForModel(manifest, entry.model) == &entry);
    }
    for (const std::string& model : entry.models) {
        Check(vantel::firmware::EntryForModel(manifest, model) == &entry);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vantel::firmware::ManifestReading reading = vantel::firmware::ReadManifest(text);
    Check(reading.manifest.has_value() == reading.error.empty());
    if (!reading.manifest) {
        return 0;
    }
    for (const ManifestEntry& entry : reading.manifest->packages) {
        CheckEntry(*reading.manifest, entry);
    }
    return 0;
}
