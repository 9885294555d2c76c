#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Reading a wire trace file back, for the tests of the trace.
namespace vantel::testing {

// One line of a trace, split at its tabs.
struct TraceRecord {
    std::string time;
    std::string port;
    std::string dir;
    std::string what;
    std::string step;
};

// Every line of the file as it stands, comments included.
inline std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The records of the file; a line that is not five tab-separated fields comes back whole in
// what, so a test sees it.
inline std::vector<TraceRecord> TraceRecords(const std::filesystem::path& path) {
    std::vector<TraceRecord> records;
    for (const std::string& line : FileLines(path)) {
        if (line.starts_with('#')) {
            continue;
        }
        std::vector<std::string> fields(1);
        for (const char c : line) {
            if (c == '\t') {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        if (fields.size() != 5) {
            records.push_back({"", "", "", line, ""});
            continue;
        }
        records.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return records;
}

// The steps of the records in order, each run of equal steps once.
inline std::vector<std::string> StepRuns(const std::vector<TraceRecord>& records) {
    std::vector<std::string> steps;
    for (const TraceRecord& record : records) {
        if (steps.empty() || steps.back() != record.step) {
            steps.push_back(record.step);
        }
    }
    return steps;
}

}  // namespace vantel::testing
