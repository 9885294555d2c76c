// vantel-soak: downloads a five-part package to freshly started simulated devices, each with one
// or two random faults, and checks that every run either completes with every part intact or
// fails cleanly: exit 1 with a failure message and a reason, never a crash or a hang. Run k of a
// soak from seed S has the seed S + k, so `--seed S+k --runs 1` repeats it. Exits 1 on any
// violation.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/soak/soak_check.h"
#include "bench/soak/soak_faults.h"
#include "bench/soak/soak_run.h"
#include "core/guarded_main.h"
#include "firmware/package_builder.h"
#include "testkit/temp_dir.h"
#include "tests/window_soak_box.h"

namespace {

using namespace vantel::soak;

// Small parts, so that a run takes seconds, with a few packets each for the faults to hit; the
// versions are ones that no faulted answer of the device can equal, so every part is always sent.
std::vector<uint8_t> FivePartPackage() {
    // The fixed seed gives the package the same bytes in every soak, so a run repeated by its seed
    // also meets the same package.
    std::mt19937 random(1);
    const auto bytes = [&random](size_t size) {
        std::vector<uint8_t> data(size);
        for (uint8_t& byte : data) {
            byte = static_cast<uint8_t>(random());
        }
        return data;
    };
    vantel::PackageContents contents;
    contents.model = vantel::kModelK4;
    contents.ui = vantel::ImagePart{bytes(1300), 1000};
    contents.dsp = vantel::ImagePart{bytes(700), 1000};
    contents.gps = vantel::ImagePart{bytes(600), 1000};
    contents.sound = vantel::SoundPart{bytes(1500), 1000};
    contents.database = vantel::DatabasePart{bytes(700), vantel::DatabaseKind::Dated, 21141231};
    return vantel::BuildPackage(contents);
}

struct Options {
    int runs = 40;
    uint64_t seed = 0;
    int jobs = 2;
    Programs programs;
    std::vector<std::string> portMaps;  // LINK=NAME
    bool verbose = false;
    bool printFaults = false;
    bool printBoxes = false;
};

// Gives each worker a port of its own. A map is split at its first '=', so "/tmp/p=COM5" becomes
// link "/tmp/p" and name "COM5"; the check on the option in Run makes sure that there is one.
// Without maps there is an empty slot for each job.
std::vector<PortSlot> Slots(const Options& options) {
    std::vector<PortSlot> slots;
    for (const std::string& map : options.portMaps) {
        const size_t equals = map.find('=');
        slots.push_back({map.substr(0, equals), map.substr(equals + 1)});
    }
    if (slots.empty()) {
        slots.assign(static_cast<size_t>(options.jobs), PortSlot{});
    }
    return slots;
}

// Shared by all workers. Report changes it under the mutex; Soak reads it without the lock, which
// is sound only once the workers are joined.
struct Tally {
    std::mutex mutex;
    int completed = 0;
    int failedCleanly = 0;
    int violations = 0;
    std::map<std::string, int> results;
};

void Report(Tally& tally, const Options& options, uint64_t seed, const std::string& faults,
            const Judgement& judgement, const RunRecord& record) {
    // Held to the end of the function, printing included, so that the several lines of one
    // violation are not mixed with another worker's.
    std::lock_guard lock(tally.mutex);
    switch (judgement.verdict) {
        case Verdict::Completed:
            ++tally.completed;
            break;
        case Verdict::FailedCleanly:
            ++tally.failedCleanly;
            break;
        case Verdict::Violation:
            ++tally.violations;
            break;
    }
    if (judgement.verdict != Verdict::Violation) {
        // Counted by message without the reason, so failures with the same message share one line
        // of the summary whatever their reasons.
        ++tally.results[judgement.result];
        if (options.verbose) {
            std::printf("seed %llu: %s: %s%s%s\n", static_cast<unsigned long long>(seed),
                        faults.c_str(), judgement.result.c_str(),
                        judgement.reason.empty() ? "" : ": ", judgement.reason.c_str());
        }
        return;
    }
    std::printf("VIOLATION seed %llu: vantel-sim %s: %s\n", static_cast<unsigned long long>(seed),
                faults.c_str(), judgement.result.c_str());
    std::printf("  stdout: %s  stderr: %s", record.out.c_str(), record.err.c_str());
    for (const std::string& line : record.lines) {
        std::printf("  device: %s\n", line.c_str());
    }
    // Output to a pipe or a file is buffered; flushing shows a violation at once, even if the soak
    // is stopped later.
    std::fflush(stdout);
}

// Makes the reference from one fault-free run, then lets the workers share out the faulty ones.
// Without a reference there is nothing to compare with, so a failed clean run ends the soak with 1
// before any fault is tried.
int Soak(const Options& options) {
    const vantel::testing::TempDir dir;
    const std::string package = dir.Write("soak.bin", FivePartPackage());
    const std::string scratch = (dir.Path() / "run").string();
    const std::vector<PortSlot> slots = Slots(options);
    // Two runs must not use one port at the same time, so the slots limit the workers: --jobs 4
    // with two port maps runs two at once, and --jobs 2 with four maps leaves two maps idle.
    const int jobs = std::min(options.jobs, static_cast<int>(slots.size()));
    std::printf("vantel-soak: %d runs from seed %llu, %d at once\n", options.runs,
                static_cast<unsigned long long>(options.seed), jobs);
    std::fflush(stdout);

    std::string why;
    // Borrows the first slot, which is free because no worker has started yet.
    const PartLines clean =
        CleanParts(RunOnce(options.programs, package, {}, slots.front(), scratch + "-clean"), why);
    if (clean.empty()) {
        std::printf("%s\n", why.c_str());
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    Tally tally;
    // Hands each run number to exactly one worker. With 40 runs the numbers 0 to 39 are worked on,
    // and a worker ends when it draws 40 or more.
    std::atomic<int> next = 0;
    std::vector<std::thread> workers;
    for (int job = 0; job < jobs; ++job) {
        // The job number is captured by value because the loop changes it while the threads start.
        // The rest is captured by reference and has to live until the joins below.
        workers.emplace_back([&, job] {
            const PortSlot& slot = slots[static_cast<size_t>(job)];
            // One file prefix for each worker keeps parallel runs from writing over each other's
            // error output. A worker can use its prefix again, as its runs follow one another.
            const std::string files = scratch + std::to_string(job);
            for (int run = next++; run < options.runs; run = next++) {
                // The seed comes from the run number, not from the worker, so neither the number
                // of jobs nor their timing changes which faults a run gets.
                const uint64_t seed = options.seed + static_cast<uint64_t>(run);
                const auto faults = DrawFaults(seed);
                const RunRecord record = RunOnce(options.programs, package, faults, slot, files);
                Report(tally, options, seed, FaultOptions(faults), Judge(record, clean), record);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const auto& [result, count] : tally.results) {
        std::printf("%6d  %s\n", count, result.c_str());
    }
    std::printf("runs %d: completed %d, failed cleanly %d, violations %d; %.0f s\n", options.runs,
                tally.completed, tally.failedCleanly, tally.violations, seconds);
    return tally.violations == 0 ? 0 : 1;
}

// Settles the options and then does one of three things: prints the boxes, prints the faults or
// runs the soak. The two printing modes return before any program is started.
int Run(int argc, char** argv) {
    CLI::App app{"Random-fault soak of `vantel download` against simulated devices"};
    Options options;
    options.programs.vantel = {VANTEL_CLI_PATH};
    options.programs.sim = VANTEL_SIM_PATH;
    // Kept apart until parsing is done: --vantel is bound to the first element of programs.vantel,
    // and growing that vector earlier could move the element away from the reference.
    std::vector<std::string> vantelArgs;
    app.add_option("--runs", options.runs, "how many runs")->check(CLI::PositiveNumber);
    app.add_option("--seed", options.seed, "the first run's seed (default: a random one)");
    app.add_option("--jobs", options.jobs, "runs at once")->check(CLI::Range(1, 16));
    app.add_option("--vantel", options.programs.vantel.front(), "the vantel program to run");
    app.add_option("--vantel-arg", vantelArgs,
                   "an argument put before the command's own, e.g. for a wrapper; repeatable");
    app.add_option("--sim", options.programs.sim, "the vantel-sim program");
    app.add_option("--port-map", options.portMaps,
                   "LINK=NAME: the device's port is made at LINK and vantel is told NAME; one "
                   "per run at once; repeatable")
        ->check([](const std::string& text) {
            // To CLI11 an empty string means that the value is accepted; any other text is the
            // error shown.
            return text.find('=') == std::string::npos ? std::string("expected LINK=NAME") : "";
        });
    app.add_flag("--verbose", options.verbose, "a line for every run, not just the violations");
    app.add_flag("--print-faults", options.printFaults,
                 "print each run's faults as vantel-sim options, a line a run, and run nothing");
    app.add_flag("--print-boxes", options.printBoxes,
                 "print the download's completion and failure texts as the window soak's "
                 "drivers print a box, a line each, and run nothing");
    // This macro returns from Run by itself on --help or a bad option, so nothing below it runs
    // then.
    CLI11_PARSE(app, argc, argv);
    if (options.printBoxes) {
        vantel::testing::PrintSoakBox(std::cout, vantel::kDownloadCompletedMessage);
        for (const std::string_view failure : vantel::kDownloadFailureMessages) {
            vantel::testing::PrintSoakBox(std::cout, failure);
        }
        return 0;
    }
    options.programs.vantel.insert(options.programs.vantel.end(), vantelArgs.begin(),
                                   vantelArgs.end());
    // Asks whether the option was given, not whether the value is 0, since 0 is a seed like any
    // other. Two 32-bit draws fill the 64 bits. Soak prints the seed, so a random soak can be
    // repeated.
    if (app.count("--seed") == 0) {
        std::random_device device;
        options.seed = (static_cast<uint64_t>(device()) << 32U) | device();
    }
    // Comes after the seed is settled, so the lines are the faults that a soak with the same seed
    // and number of runs would use.
    if (options.printFaults) {
        for (int run = 0; run < options.runs; ++run) {
            std::printf(
                "%s\n",
                FaultOptions(DrawFaults(options.seed + static_cast<uint64_t>(run))).c_str());
        }
        return 0;
    }
    return Soak(options);
}

}  // namespace

int main(int argc, char** argv) {
    return vantel::GuardedMain("vantel-soak", 1, [&] { return Run(argc, argv); });
}
