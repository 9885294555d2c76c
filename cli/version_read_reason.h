#pragma once

#include <string>
#include <string_view>

#include "protocol/version_query.h"

namespace vantel::cli {

// What the device did at the UI step of a version read that ended Lost, as the download's reasons
// say it: the query, the step and what came, "SWV greeting: no answer, tried twice".
std::string UiStepFailureText(const UiStepFailure& failure);

// Why a device that announced itself on port has no model: "" unless the read ended Lost.
std::string VersionReadReason(const VersionReadResult& read, std::string_view port);

}  // namespace vantel::cli
