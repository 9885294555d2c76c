/*
 * Decides whether a package file may be listed in a manifest, and fills its entry when it may. The
 * file is read once into memory, and the inspection, the size and the SHA-256 all use those same
 * bytes. The inspection works on a state object and a view whose output goes to a string that is
 * dropped; model, database kind and version texts are then taken from these two. Packages with
 * images follow one path, where the file names its model, and database-only files the other, where
 * the caller names the models.
 */
#include "cli/manifest_entry.h"

#include <array>
#include <limits>
#include <sstream>

#include "cli/not_a_file.h"
#include "cli/terminal_view.h"
#include "cli/version_group.h"
#include "cli/whole_file.h"
#include "core/main_window_object.h"
#include "download/download_rules.h"
#include "firmware/digest/sha256.h"
#include "firmware/inspection.h"
#include "firmware/package_bytes.h"
#include "firmware/version_display.h"

namespace vantel::cli {
namespace {

EntryMaking Refused(std::string why) {
    return {std::nullopt, std::move(why)};
}

std::string RefusalWords(InspectionRefusal refusal) {
    switch (refusal) {
        case InspectionRefusal::None:
        case InspectionRefusal::NotAFile:
            // None is no refusal, and a path that is not a file is turned away before the
            // inspection, so neither has words of its own.
            break;
        case InspectionRefusal::NotAPackage:
            return "it is too short or too long, or its header's lengths point outside it";
        case InspectionRefusal::BadImage:
            return "an image's trailer is missing, unversioned or of another section";
        case InspectionRefusal::BadSoundData:
            return "its sound data does not lie within the file";
        case InspectionRefusal::BadDatabase:
            return "its database's tail carries no known tag, or a dated one a wrong date";
    }
    return "it is not a package";
}

std::string KindWords(uint8_t kind) {
    return kind == kDbKindDated ? "a dated GPS database" : "a numbered GPS database";
}

// The model code in the UI image's trailer, which the inspection keeps only for a known model.
uint8_t TrailerModelCode(PackageBytes& bytes, const PackageLayout& layout) {
    // Reads the trailer again from the bytes, so that the refusal of an unknown model can show the
    // code the file holds.
    std::array<uint8_t, kImageTrailerSize> trailer{};
    bytes.ReadAt(static_cast<int64_t>(layout.TrailerOffset(ImageSection::Main)), trailer);
    return ParseImageTrailer(trailer).modelCode;
}

// Why a firmware package of this model can never be installed, or "".
std::string ModelCannotTake(uint8_t model, const Inspection& inspection, uint8_t dbKind) {
    // The model must be a known one: ModelName gives null for others, and a string cannot be made
    // from null. The caller checks that first.
    const std::string name = ModelName(model);
    const uint32_t gpsLength =
        inspection.layout.imageLengths[static_cast<size_t>(ImageSection::Sub)];
    // The GPS image is checked ahead of the database, so a package that holds both for a model
    // without GPS is refused for the image.
    if (CheckGpsImage(model, gpsLength) == ModelCheck::NoGps) {
        return "it is for a " + name + ", which has no GPS, and holds a GPS image";
    }
    if (inspection.dbLength == 0) {
        return {};
    }
    const uint8_t required = RequiredDbKind(model);
    if (required == kDbKindNone) {
        return "it is for a " + name + ", which has no GPS, and holds a GPS database";
    }
    // A numbered database in a K4 package ends here: the K4 takes a dated one, so the two kinds
    // differ.
    if (required != dbKind) {
        return "it is for a " + name + ", which takes " + KindWords(required) + ", and holds " +
               KindWords(dbKind);
    }
    return {};
}

// Why a database-only file cannot serve these models, or "".
std::string ModelsCannotTake(const std::vector<std::string>& models, uint8_t dbKind) {
    if (models.empty()) {
        return "it is a database-only file: name the models it serves with --models";
    }
    for (const std::string& model : models) {
        // One model of the other kind refuses the whole file: with a dated database, the list
        // K4,K4 Velo passes the K4 and stops at the K4 Velo.
        if (RequiredDbKind(ModelCodeNamed(model)) != dbKind) {
            return KindWords(dbKind) + " serves " +
                   (dbKind == kDbKindDated ? "the K4 and the K9" : "the K4 Velo and the K9 Velo") +
                   ", not the " + model;
        }
    }
    return {};
}

}  // namespace

EntryMaking MakeManifestEntry(const std::string& path, const std::string& relativePath,
                              const std::vector<std::string>& models) {
    if (const std::string notAFile = NotAFileReason(platform::KindOfPath(path));
        !notAFile.empty()) {
        return Refused(notAFile);
    }
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
    if (!bytes) {
        return Refused(OpenFailureReason(path));
    }
    // Keeps the later cast of the size to 32 bits from losing anything; 4294967295 bytes is the
    // largest size let through.
    if (bytes->size() > std::numeric_limits<uint32_t>::max()) {
        return Refused("it is larger than a package can be (its lengths are 32-bit)");
    }
    std::ostringstream quiet;
    TerminalView view(quiet);
    CQuillonState state(view);
    state.m_filePath = path;
    MemoryBytes memory(*bytes);
    const Inspection inspection = InspectPackageBytes(state, memory, false);
    if (!inspection.Passed()) {
        return Refused("the inspection refuses it: " + RefusalWords(inspection.refusal));
    }
    firmware::ManifestEntry entry;
    if (inspection.hasImages) {
        if (!models.empty()) {
            return Refused(
                "--models is for a database-only file; a firmware package names its "
                "model itself");
        }
        const uint8_t model = state.m_fileModelCode;
        // Comes before the test for an unknown name, so that a package without a UI image gets its
        // own reason and no trailer is read for it.
        if (model == kModelNotRead) {
            return Refused(
                "it has no UI image to name its model, and a download lets such a "
                "package onto any device");
        }
        if (ModelName(model) == nullptr) {
            return Refused("its model is unknown (code " +
                           std::to_string(TrailerModelCode(memory, inspection.layout)) + ")");
        }
        if (std::string cannot = ModelCannotTake(model, inspection, state.m_dbKind);
            !cannot.empty()) {
            return Refused(std::move(cannot));
        }
        entry.model = ModelName(model);
    } else {
        if (std::string cannot = ModelsCannotTake(models, state.m_dbKind); !cannot.empty()) {
            return Refused(std::move(cannot));
        }
        entry.models = models;
    }
    const VersionGroup versions = FileVersions(view);
    entry.file = relativePath;
    entry.size = static_cast<uint32_t>(bytes->size());
    entry.sha256 = Sha256Hex(*bytes);
    entry.ui = versions.ui;
    entry.dsp = versions.dsp;
    entry.gps = versions.gps;
    entry.database = versions.db;
    return {std::move(entry), {}};
}

}  // namespace vantel::cli
