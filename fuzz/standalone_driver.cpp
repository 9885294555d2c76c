// Runs a fuzz target without libFuzzer: replays every file of the given corpus folders, then a
// deterministic run of random inputs, half of them mutations of the corpus. A finding shows up as
// a sanitizer report or a crash, as under libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Input = std::vector<uint8_t>;

// Adds a file as one input, and a folder as one input for each regular file below it. A path that
// is neither adds nothing and stops nothing.
void LoadCorpus(const std::filesystem::path& root, std::vector<Input>& corpus) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(root, ec)) {
        std::ifstream in(root, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return;
    }
    if (!std::filesystem::is_directory(root, ec)) {
        return;
    }
    // The iterator already descends into subfolders, so the recursive call gets regular files and
    // goes just one level deep.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
        if (entry.is_regular_file()) {
            LoadCorpus(entry.path(), corpus);
        }
    }
}

// Works on its own copy, so the corpus entry stays intact for later runs. Makes 1 to 8 edits, each
// on the result of the one before.
Input Mutate(Input input, std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 3);
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < edits; ++i) {
        switch (kind(rng)) {
            case 0:  // flip a byte
                if (!input.empty()) {
                    input[rng() % input.size()] = static_cast<uint8_t>(rng());
                }
                break;
            case 1:  // insert a byte
                // The + 1 allows a position just past the last byte and keeps the modulus above
                // zero, so an empty input can grow too.
                input.insert(
                    input.begin() + static_cast<std::ptrdiff_t>(rng() % (input.size() + 1)),
                    static_cast<uint8_t>(rng()));
                break;
            case 2:  // cut the tail
                if (!input.empty()) {
                    // The new length is always below the old one, so at least one byte goes and
                    // the input may end up empty.
                    input.resize(rng() % input.size());
                }
                break;
            default:  // set a small number somewhere
                if (input.size() >= 4) {
                    // The value takes four bytes, so the last start is size - 4; an input of
                    // exactly 4 bytes can only be written at 0. memcpy is used because the
                    // position need not be aligned.
                    const size_t at = rng() % (input.size() - 3);
                    const uint32_t value = rng() % 1024;
                    std::memcpy(input.data() + at, &value, sizeof value);
                }
                break;
        }
    }
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 10000;
    std::vector<Input> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Searching backwards from position 0 matches only at the start of the argument. Other
        // arguments are corpus paths, and --runs=0 leaves just the corpus replay.
        if (arg.rfind("--runs=", 0) == 0) {
            runs = std::stol(arg.substr(7));
        } else {
            LoadCorpus(arg, corpus);
        }
    }
    for (const Input& input : corpus) {
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    // The fixed seed lets a finding be reproduced, given the same corpus in the same order.
    std::mt19937 rng(20261215);
    for (long run = 0; run < runs; ++run) {
        Input input;
        // Even runs mutate the corpus entries in turn: with 3 entries, runs 0, 2, 4 and 6 take
        // entries 0, 1, 2 and 0. Odd runs, or all runs when the corpus is empty, use 0 to 511
        // random bytes.
        if (!corpus.empty() && (run % 2 == 0)) {
            input = Mutate(corpus[static_cast<size_t>(run / 2) % corpus.size()], rng);
        } else {
            input.resize(rng() % 512);
            for (auto& byte : input) {
                byte = static_cast<uint8_t>(rng());
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    // Reached only when no input ended the process, since a target reports a finding by aborting.
    std::printf("%zu corpus inputs and %ld generated inputs ran without a finding\n", corpus.size(),
                runs);
    return 0;
}
