#include "firmware/package_reading.h"

#include <algorithm>
#include <array>

#include "firmware/byte_order.h"

namespace vantel {

bool ReadAt(platform::BinaryFile& file, int64_t offset, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    if (offset < 0 || file.Seek(offset, platform::SeekOrigin::Begin) != offset) {
        return false;
    }
    return file.Read(out) == out.size();
}

PackageLayout LayoutOf(const CQuillonState& state) {
    PackageLayout layout;
    layout.headerLength = state.m_packageHeaderLength;
    layout.imageLengths = {state.m_mainImageLength, state.m_dspImageLength, state.m_subImageLength};
    layout.soundLength = state.m_soundDataLength;
    return layout;
}

bool ReadSoundExtension(CQuillonState& state, uint8_t soundFlag) {
    state.m_soundDataLength = 0;
    if (soundFlag != kSoundFlagExtended) {
        return true;
    }
    std::array<uint8_t, kSoundExtensionProbeSize> probe{};
    if (!ReadAt(state.m_packageFile, kSoundExtensionOffset, probe) ||
        !BytesSpell(std::span(probe).first<kTagSize>(), kSoundExtensionTag)) {
        return true;
    }
    state.m_packageHeaderLength =
        static_cast<uint8_t>(state.m_packageHeaderLength + probe[kTagSize]);
    std::array<uint8_t, kLengthFieldSize> field{};
    const int64_t fieldOffset = int64_t{state.m_packageHeaderLength} - kLengthFieldSize;
    if (!ReadAt(state.m_packageFile, fieldOffset, field)) {
        return false;
    }
    state.m_soundDataLength = LoadLittleEndian(field);
    return true;
}

uint32_t LocateGpsDatabase(CQuillonState& state) {
    const uint64_t position = state.m_packageFile.Position();
    const uint32_t length = ReadGpsDbDescriptor(state, LayoutOf(state).DbDescriptorOffset());
    state.m_packageFile.Seek(static_cast<int64_t>(position), platform::SeekOrigin::Begin);
    return length;
}

uint32_t ReadGpsDbDescriptor(CQuillonState& state, uint64_t offset) {
    std::array<uint8_t, kDbDescriptorSize> descriptor{};
    const bool whole = ReadAt(state.m_packageFile, static_cast<int64_t>(offset), descriptor);
    const auto bytes = std::span(descriptor);
    state.m_gpsDbLength = whole && BytesSpell(bytes.first<kTagSize>(), kDbDescriptorTag)
                              ? LoadLittleEndian(bytes.last<kLengthFieldSize>())
                              : 0;
    return state.m_gpsDbLength;
}

}  // namespace vantel
