#pragma once

#include <optional>
#include <string>
#include <vector>

#include "firmware/manifest.h"

namespace vantel::cli {

// The manifest entry of a package file, or why the manifest cannot list it.
struct EntryMaking {
    std::optional<firmware::ManifestEntry> entry;
    std::string refusal;  // one sentence's worth, without the file's name
};

// Reads the package at path whole and makes its entry, whose "file" is the given relative path:
// its model (or, for a database-only file, the models given), size, SHA-256 and its versions as
// `vantel inspect --json` shows them. Refuses a file that cannot be read or that the inspection
// refuses; a firmware package of an unknown model or of none (no UI image, which the download lets
// onto any device), or that its model can never take (a GPS image or database a K2 has no use
// for, a database of another kind); models given for a firmware package; and a database-only file
// without models, or with a model that does not take its kind.
EntryMaking MakeManifestEntry(const std::string& path, const std::string& relativePath,
                              const std::vector<std::string>& models);

}  // namespace vantel::cli
