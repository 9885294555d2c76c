#pragma once

#include <string>

#include "platform/paths.h"

namespace vantel::cli {

// Why a path that exists cannot be read or written as a file ("it is a folder, not a file", ...);
// empty for a regular file or nothing at all.
std::string NotAFileReason(platform::PathKind kind);

// Why a file could not be opened, in words a user can act on.
std::string OpenFailureReason(const std::string& path);

}  // namespace vantel::cli
