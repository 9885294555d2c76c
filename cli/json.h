#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cli/terminal_view.h"
#include "cli/version_group.h"

namespace vantel::cli {

// The objects that --json prints keep their keys in the order they were added.
using Json = nlohmann::ordered_json;

// The value on one line, without a line end. Control characters are escaped; bytes that are not
// UTF-8 (a file name can hold any) become U+FFFD, so the text is always valid JSON. Never throws.
std::string JsonText(const Json& value);

// Adds the group's texts to the object: model, ui, dsp, gps, db.
void AddVersionGroup(Json& object, const VersionGroup& group);

// The object that `vantel versions --json` prints: the connection status and the "Current
// Version" group as the view shows them.
Json DeviceJson(const TerminalView& view);

}  // namespace vantel::cli
