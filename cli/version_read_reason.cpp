#include "cli/version_read_reason.h"

namespace vantel::cli {
namespace {

std::string ReplyWords(DeviceReply reply) {
    switch (reply) {
        case DeviceReply::Nothing:
            return "no answer";
        case DeviceReply::Nak:
            return "NAK";
        case DeviceReply::Other:
            return "wrong answer";
    }
    return "";
}

std::string StepAndReply(const UiStepFailure& failure) {
    const std::string reply = ReplyWords(failure.reply);
    switch (failure.outcome) {
        case QueryOutcome::Answered:
            return "answer: version number 0";
        case QueryOutcome::NoDevice:
            return "discovery: no device announced itself";
        case QueryOutcome::NoSync:
            return "greeting: " + reply;
        case QueryOutcome::NoAnswer:
        case QueryOutcome::WrongAnswer:
            return "command: " + reply;
        case QueryOutcome::NoData:
            return "data: " + reply;
        case QueryOutcome::NoDataAck:
            return "data echo: " + reply;
        case QueryOutcome::NoEndAck:
            return "closing END: " + reply;
    }
    return reply;
}

}  // namespace

std::string UiStepFailureText(const UiStepFailure& failure) {
    return "SWV " + StepAndReply(failure) + (failure.attempts > 1 ? ", tried twice" : "");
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
