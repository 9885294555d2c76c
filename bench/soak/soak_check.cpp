/*
 * Judges what one run left behind, from its exit code, its JSON and the lines the device printed.
 * CleanParts turns the fault-free run into a reference of one line per part, and Judge then holds
 * later runs against it. Both pick the device's lines through LastLines, so their keys always
 * match. Nothing is kept between calls.
 */
#include "bench/soak/soak_check.h"

#include <array>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "download/download_result.h"

namespace vantel::soak {
namespace {

using nlohmann::json;

constexpr std::string_view kReceived = "received: ";

// The device's names of the parts in its "received:" lines.
constexpr std::array<std::pair<DownloadPart, std::string_view>, 5> kPartNames{{
    {DownloadPart::Ui, "UI"},
    {DownloadPart::Dsp, "DSP"},
    {DownloadPart::Gps, "GPS"},
    {DownloadPart::Sound, "sound"},
    {DownloadPart::Database, "DB"},
}};

// A later line for a part overwrites an earlier one, so a part sent twice counts by its last
// delivery. Lines that name no known part are passed over.
PartLines LastLines(const std::vector<std::string>& lines) {
    PartLines last;
    for (const std::string& line : lines) {
        if (!line.starts_with(kReceived)) {
            continue;
        }
        const std::string_view rest = std::string_view(line).substr(kReceived.size());
        for (const auto& [part, name] : kPartNames) {
            // The space after the name is needed so that "UI" matches "received: UI ..." but not a
            // longer word that begins with the same letters.
            if (rest.starts_with(name) && rest.substr(name.size()).starts_with(' ')) {
                last[std::string(PartLabel(part))] = line;
            }
        }
    }
    return last;
}

// Parsing is told not to throw: broken text gives a discarded value, which is no object and so
// comes back as null, just like an array or a number.
json Parsed(const std::string& out) {
    json value = json::parse(out, nullptr, false);
    return value.is_object() ? value : json();
}

std::string Text(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// The JSON's result on one line: the spaced failure message spans three.
std::string Shown(const std::string& text) {
    return text == kDownloadFailedMessage ? "D O W N L O A D  F A I L E D (the spaced message)"
                                          : text;
}

}  // namespace

PartLines CleanParts(const RunRecord& record, std::string& why) {
    // The empty reference makes Judge skip the comparison of parts; the loop below checks them
    // instead.
    const Judgement judgement = Judge(record, {});
    if (judgement.verdict != Verdict::Completed) {
        why = "the fault-free run did not complete: " + judgement.result;
        return {};
    }
    PartLines parts = LastLines(record.lines);
    for (const auto& [part, name] : kPartNames) {
        const std::string label(PartLabel(part));
        const auto found = parts.find(label);
        if (found == parts.end() || !found->second.ends_with(" checksums=ok ended=yes")) {
            why = "the fault-free run did not deliver the " + label + " whole";
            return {};
        }
    }
    return parts;
}

// The checks run from the coarsest to the finest and the first that fails decides. A hang must be
// tested before the exit code: a killed run keeps -1 and would otherwise be reported as a crash.
Judgement Judge(const RunRecord& record, const PartLines& clean) {
    if (!record.deviceStarted) {
        return {Verdict::Violation, "the simulated device did not start: " + record.err};
    }
    if (record.hung) {
        return {Verdict::Violation, "no end within the deadline: killed"};
    }
    if (record.exitCode != 0 && record.exitCode != 1) {
        return {Verdict::Violation, record.exitCode < 0
                                        ? "crashed (no exit code)"
                                        : "exit " + std::to_string(record.exitCode)};
    }
    const json result = Parsed(record.out);
    if (result.is_null()) {
        return {Verdict::Violation,
                "exit " + std::to_string(record.exitCode) + " without a JSON object"};
    }
    const std::string message = Text(result, "result");
    if (record.exitCode == 0) {
        if (message != kDownloadCompletedMessage) {
            return {Verdict::Violation, "exit 0 with \"" + Shown(message) + "\""};
        }
        const PartLines held = LastLines(record.lines);
        // Whole lines are compared, so a part counts as damaged when anything in its line differs
        // from the clean run's.
        for (const auto& [label, line] : clean) {
            const auto found = held.find(label);
            if (found == held.end() || found->second != line) {
                return {Verdict::Violation,
                        "exit 0 but the device holds " +
                            (found == held.end() ? "no " + label : found->second)};
            }
        }
        return {Verdict::Completed, message};
    }
    bool known = false;
    for (const std::string_view failure : kDownloadFailureMessages) {
        known = known || message == failure;
    }
    if (!known) {
        return {Verdict::Violation, "exit 1 with \"" + Shown(message) + "\""};
    }
    // A missing or non-string "reason" reads as empty, so it is a violation too.
    const std::string reason = Text(result, "reason");
    if (reason.empty()) {
        return {Verdict::Violation, "exit 1 with \"" + Shown(message) + "\" but no reason"};
    }
    return {Verdict::FailedCleanly, Shown(message), reason};
}

}  // namespace vantel::soak
