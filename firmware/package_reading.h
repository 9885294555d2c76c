#pragma once

#include <cstdint>

#include "firmware/package_bytes.h"
#include "firmware/package_layout.h"

namespace vantel {

// The sound extension of a header whose 12 bytes have been read: with sound flag 1 and the tag
// "SNDD" at offset 12, the header length is 12 plus the extension length (modulo 256) and the
// sound length is read at headerLength - 4; otherwise the header is 12 bytes and there is no
// sound data. whole is false when that length field does not lie within the package (soundLength
// is then 0): the file is then not a correct package.
struct SoundExtension {
    uint8_t headerLength = kPackageHeaderSize;
    uint32_t soundLength = 0;
    bool whole = true;
};
SoundExtension ReadSoundExtension(PackageBytes& bytes, uint8_t soundFlag);

// The 12-byte descriptor at the offset: its database length when it lies wholly within the
// package and carries "GPSD", otherwise 0.
uint32_t ReadGpsDbDescriptor(PackageBytes& bytes, uint64_t offset);

// The descriptor where the layout puts it (ReadGpsDbDescriptor): the database's length.
uint32_t LocateGpsDatabase(PackageBytes& bytes, const PackageLayout& layout);

}  // namespace vantel
