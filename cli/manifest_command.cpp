/*
 * Builds a manifest in memory, checks it by reading it back, and writes it only when no listed
 * file was refused. The command line is turned into one list, plain files first and database files
 * after them; MakeEntries makes an entry for each accepted item, ServedBefore looks for models
 * served twice, and ManifestText turns the entries into JSON. Messages pair an entry with its path
 * by index, so the order of the list must survive from step to step. Errors in the arguments
 * themselves are thrown from the callback before any package is read.
 */
#include "cli/manifest_command.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/json.h"
#include "cli/manifest_entry.h"
#include "cli/not_a_file.h"
#include "cli/whole_file.h"
#include "firmware/manifest.h"
#include "firmware/version_display.h"
#include "platform/paths.h"

namespace vantel::cli {
namespace {

namespace fs = std::filesystem;
using firmware::ManifestEntry;

struct ManifestOptions {
    std::string output;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> databases;  // models, then the file
};

struct Listed {
    std::string path;  // as given
    std::vector<std::string> models;
};

// Cuts at each comma and keeps empty names, so that a stray comma reaches the model check instead
// of vanishing. With "K4,K9" (length 5) the first cut is at 2, the next start is 3, the missing
// second comma is taken as 5, and start becomes 6, which ends the loop. "K4," gives "K4" and an
// empty name; an empty list gives one empty name.
std::vector<std::string> SplitModels(const std::string& list) {
    std::vector<std::string> models;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        models.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return models;
}

// The path from the folder to the file with "/" between names, or nothing when the file lies
// outside the folder.
std::optional<std::string> RelativePath(const fs::path& folder, const std::string& file) {
    std::error_code ec;
    // Works on the path text alone: links are not followed and the file need not exist. The folder
    // must be absolute and normalized as well, or the two paths cannot be compared name by name.
    const fs::path absolute = fs::absolute(fs::path(file), ec).lexically_normal();
    if (ec) {
        return std::nullopt;
    }
    const fs::path relative = absolute.lexically_relative(folder);
    // The file /a/c/x.bin against the folder /a/b gives ../c/x.bin, whose first name shows that it
    // lies outside; paths with different roots give an empty result.
    if (relative.empty() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return relative.generic_string();
}

// The first model that an earlier entry serves too, with that entry; nothing when none.
std::optional<std::pair<std::string, size_t>> ServedBefore(const std::vector<ManifestEntry>& made,
                                                           size_t k) {
    // Looks backwards only, so of two entries that clash the later one is reported, once, for its
    // first clashing model.
    for (const std::string& model : firmware::ServedModels(made[k])) {
        for (size_t earlier = 0; earlier < k; ++earlier) {
            for (const std::string& served : firmware::ServedModels(made[earlier])) {
                if (served == model) {
                    return std::make_pair(model, earlier);
                }
            }
        }
    }
    return std::nullopt;
}

std::string ManifestText(const std::vector<ManifestEntry>& entries) {
    Json packages = Json::array();
    for (const ManifestEntry& entry : entries) {
        Json object = {{"file", entry.file}};
        // One of the two keys is written: a firmware package has a single model, a database-only
        // file a list.
        if (entry.models.empty()) {
            object["model"] = entry.model;
        } else {
            object["models"] = entry.models;
        }
        object["size"] = entry.size;
        object["sha256"] = entry.sha256;
        object["ui"] = entry.ui;
        object["dsp"] = entry.dsp;
        object["gps"] = entry.gps;
        object["db"] = entry.database;
        packages.push_back(std::move(object));
    }
    const Json manifest = {{"format", firmware::kManifestFormat}, {"packages", packages}};
    return manifest.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Each listed file's entry, or nothing after saying on stderr why each refused one is refused.
std::optional<std::vector<ManifestEntry>> MakeEntries(const std::vector<Listed>& listed,
                                                      const fs::path& folder) {
    std::vector<ManifestEntry> made;
    // Grows in step with made. Once an item has been refused, an index into made may no longer
    // match the same index in listed, so the messages about clashes need this list.
    std::vector<std::string> paths;
    bool refused = false;
    const auto refuse = [&refused](const std::string& path, const std::string& why) {
        std::cerr << "vantel: " << path << ": " << why << '\n';
        refused = true;
    };
    for (const Listed& item : listed) {
        const std::optional<std::string> relative = RelativePath(folder, item.path);
        if (!relative) {
            refuse(item.path, "it is outside the manifest's folder " + folder.string());
            continue;
        }
        EntryMaking making = MakeManifestEntry(item.path, *relative, item.models);
        if (!making.entry) {
            refuse(item.path, making.refusal);
            continue;
        }
        made.push_back(std::move(*making.entry));
        paths.push_back(item.path);
    }
    // Runs over the accepted entries even after refusals, so that one run can name both kinds of
    // problem. If a.bin and b.bin both serve the K4, in that order, b.bin is refused because a.bin
    // serves the K4 already.
    for (size_t k = 0; k < made.size(); ++k) {
        if (const auto before = ServedBefore(made, k)) {
            refuse(paths[k], paths[before->second] + " serves the " + before->first + " already");
        }
    }
    if (refused) {
        return std::nullopt;
    }
    return made;
}

int RunManifest(const ManifestOptions& options) {
    if (const std::string notAFile = NotAFileReason(platform::KindOfPath(options.output));
        !notAFile.empty()) {
        std::cerr << "vantel: cannot write " << options.output << ": " << notAFile << '\n';
        return kExitFailure;
    }
    std::vector<Listed> listed;
    for (const std::string& file : options.files) {
        listed.push_back({file, {}});
    }
    for (const auto& [models, file] : options.databases) {
        listed.push_back({file, SplitModels(models)});
    }
    std::error_code ec;
    // Made absolute first, since the parent path of a bare name such as manifest.json would be
    // empty.
    const fs::path folder =
        fs::absolute(fs::path(options.output), ec).lexically_normal().parent_path();
    const std::optional<std::vector<ManifestEntry>> entries = MakeEntries(listed, folder);
    if (!entries) {
        return kExitFailure;
    }
    const std::string text = ManifestText(*entries);
    // What is written must read back as it was made: a name that is not UTF-8, or that the page
    // would read as part of an address, is refused here rather than by its readers.
    const firmware::ManifestReading check = firmware::ReadManifest(text);
    if (!check.manifest) {
        std::cerr << "vantel: cannot write " << options.output << ": " << check.error << '\n';
        return kExitFailure;
    }
    // The JSON text has U+FFFD in place of bytes that are not UTF-8, so such a name reads back
    // different from the original. Index k fits listed too, because MakeEntries gives entries only
    // when no item was refused.
    for (size_t k = 0; k < entries->size(); ++k) {
        if (check.manifest->packages[k].file != (*entries)[k].file) {
            std::cerr << "vantel: " << listed[k].path << ": its name is not UTF-8\n";
            return kExitFailure;
        }
    }
    if (const std::string failure = WriteFileAtomically(options.output, text); !failure.empty()) {
        std::cerr << "vantel: " << failure << '\n';
        return kExitFailure;
    }
    std::cout << "wrote " << entries->size() << (entries->size() == 1 ? " package" : " packages")
              << " to " << options.output << '\n';
    return kExitSuccess;
}

// Why a comma-separated list of model names, as the window shows them, is wrong, or "".
std::string ModelListProblem(const std::string& list) {
    for (const std::string& model : SplitModels(list)) {
        if (ModelCodeNamed(model) == 0) {
            return "not a K Series model: \"" + model + "\" (K2, K4, K4 Velo, K9, K9 Velo)";
        }
    }
    return {};
}

}  // namespace

void RegisterManifestCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<ManifestOptions>();
    CLI::App* command = app.add_subcommand(
        "manifest", "Write a manifest that lists package files, each with the models it serves");
    command->footer(
        "Examples:\n"
        "  vantel manifest -o manifest.json k4-2015.bin k9-2015.bin\n"
        "  vantel manifest -o manifest.json k4-2015.bin --models K4,K9 gps-2016.bin");
    command->add_option("-o,--output", options->output, "Manifest file to write")->required();
    // Not marked as required, because --models alone is enough; the callback checks that at least
    // one of the two was given.
    command->add_option("FILE", options->files, "Firmware package files (*.bin)");
    // Each --models takes one pair, so a file name after the pair goes to FILE, and a repeated
    // --models adds another pair.
    command
        ->add_option("--models", options->databases,
                     "A database-only file and the models it serves: --models K4,K9 FILE "
                     "(repeatable)")
        ->type_name("MODELS FILE")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command->callback([options, &exitCode] {
        for (const auto& database : options->databases) {
            if (const std::string problem = ModelListProblem(database.first); !problem.empty()) {
                // Thrown while parsing is still under way, so it ends as a usage error with exit
                // 2, not with the 1 of a refused file.
                throw CLI::ValidationError("--models", problem);
            }
        }
        if (options->files.empty() && options->databases.empty()) {
            throw CLI::RequiredError("FILE or --models MODELS FILE");
        }
        exitCode = RunManifest(*options);
    });
}

}  // namespace vantel::cli
