/*
 * Gives a download part its words in two forms: a short label and a phrase that reads well after
 * "the". Both switches return views of string literals, so the text outlives the call, and
 * PartLabels copies the labels into strings in the order given.
 */
#include "download/download_part.h"

namespace vantel {

std::string_view PartLabel(DownloadPart part) {
    switch (part) {
        case DownloadPart::Ui:
            return "UI";
        case DownloadPart::Dsp:
            return "DSP";
        case DownloadPart::Gps:
            return "GPS";
        case DownloadPart::Sound:
            return "Sound data";
        case DownloadPart::Database:
            return "GPS DB";
    }
    // Reached only by a value outside the enumeration; a new part needs a case in both switches.
    return "";
}

std::vector<std::string> PartLabels(std::span<const DownloadPart> parts) {
    std::vector<std::string> labels;
    labels.reserve(parts.size());
    for (const DownloadPart part : parts) {
        labels.emplace_back(PartLabel(part));
    }
    return labels;
}

std::string_view PartPhrase(DownloadPart part) {
    switch (part) {
        case DownloadPart::Ui:
            return "UI image";
        case DownloadPart::Dsp:
            return "DSP image";
        case DownloadPart::Gps:
            return "GPS image";
        case DownloadPart::Sound:
            return "sound data";
        case DownloadPart::Database:
            return "GPS database";
    }
    return "";
}

}  // namespace vantel
