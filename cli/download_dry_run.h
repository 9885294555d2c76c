#pragma once

#include <string>

#include "core/main_window_object.h"
#include "download/part_decisions.h"

namespace vantel::cli {

// Why a download would send one part of the plan, or not, in words: the decision's reason with
// the versions, the model and the database kind it rests on.
std::string WhyText(const PartPlan& plan, const PartDecision& part, const CQuillonState& state);

}  // namespace vantel::cli
