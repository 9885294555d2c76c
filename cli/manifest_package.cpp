/*
 * Reads a manifest and fetches from it the package for one model, with the cheap checks first: is
 * there an entry, is it a local path, does the file open, does its length fit, and only then its
 * content and SHA-256. LoadManifest reports failures on stderr itself, while PickPackage returns
 * them in refusal. The picked entry points into the loaded manifest, which must therefore outlive
 * it.
 */
#include "cli/manifest_package.h"

#include <filesystem>
#include <iostream>

#include "cli/not_a_file.h"
#include "cli/whole_file.h"
#include "firmware/digest/sha256.h"
#include "platform/binary_file.h"
#include "platform/paths.h"

namespace vantel::cli {
namespace {

// The entry's file, which names its folders with "/", beside the manifest.
std::string PackagePath(const std::string& manifestPath, const std::string& file) {
    // A manifest named without a folder, such as manifest.json, has an empty parent, and the
    // entry's path is then used as it stands, relative to the current folder.
    const std::string folder = std::filesystem::path(manifestPath).parent_path().string();
    return folder.empty() ? file : platform::JoinPath(folder, file);
}

}  // namespace

std::optional<LoadedManifest> LoadManifest(const std::string& path) {
    const std::string notAFile = NotAFileReason(platform::KindOfPath(path));
    const std::optional<std::vector<uint8_t>> bytes =
        notAFile.empty() ? ReadWholeFile(path) : std::nullopt;
    if (!bytes) {
        std::cerr << "vantel: cannot read the manifest " << path << ": "
                  << (notAFile.empty() ? OpenFailureReason(path) : notAFile) << '\n';
        return std::nullopt;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    firmware::ManifestReading reading = firmware::ReadManifest(text);
    if (!reading.manifest) {
        std::cerr << "vantel: " << path << ": " << reading.error << '\n';
        return std::nullopt;
    }
    return LoadedManifest{path, std::move(*reading.manifest)};
}

PickedPackage PickPackage(const LoadedManifest& loaded, std::string_view model) {
    PickedPackage picked;
    picked.entry = firmware::EntryForModel(loaded.manifest, model);
    if (picked.entry == nullptr) {
        picked.refusal = "No package for " + std::string(model) + " in " + loaded.path;
        return picked;
    }
    if (firmware::IsUrl(picked.entry->file)) {
        picked.refusal = "The package for " + std::string(model) + " in " + loaded.path +
                         " is the address " + picked.entry->file +
                         ", and the command line reads local packages only: download it beside "
                         "the manifest and name it by its path";
        return picked;
    }
    picked.path = PackagePath(loaded.path, picked.entry->file);
    const std::string notAFile = NotAFileReason(platform::KindOfPath(picked.path));
    platform::BinaryFile file;
    if (!notAFile.empty() || !file.OpenForReading(picked.path, platform::FileShare::Shared)) {
        picked.refusal = "cannot read " + picked.path + ": " +
                         (notAFile.empty() ? OpenFailureReason(picked.path) : notAFile);
        return picked;
    }
    const uint64_t length = file.Length();
    if (length != picked.entry->size) {
        // The lengths differ already, so the message needs no SHA-256, and no memory is set aside
        // for the file's bytes.
        picked.refusal = firmware::CheckPackage(*picked.entry, length, {});
        return picked;
    }
    picked.bytes.resize(length);
    // A short read, for instance of a file that shrank after its length was taken, is refused
    // before hashing.
    if (file.Read(picked.bytes) != picked.bytes.size()) {
        picked.refusal = "cannot read " + picked.path + " whole";
        return picked;
    }
    picked.refusal = firmware::CheckPackage(*picked.entry, length, Sha256Hex(picked.bytes));
    if (!picked.Checked()) {
        // Bytes that do not match the entry are dropped, so a caller cannot send them by mistake.
        picked.bytes.clear();
    }
    return picked;
}

}  // namespace vantel::cli
