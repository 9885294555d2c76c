/*
 * Registers the pack subcommand and carries it out: parsed options become package parts in memory,
 * the parts become one byte vector, and only then is the output opened. Most rules on ranges and
 * on options that need or exclude each other are set up at registration, and the later steps rely
 * on them for their narrowing casts and for dereferencing the database. A failure prints its
 * reason to standard error where it is found and travels up as an empty optional or false, which
 * becomes the failure exit code.
 */
#include "cli/pack_command.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/not_a_file.h"
#include "cli/whole_file.h"
#include "firmware/package_builder.h"
#include "firmware/version_display.h"
#include "platform/binary_file.h"
#include "platform/paths.h"

namespace vantel::cli {
namespace {

constexpr uint32_t kMaxDbSizeOption = 1U << 30;  // bytes; far above what the upload can send
constexpr unsigned kMaxNumberedDbVersion = 9999;

using Bytes = std::vector<uint8_t>;

// An empty file name means the image was not asked for; the version then has no meaning.
struct ImageOption {
    std::string file;
    unsigned version = 0;
};

// CLI11 writes into these fields while it parses, so the object must stay in place until the
// command has run. The defaults stand for options that were not given.
struct PackOptions {
    std::string output;
    unsigned model = 0;
    ImageOption ui;
    ImageOption dsp;
    ImageOption gps;
    ImageOption sound;
    std::string dbFile;
    uint32_t dbSize = 0;
    std::string dbDate;
    unsigned dbNumber = 0;
    // Goes into the database part even when --db-word is absent.
    unsigned dbWord = 1;
    bool dbOnly = false;
    // Set by the command's callback from the option counts, not by CLI11 itself.
    bool hasDatabase = false;  // a database kind was given
};

// Reads the file of every option given; false (after saying which) when one cannot be read.
bool ReadImage(const ImageOption& option, std::optional<ImagePart>& part) {
    // An option that was not given is no error: part stays empty and the package goes without it.
    if (option.file.empty()) {
        return true;
    }
    std::optional<Bytes> data = ReadWholeFile(option.file);
    if (!data) {
        std::cerr << "vantel: cannot read " << option.file << '\n';
        return false;
    }
    // The range check on the version option has to keep its maximum within 16 bits, or this cast
    // would cut the number.
    part = ImagePart{std::move(*data), static_cast<uint16_t>(option.version)};
    return true;
}

// A database body of the given size whose bytes are not all alike, so a transfer that mixes up
// packets shows.
Bytes FillerDatabase(uint32_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps the low 8 bits, so the pattern starts over every 256 bytes: index 255
        // gives 255, index 256 gives 0 and index 257 gives 1.
        bytes[i] = static_cast<uint8_t>(i);
    }
    return bytes;
}

// Expects that --db-date or --db-number was given. A date decides the kind; without one the
// database is numbered. The body comes from the file if one was named, otherwise it is made up,
// and with neither --db nor --db-size it is empty because dbSize stays 0.
std::optional<DatabasePart> ReadDatabase(const PackOptions& options) {
    DatabasePart database;
    database.word = static_cast<uint16_t>(options.dbWord);
    if (!options.dbDate.empty()) {
        database.kind = DatabaseKind::Dated;
        // The date is stored as one decimal number, so "20140312" becomes 20140312. std::stoul
        // throws on text that is not a number, which DateValidator has to rule out beforehand.
        database.version = static_cast<uint32_t>(std::stoul(options.dbDate));
    } else {
        database.kind = DatabaseKind::Numbered;
        database.version = options.dbNumber;
    }
    if (options.dbFile.empty()) {
        database.data = FillerDatabase(options.dbSize);
        return database;
    }
    std::optional<Bytes> data = ReadWholeFile(options.dbFile);
    if (!data) {
        std::cerr << "vantel: cannot read " << options.dbFile << '\n';
        return std::nullopt;
    }
    database.data = std::move(*data);
    return database;
}

// A package that a download or an inspection is reading is not cut under it: the file is locked
// exclusively before it is truncated.
bool WriteWholeFile(const std::string& path, const Bytes& bytes) {
    // Checked before opening, so that a folder, pipe or device gets its own message. A path where
    // nothing exists yet yields an empty reason and passes.
    if (const std::string notAFile = NotAFileReason(platform::KindOfPath(path));
        !notAFile.empty()) {
        std::cerr << "vantel: cannot write " << path << ": " << notAFile << '\n';
        return false;
    }
    platform::BinaryFile file;
    const platform::RewriteOpen opened = file.OpenForRewriting(path);
    // Told apart from other failures because the user can simply wait for the reader to finish.
    if (opened == platform::RewriteOpen::InUse) {
        std::cerr << "vantel: " << path
                  << " is being read (by a download or an inspection); not overwritten\n";
        return false;
    }
    // Write runs only after a successful open, and a count below the full size is a failure too,
    // for example when the disk fills up.
    if (opened != platform::RewriteOpen::Opened || file.Write(bytes) != bytes.size()) {
        std::cerr << "vantel: cannot write " << path << '\n';
        return false;
    }
    return true;
}

// Gathers the parts and builds the file in memory. An empty result means that the reason has
// already been printed.
std::optional<Bytes> BuildFromOptions(const PackOptions& options) {
    std::optional<DatabasePart> database;
    if (options.hasDatabase) {
        database = ReadDatabase(options);
        if (!database) {
            return std::nullopt;
        }
    }
    // The dereference holds because the callback refuses --db-only without a database kind, and a
    // failed read has returned above. No image is looked at on this path, since --db-only excludes
    // the image options.
    if (options.dbOnly) {
        return BuildDatabaseOnlyFile(*database);
    }
    PackageContents contents;
    contents.model = static_cast<uint8_t>(options.model);
    contents.database = std::move(database);
    std::optional<ImagePart> sound;
    // The first image that cannot be read stops the chain, so only one message appears.
    if (!ReadImage(options.ui, contents.ui) || !ReadImage(options.dsp, contents.dsp) ||
        !ReadImage(options.gps, contents.gps) || !ReadImage(options.sound, sound)) {
        return std::nullopt;
    }
    // Sound is read like an image and then repacked, because the contents hold it as a type of its
    // own.
    if (sound) {
        contents.sound = SoundPart{std::move(sound->data), sound->version};
    }
    // Rules that span several parts are checked on the finished contents, before anything is
    // built; an empty text means there is no problem.
    if (const std::string problem = PackageContentsProblem(contents); !problem.empty()) {
        std::cerr << "vantel: cannot pack: " << problem << '\n';
        return std::nullopt;
    }
    return BuildPackage(contents);
}

// The output is opened only once all bytes exist, so a bad input leaves an existing package
// untouched.
int RunPack(const PackOptions& options) {
    const std::optional<Bytes> bytes = BuildFromOptions(options);
    if (!bytes) {
        return kExitFailure;
    }
    if (!WriteWholeFile(options.output, *bytes)) {
        return kExitFailure;
    }
    std::cout << "wrote " << bytes->size() << " bytes to " << options.output << '\n';
    return kExitSuccess;
}

// An input that exists and is a regular file; anything else is refused before it is opened.
CLI::Validator InputFile() {
    // CLI11 takes an empty string as accepted and any other text as the error to show.
    return {[](const std::string& path) {
                const platform::PathKind kind = platform::KindOfPath(path);
                if (kind == platform::PathKind::None) {
                    return "cannot read " + path + ": no such file";
                }
                const std::string notAFile = NotAFileReason(kind);
                return notAFile.empty() ? std::string() : "cannot read " + path + ": " + notAFile;
            },
            "FILE"};
}

// --NAME FILE and --NAME-version N, each needing the other.
void AddImageOptions(CLI::App& command, ImageOption& option, const std::string& name,
                     const std::string& what, unsigned maxVersion) {
    CLI::Option* file =
        command.add_option("--" + name, option.file, what + " file")->check(InputFile());
    CLI::Option* version =
        command.add_option("--" + name + "-version", option.version, what + " version number")
            ->check(CLI::Range(1U, maxVersion));
    // needs works in one direction only, so both calls are required to refuse a file without a
    // version and a version without a file.
    file->needs(version);
    version->needs(file);
}

CLI::Validator DateValidator() {
    return {[](const std::string& text) {
                return IsValidDate(text) ? std::string()
                                         : "not a date YYYYMMDD from 2014 to 2114: " + text;
            },
            "YYYYMMDD"};
}

}  // namespace

