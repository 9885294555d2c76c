#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/manifest.h"

namespace vantel::cli {

// A manifest as the command line reads it; it takes only the local packages of its entries.
struct LoadedManifest {
    std::string path;  // as given
    firmware::Manifest manifest;
};

// Reads and checks the manifest file; nothing after saying why on stderr.
std::optional<LoadedManifest> LoadManifest(const std::string& path);

// A device's package from the manifest, read once and checked against its entry.
struct PickedPackage {
    const firmware::ManifestEntry* entry = nullptr;  // null: no entry serves the model
    std::string path;                                // the entry's file beside the manifest
    std::vector<uint8_t> bytes;                      // the checked bytes, the only ones to send
    std::string refusal;  // why nothing is to be sent: no entry, an address, unreadable, or not
                          // as listed

    bool Checked() const { return refusal.empty(); }
};

// The entry that serves the model, its file read whole into memory, and its size and SHA-256
// checked against the entry. A file longer than the entry says is not read.
PickedPackage PickPackage(const LoadedManifest& loaded, std::string_view model);

}  // namespace vantel::cli
