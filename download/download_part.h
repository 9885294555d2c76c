#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel {

// The parts of a package, in the order a download sends them.
enum class DownloadPart { Ui, Dsp, Gps, Sound, Database };

inline constexpr std::array kDownloadParts = {DownloadPart::Ui, DownloadPart::Dsp,
                                              DownloadPart::Gps, DownloadPart::Sound,
                                              DownloadPart::Database};

// The part's label: the current-image label shows it while the part is sent, and the command
// line names the part by it. "UI", "DSP", "GPS", "Sound data", "GPS DB".
std::string_view PartLabel(DownloadPart part);
std::vector<std::string> PartLabels(std::span<const DownloadPart> parts);

// The part as a phrase in a sentence: "UI image", "DSP image", "GPS image", "sound data",
// "GPS database".
std::string_view PartPhrase(DownloadPart part);

}  // namespace vantel
