/*
 * Turns the result of a failed version read into one line of text. VersionReadReason lets only a
 * Lost read through and wraps the text of UiStepFailureText, which joins the step looked up from
 * the outcome with what the device sent.
 */
#include "cli/version_read_reason.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vantel::cli {
namespace {

// The step of "SWV" at which each outcome ends the transaction, as the trace names the steps.
constexpr std::array<std::pair<QueryOutcome, std::string_view>, 8> kStepOf{{
    {QueryOutcome::NoDevice, "discovery"},
    {QueryOutcome::NoSync, "greeting"},
    {QueryOutcome::NoAnswer, "command"},
    {QueryOutcome::WrongAnswer, "command"},
    {QueryOutcome::NoData, "data"},
    {QueryOutcome::NoDataAck, "data echo"},
    {QueryOutcome::NoEndAck, "closing END"},
    {QueryOutcome::Answered, "answer"},
}};

std::string_view StepOf(QueryOutcome outcome) {
    const auto* entry = std::find_if(kStepOf.begin(), kStepOf.end(),
                                     [outcome](const auto& step) { return step.first == outcome; });
    // An outcome that is not in the table still gets a usable word.
    return entry == kStepOf.end() ? "exchange" : entry->second;
}

std::string_view WhatCame(const UiStepFailure& failure) {
    // The outcome is tested before the reply, because for these two cases it alone decides the
    // text. An answer that still counts as a failure is one whose version number was 0.
    if (failure.outcome == QueryOutcome::Answered) {
        return "version number 0";
    }
    if (failure.outcome == QueryOutcome::NoDevice) {
        return "no device announced itself";
    }
    if (failure.reply == DeviceReply::Nak) {
        return "NAK";
    }
    return failure.reply == DeviceReply::Nothing ? "no answer" : "wrong answer";
}

}  // namespace

std::string UiStepFailureText(const UiStepFailure& failure) {
    // For example, NoSync with reply Nothing and 2 attempts gives "SWV greeting: no answer, tried
    // twice"; with 1 attempt the ending is left out.
    return "SWV " + std::string(StepOf(failure.outcome)) + ": " + std::string(WhatCame(failure)) +
           (failure.attempts > 1 ? ", tried twice" : "");
}

std::string VersionReadReason(const VersionReadResult& read, std::string_view port) {
    if (read.read != VersionRead::Lost) {
        return "";
    }
    return "the device on " + std::string(port) +
           " announced itself but its UI version could not be read (" + UiStepFailureText(read.ui) +
           ")";
}

}  // namespace vantel::cli
