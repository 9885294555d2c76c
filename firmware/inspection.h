#pragma once

#include <string_view>

#include "core/main_window_object.h"

namespace vantel {

inline constexpr std::string_view kNotCorrectFileMessage = "It is not correct file.";

// Inspects the package file m_filePath: records its kind, the lengths of its parts, its model
// code, version texts and database kind in the state, and shows its model and versions in the
// "Download File" statics. A file that is not correct gets the message "It is not correct file."
// and the unknown placeholders; an invalid database version shows the message at once and the
// file still passes. With dialogFlag the file field shows m_fileName.
// Returns true when the file could be opened and passed. A file that cannot be opened (missing,
// held by another open) returns false at once and changes nothing; a path that is not a regular
// file (a folder, a FIFO, a device) is refused at once as a file that is not correct, without
// being opened. The file is opened
// exclusively and closed again on every way out; only headers, trailers and tails are read.
bool InspectPackageFile(CQuillonState& state, bool dialogFlag);

}  // namespace vantel
