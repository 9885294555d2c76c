#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::firmware {

// The manifest: a maker's list of packages, each with the model it serves, its size and SHA-256,
// from which the command line and the page pick each device's package.
//
// {"format": 1, "packages": [{"file": "k4.bin", "model": "K4", "size": 1234, "sha256": "...",
//   "ui": "005.", "dsp": "003.", "gps": "002", "db": ",000"}, ...]}
// A database-only entry holds "models": ["K4", "K9"] in place of "model".
inline constexpr int kManifestFormat = 1;
// The page keeps a fetched package in its fixed 128 MiB memory: it fetches no package above this.
inline constexpr uint32_t kPagePackageLimit = 32U * 1024 * 1024;
// A manifest is a short list; a longer text is refused before it is read.
inline constexpr size_t kMaxManifestBytes = size_t{1024} * 1024;

struct ManifestEntry {
    std::string file;                 // as written: relative path, or an https:// URL
    std::string model;                // "K4", ...; empty for a database-only entry
    std::vector<std::string> models;  // a database-only entry's models
    uint32_t size = 0;
    std::string sha256;                  // 64 lower-case hex digits
    std::string ui, dsp, gps, database;  // as `vantel inspect --json` shows them ("" when absent)
};

struct Manifest {
    std::vector<ManifestEntry> packages;
};

struct ManifestReading {
    std::optional<Manifest> manifest;
    std::string error;  // one sentence, when manifest is empty
};

// Reads a manifest as outside input and refuses, with one sentence, wrong JSON, a missing key or
// one of the wrong type, an unknown format, an unknown model, a model served twice, a size past
// 32 bits, a digest that is not 64 lower-case hex digits, a path that leaves the manifest's
// folder, and an address other than https (http for this computer only). Whether a face can take
// a picked entry (the command line reads local files only, the page has its memory) is asked of
// that entry alone, so one entry does not keep a manifest from the others' devices.
ManifestReading ReadManifest(std::string_view json);

// Whether the page can hold the entry's package (kPagePackageLimit).
bool FitsThePage(const ManifestEntry& entry);

// The models the entry serves: its "model", or its "models".
std::vector<std::string> ServedModels(const ManifestEntry& entry);

// The entry that serves the model (an entry's "model" or one of its "models"), or null.
const ManifestEntry* EntryForModel(const Manifest& manifest, std::string_view model);

// True when the entry's file is a URL (https://, or http:// to this computer), not a path.
bool IsUrl(std::string_view file);

// "" when size and digest match the entry, else one sentence naming the file.
std::string CheckPackage(const ManifestEntry& entry, uint64_t size, std::string_view sha256Hex);

}  // namespace vantel::firmware