// CLI11 keeps references to the option fields and runs the callback during parsing, after this
// function has returned. The shared pointer held by the callback keeps the fields alive until
// then; exitCode is captured by reference and must outlive the parse.
void RegisterPackCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<PackOptions>();
    CLI::App* command = app.add_subcommand(
        "pack", "Build a package file from firmware images, sound data and a GPS database");
    command->footer(
        "Examples:\n"
        "  vantel pack -o k4.bin --model 3 --ui ui.img --ui-version 5 --db-size 4096 "
        "--db-date 20140312\n"
        "  vantel pack -o db.bin --db-only --db gps.db --db-number 123");
    command->add_option("-o,--output", options->output, "Package file to write")->required();
    CLI::Option* model =
        command
            ->add_option("--model", options->model,
                         "Model code in the UI image's trailer: 1 K2, 3 K4, 4 K4 Velo, 7 K9, "
                         "8 K9 Velo")
            ->check(CLI::Range(0U, unsigned{kMaxModelCode}));
    AddImageOptions(*command, options->ui, "ui", "UI firmware image", kMaxVersionNumber);
    AddImageOptions(*command, options->dsp, "dsp", "DSP firmware image", kMaxVersionNumber);
    AddImageOptions(*command, options->gps, "gps", "GPS firmware image", kMaxVersionNumber);
    // Sound versions may use the full 16 bits, up to 65535, unlike the firmware images with their
    // own limit.
    AddImageOptions(*command, options->sound, "sound", "Sound data", UINT16_MAX);
    CLI::Option* ui = command->get_option("--ui");
    // The model belongs to the UI image, so neither is accepted without the other.
    ui->needs(model);
    model->needs(ui);

    CLI::Option* dbFile =
        command->add_option("--db", options->dbFile, "GPS database data (without its tail)")
            ->check(InputFile());
    CLI::Option* dbSize = command
                              ->add_option("--db-size", options->dbSize,
                                           "Instead of --db: a made-up database of this many bytes")
                              ->check(CLI::Range(0U, kMaxDbSizeOption));
    CLI::Option* dbDate =
        command->add_option("--db-date", options->dbDate, "Dated database (LRDB) of this date")
            ->check(DateValidator());
    CLI::Option* dbNumber =
        command->add_option("--db-number", options->dbNumber, "Numbered database (DFDB) version")
            ->check(CLI::Range(1U, kMaxNumberedDbVersion));
    // The upper bound of 65535 lets ReadDatabase narrow the word to 16 bits without loss.
    command
        ->add_option("--db-word", options->dbWord,
                     "Database word of the tail (default 1; the upload refuses 0)")
        ->check(CLI::Range(1U, unsigned{UINT16_MAX}));
    CLI::Option* dbOnly = command->add_flag(
        "--db-only", options->dbOnly, "Write a database-only file: the database and nothing else");
    // A database has one source of data and one kind; each pair here would otherwise give two
    // answers.
    dbFile->excludes(dbSize);
    dbDate->excludes(dbNumber);
    for (const char* part : {"--ui", "--dsp", "--gps", "--sound"}) {
        dbOnly->excludes(command->get_option(part));
    }
    dbOnly->excludes(model);
    command->callback([options, command, &exitCode] {
        // Counts are used instead of values because a value can equal its default: --db-word 1 or
        // --db-size 0 would look as if it had not been given.
        options->hasDatabase = command->count("--db-date") + command->count("--db-number") > 0;
        const size_t databaseOptions = command->count("--db") + command->count("--db-size") +
                                       command->count("--db-word") + command->count("--db-only");
        // Either of two options satisfies this need, which needs() cannot express, so it is
        // checked by hand. Throwing a CLI11 error makes it surface from the parse like any other
        // usage error.
        if (databaseOptions > 0 && !options->hasDatabase) {
            throw CLI::ValidationError(
                "--db, --db-size, --db-word and --db-only need --db-date or --db-number");
        }
        exitCode = RunPack(*options);
    });
}

}  // namespace vantel::cli
