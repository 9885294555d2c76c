/*
 * Follows the package's own length fields to its sound data and database, accepting a length only
 * when its tag matches and its bytes were read in full.
 */
#include "firmware/package_reading.h"

#include <array>

#include "firmware/byte_order.h"

namespace vantel {

SoundExtension ReadSoundExtension(PackageBytes& bytes, uint8_t soundFlag) {
    SoundExtension extension;
    if (soundFlag != kSoundFlagExtended) {
        return extension;
    }
    std::array<uint8_t, kSoundExtensionProbeSize> probe{};
    if (!bytes.ReadAt(kSoundExtensionOffset, probe) ||
        !BytesSpell(std::span(probe).first<kTagSize>(), kSoundExtensionTag)) {
        return extension;
    }
    // The cast keeps the low 8 bits: an extension length of 12 gives 24, and 250 gives 6.
    extension.headerLength = static_cast<uint8_t>(kPackageHeaderSize + probe[kTagSize]);
    std::array<uint8_t, kLengthFieldSize> field{};
    // Signed, because a wrapped header length below 4 makes this negative; ReadAt then fails and
    // whole becomes false.
    const int64_t fieldOffset = int64_t{extension.headerLength} - kLengthFieldSize;
    extension.whole = bytes.ReadAt(fieldOffset, field);
    if (extension.whole) {
        extension.soundLength = LoadLittleEndian(field);
    }
    return extension;
}

uint32_t ReadGpsDbDescriptor(PackageBytes& bytes, uint64_t offset) {
    std::array<uint8_t, kDbDescriptorSize> descriptor{};
    const bool whole = bytes.ReadAt(static_cast<int64_t>(offset), descriptor);
    const auto span = std::span(descriptor);
    // A result of 0 stands equally for a missing descriptor and for one that states length 0.
    return whole && BytesSpell(span.first<kTagSize>(), kDbDescriptorTag)
               ? LoadLittleEndian(span.last<kLengthFieldSize>())
               : 0;
}

uint32_t LocateGpsDatabase(PackageBytes& bytes, const PackageLayout& layout) {
    return ReadGpsDbDescriptor(bytes, layout.DbDescriptorOffset());
}

}  // namespace vantel
