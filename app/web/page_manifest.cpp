// The hub's manifest reader for the page's script (page_manifest.js), so the page picks and checks
// packages by the command line's rules. Called on the page's main thread only, which keeps the
// manifest it read last.
#include <emscripten/emscripten.h>

#include <optional>
#include <string>

#include "firmware/manifest.h"

namespace {

using vantel::firmware::Manifest;
using vantel::firmware::ManifestEntry;

std::optional<Manifest> loaded;
// What the last call that gives a text returned; valid until the next such call.
std::string said;

const ManifestEntry* EntryAt(int index) {
    if (!loaded || index < 0 || static_cast<size_t>(index) >= loaded->packages.size()) {
        return nullptr;
    }
    return &loaded->packages[static_cast<size_t>(index)];
}

const char* Say(std::string text) {
    said = std::move(text);
    return said.c_str();
}

}  // namespace

// Reads the manifest's text; "" when it was read, else why not.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vantel_manifest_read(const char* json) {
    vantel::firmware::ManifestReading reading = vantel::firmware::ReadManifest(json);
    loaded = std::move(reading.manifest);
    return Say(loaded ? std::string() : std::move(reading.error));
}

// The index of the entry that serves the model, or -1.
extern "C" EMSCRIPTEN_KEEPALIVE int vantel_manifest_entry(const char* model) {
    if (!loaded) {
        return -1;
    }
    const ManifestEntry* entry = vantel::firmware::EntryForModel(*loaded, model);
    return entry == nullptr ? -1 : static_cast<int>(entry - loaded->packages.data());
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* vantel_manifest_file(int index) {
    const ManifestEntry* entry = EntryAt(index);
    return Say(entry == nullptr ? std::string() : entry->file);
}

extern "C" EMSCRIPTEN_KEEPALIVE double vantel_manifest_size(int index) {
    const ManifestEntry* entry = EntryAt(index);
    return entry == nullptr ? 0 : entry->size;
}

// Whether the page's memory holds the entry's package, asked before it is fetched.
extern "C" EMSCRIPTEN_KEEPALIVE int vantel_manifest_fits_page(int index) {
    const ManifestEntry* entry = EntryAt(index);
    return entry != nullptr && vantel::firmware::FitsThePage(*entry) ? 1 : 0;
}

// "" when the fetched bytes, of that size and SHA-256 (lower-case hex), are the entry's package.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vantel_manifest_check(int index, double size,
                                                                  const char* sha256Hex) {
    const ManifestEntry* entry = EntryAt(index);
    if (entry == nullptr) {
        return Say("no such entry");
    }
    return Say(vantel::firmware::CheckPackage(*entry, static_cast<uint64_t>(size), sha256Hex));
}
