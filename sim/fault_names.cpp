/*
 * Translates steps and actions to and from their names, and whole faults to and from
 * colon-separated text. The two tables serve both directions and the lists of all entries, so an
 * enumerator without a row prints as "?" and cannot be parsed. ParseFault works on a local fault
 * and copies it out last, so a failed parse leaves the caller's fault unchanged.
 */
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/sim_device.h"

namespace vantel::sim {
namespace {

// Rows follow the enum's order, which AllSteps passes on. The size must equal the number of rows:
// a larger one would add an entry with a null name, which Lookup cannot compare.
constexpr std::array<std::pair<Step, const char*>, 15> kSteps{{
    {Step::Announce, "Announce"},
    {Step::Greeting, "Greeting"},
    {Step::AnswerWord, "AnswerWord"},
    {Step::Data, "Data"},
    {Step::DataAck, "DataAck"},
    {Step::EndAck, "EndAck"},
    {Step::StartAnswer, "StartAnswer"},
    {Step::Ready, "Ready"},
    {Step::CountEcho, "CountEcho"},
    {Step::HeaderWordEcho, "HeaderWordEcho"},
    {Step::HeaderVersionEcho, "HeaderVersionEcho"},
    {Step::GoByte, "GoByte"},
    {Step::PacketNumberAck, "PacketNumberAck"},
    {Step::PacketAck, "PacketAck"},
    {Step::EraseDone, "EraseDone"},
}};

constexpr std::array<std::pair<Action, const char*>, 7> kActions{{
    {Action::Silence, "Silence"},
    {Action::WrongWord, "WrongWord"},
    {Action::LowerCase, "LowerCase"},
    {Action::Nak, "Nak"},
    {Action::Split, "Split"},
    {Action::NoiseFirst, "NoiseFirst"},
    {Action::Unplug, "Unplug"},
}};

template <typename Table, typename Value>
bool Lookup(const Table& table, std::string_view name, Value& value) {
    for (const auto& [entry, entryName] : table) {
        if (name == entryName) {
            value = entry;
            return true;
        }
    }
    return false;
}

bool ParseCount(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses "2x". An empty field or a number too large for int sets the error, and
    // the sign test keeps "-1" from passing as kAlways.
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// The entries of a name table, in its order.
template <typename Value, size_t N>
constexpr std::array<Value, N> Entries(const std::array<std::pair<Value, const char*>, N>& table) {
    std::array<Value, N> entries{};
    for (size_t k = 0; k < N; ++k) {
        entries[k] = table[k].first;
    }
    return entries;
}

}  // namespace

const char* StepName(Step step) {
    for (const auto& [entry, name] : kSteps) {
        if (entry == step) {
            return name;
        }
    }
    return "?";
}

const char* ActionName(Action action) {
    for (const auto& [entry, name] : kActions) {
        if (entry == action) {
            return name;
        }
    }
    return "?";
}

bool ParseFault(const std::string& text, Fault& fault) {
    std::vector<std::string_view> fields;
    std::string_view rest = text;
    for (size_t colon = rest.find(':'); colon != std::string_view::npos; colon = rest.find(':')) {
        fields.push_back(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    // What follows the last colon is a field even when empty, so "PacketAck:Nak:" has three fields
    // and fails at the count.
    fields.push_back(rest);
    Fault parsed;
    if (fields.size() < 2 || fields.size() > 5 || !Lookup(kSteps, fields[0], parsed.step) ||
        !Lookup(kActions, fields[1], parsed.action)) {
        return false;
    }
    // Fields left out keep the defaults of Fault: strike once, skip none.
    if (fields.size() > 2 && fields[2] == "always") {
        parsed.times = kAlways;
    } else if (fields.size() > 2 && !ParseCount(fields[2], parsed.times)) {
        return false;
    }
    if (fields.size() > 3 && !ParseCount(fields[3], parsed.skip)) {
        return false;
    }
    if (fields.size() > 4) {
        parsed.exchange = fields[4];
    }
    fault = parsed;
    return true;
}

std::string FaultText(const Fault& fault) {
    // Times and skip are written even at their defaults, so that an exchange lands in the fifth
    // field, as in "PacketAck:Nak:1:0:UWS".
    std::string text = std::string(StepName(fault.step)) + ':' + ActionName(fault.action) + ':' +
                       (fault.times == kAlways ? "always" : std::to_string(fault.times)) + ':' +
                       std::to_string(fault.skip);
    if (!fault.exchange.empty()) {
        text += ':' + fault.exchange;
    }
    return text;
}

std::span<const Step> AllSteps() {
    // Static, so the returned span stays valid after the call.
    static const auto steps = Entries(kSteps);
    return steps;
}

std::span<const Action> AllActions() {
    static const auto actions = Entries(kActions);
    return actions;
}

}  // namespace vantel::sim
