/*
 * Turns the result of a download into words: a message box for the window and one line of reason
 * for the reader. Both start from how the download ended and go on to the refusal or the fault.
 * Only a transfer fault leads further, into the upload's act, step and attempts, which
 * TransferReason joins into a line. The result is only read, so the two can be asked in either
 * order.
 */
#include "download/download_result.h"

#include <array>

namespace vantel {
namespace {

using upload::Stage;
using upload::WireStep;

// "packet 37 of 65": counted from 1, as the trace counts.
std::string Numbered(std::string_view name, const WireStep& step) {
    std::string text(name);
    text += ' ' + std::to_string(step.index + 1);
    // A count of 0 leaves the total out: index 2 then gives "erase tick 3" without "of".
    if (step.count > 0) {
        text += " of " + std::to_string(step.count);
    }
    return text;
}

std::string StepWords(const WireStep& step) {
    switch (step.stage) {
        case Stage::Discovery:
            return "discovery";
        case Stage::Greeting:
            return "greeting";
        case Stage::Start:
            return "start command";
        case Stage::Ready:
            return "ready signal";
        case Stage::DbWord:
            return "database word";
        case Stage::DbVersion:
            return "database version";
        case Stage::Count:
            return "packet count";
        case Stage::Go:
            return "go signal";
        case Stage::Erase:
            return "erase command";
        case Stage::EraseTick:
            // Hands on the index alone, so a count held in the step is not shown as a total of
            // ticks.
            return Numbered("erase tick", {.index = step.index});
        case Stage::EraseEnd:
            return "END after the erase";
        case Stage::PacketNumber:
            return Numbered("packet number", step);
        case Stage::Packet:
            return Numbered("packet", step);
        case Stage::End:
            return "closing END";
    }
    return "exchange";
}

std::string Attempts(uint32_t attempts) {
    // The index is the number of attempts, so the empty entry at 0 keeps the words aligned: 5
    // gives "five times", while 6 lies past the table and gives "6 times".
    static constexpr std::array<std::string_view, 6> kWords = {
        "", "once", "twice", "three times", "four times", "five times"};
    return attempts < kWords.size() ? std::string(kWords[attempts])
                                    : std::to_string(attempts) + " times";
}

// The part a result ended in, as a phrase; "package" when it ended between parts.
std::string PhraseOf(const DownloadResult& result) {
    return std::string(result.part ? PartPhrase(*result.part) : "package");
}

// Chooses the sentence by the upload's act. Sentences about the whole part use its phrase; those
// about one exchange start with its label and the step, as in "DSP packet 1 of 8: no answer".
std::string TransferReason(const DownloadResult& result, std::string_view portName) {
    const UploadResult& upload = result.upload;
    const std::string part = PhraseOf(result);
    const std::string label(result.part ? PartLabel(*result.part) : "");
    const std::string port = portName.empty() ? "its port" : std::string(portName);
    switch (upload.act) {
        case DeviceAct::None:
            return "the " + part + " could not be prepared for sending";
        case DeviceAct::NotFound:
            return "no device announced itself before the " + part;
        case DeviceAct::PortLost:
            return "the port was lost while sending the " + part;
        case DeviceAct::Silent:
            // A device silent at the greeting was already found on a port, so the line names that
            // port instead of the part and step.
            if (upload.step.stage == Stage::Greeting) {
                return "the device on " + port +
                       " announced itself but did not answer the greeting";
            }
            return label + ' ' + StepWords(upload.step) + ": no answer";
        case DeviceAct::Rejected:
            // Tested before the general form: an unacknowledged end concerns the whole part, so
            // neither the step nor the attempts are told.
            if (upload.outcome == UploadOutcome::EndNotAcknowledged) {
                return "the device did not acknowledge the end of the " + part;
            }
            // Only repeated refusals are counted: 3 attempts read "NAK three times", a single one
            // reads "refused".
            return label + ' ' + StepWords(upload.step) + ": " +
                   (upload.attempts > 1 ? "NAK " + Attempts(upload.attempts) : "refused");
        case DeviceAct::WrongAnswer:
            return label + ' ' + StepWords(upload.step) + ": wrong answer " +
                   Attempts(upload.attempts);
    }
    return "";
}

}  // namespace

std::string_view RefusalMessage(ModelCheck check) {
    switch (check) {
        case ModelCheck::Pass:
            return "";
        case ModelCheck::VersionsNotRead:
            return kVersionReadFailedMessage;
        case ModelCheck::WrongModel:
            return kWrongModelMessage;
        case ModelCheck::NoGps:
            return kNoGpsMessage;
    }
    return "";
}

// Every end but Failed returns from the first switch, so the fault is looked at only for a failed
// download. The text is a view of a constant and stays valid after the result is gone.
WindowMessage WindowMessageOf(const DownloadResult& result) {
    switch (result.end) {
        case DownloadEnd::Completed:
            return {kDownloadCompletedMessage, MessageBoxStyle::Ok};
        case DownloadEnd::Interrupted:
            return {};
        case DownloadEnd::Refused:
            // The K2 without GPS gets the plain box; the other refusals carry the error icon.
            return {RefusalMessage(result.refusal), result.refusal == ModelCheck::NoGps
                                                        ? MessageBoxStyle::Ok
                                                        : MessageBoxStyle::IconError};
        case DownloadEnd::Failed:
            break;
    }
    switch (result.fault) {
        case DownloadFault::FileNotOpened:
            return {kFileOpenFailedMessage, MessageBoxStyle::Ok};
        case DownloadFault::FileIncorrect:
            return {kFileIncorrectMessage, MessageBoxStyle::Ok};
        // Unread versions and a wrong model share one box; ReasonOf is where they are told apart.
        case DownloadFault::DbVersionsNotRead:
        case DownloadFault::DbWrongModel:
            return {kWrongModelMessage, MessageBoxStyle::IconError};
        case DownloadFault::DbInvalid:
            return {kInvalidDbMessage, MessageBoxStyle::IconError};
        // These faults have no box of their own and leave the switch for the general failure
        // message. Listing them instead of using a default lets a compiler warn when a new fault
        // is not handled.
        case DownloadFault::None:
        case DownloadFault::NoDatabase:
        case DownloadFault::OutOfMemory:
        case DownloadFault::Transfer:
            break;
    }
    return {kDownloadFailedMessage, MessageBoxStyle::IconError};
}

// Follows the same order as WindowMessageOf, end first and then refusal or fault, but gives each
// fault its own sentence. The port name is used only for unread versions and transfer faults.
std::string ReasonOf(const DownloadResult& result, std::string_view portName) {
    switch (result.end) {
        case DownloadEnd::Completed:
            return "";
        case DownloadEnd::Interrupted:
            return result.part ? "stopped while sending the " + PhraseOf(result)
                               : "stopped between two parts";
        case DownloadEnd::Refused:
            switch (result.refusal) {
                case ModelCheck::Pass:
                    return "";
                case ModelCheck::VersionsNotRead:
                    // An empty port name means no device was found, which is a different reason
                    // from a found device whose versions could not be read.
                    return portName.empty()
                               ? "no device was found to read the versions of"
                               : "the versions of the device on " + std::string(portName) +
                                     " could not be read, so its model is unknown";
                case ModelCheck::WrongModel:
                    return "the package is not for the device's model";
                case ModelCheck::NoGps:
                    return "the package holds a GPS image and a K2 has no GPS";
            }
            return "";
        case DownloadEnd::Failed:
            break;
    }
    const std::string part = PhraseOf(result);
    switch (result.fault) {
        case DownloadFault::None:
            return "";
        case DownloadFault::FileNotOpened:
            return "the package file could not be opened";
        case DownloadFault::FileIncorrect:
            // The part tells two causes of one fault apart: the worker sets it when a section's
            // trailer is wrong and leaves it empty when the header or the layout is.
            return result.part
                       ? "the " + part + " in the package does not end with its \"DKSW\" trailer"
                       : "the package is too short, or its lengths point outside it";
        case DownloadFault::NoDatabase:
            return "the GPS database is shorter than its 12-byte tail";
        case DownloadFault::OutOfMemory:
            // The worker records the part before it reports this fault, so the phrase names the
            // image that was to be copied.
            return "there is not enough memory for a copy of the " + part;
        case DownloadFault::Transfer:
            return TransferReason(result, portName);
        case DownloadFault::DbVersionsNotRead:
            return "the device's versions could not be read, so it cannot take the GPS database";
        case DownloadFault::DbWrongModel:
            return "the device's model does not take this GPS database";
        case DownloadFault::DbInvalid:
            return "a device of unknown model takes only a dated GPS database";
    }
    return "";
}

}  // namespace vantel
