#pragma once

#include <string_view>

#include "core/main_window_object.h"
#include "firmware/package_bytes.h"
#include "firmware/package_layout.h"

namespace vantel {

inline constexpr std::string_view kNotCorrectFileMessage = "It is not correct file.";

// How an inspection ended.
enum class InspectionEnd {
    NotOpened,  // the file is missing or held by another open: nothing changed
    Refused,    // the file is not a correct package
    Accepted,
};

// Why a file was refused.
enum class InspectionRefusal {
    None,
    NotAFile,      // a folder, a FIFO or a device
    NotAPackage,   // too short or too long, or its header's lengths point outside it
    BadImage,      // an image's trailer is missing, unversioned or of another section
    BadSoundData,  // the sound data does not lie within the file
    BadDatabase,   // the database's tail carries no known tag, or a dated one a wrong date
};

// What the inspection found: for an accepted file, the layout and the database's length.
struct Inspection {
    InspectionEnd end = InspectionEnd::NotOpened;
    InspectionRefusal refusal = InspectionRefusal::None;
    bool hasImages = false;  // a firmware package; otherwise a database-only file
    PackageLayout layout;    // the header and the lengths as the header gives them
    uint32_t dbLength = 0;   // 0: no database
    uint64_t fileLength = 0;

    bool Passed() const { return end == InspectionEnd::Accepted; }
    // An accepted file whose every part's length is 0: a download has nothing to send.
    bool HoldsNoPart() const;
};

// Inspects the package file m_filePath: records its kind, the lengths of its parts, its model
// code, version texts and database kind in the state, and shows its model and versions in the
// "Download File" statics. A file that is not correct gets the message "It is not correct file."
// and the unknown placeholders; an invalid database version shows the message at once and the
// file still passes. With dialogFlag the file field shows m_fileName.
// A file that cannot be opened (missing, held by another open) ends NotOpened at once and
// changes nothing; a path that is not a regular file (a folder, a FIFO, a device) is refused at
// once as a file that is not correct, without being opened. The file is opened shared and closed
// again on every way out; only headers, trailers and tails are read.
Inspection InspectPackageFile(CQuillonState& state, bool dialogFlag);

// The same inspection of a package's bytes that are already at hand (an open file, or bytes in
// memory): never NotOpened.
Inspection InspectPackageBytes(CQuillonState& state, PackageBytes& bytes, bool dialogFlag);

}  // namespace vantel
