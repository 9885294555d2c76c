#pragma once

#include <cstdint>
#include <span>

#include "core/main_window_object.h"
#include "firmware/package_layout.h"
#include "platform/binary_file.h"

namespace vantel {

// Reads out.size() bytes at the offset from the start of the open file. Returns true only when
// every byte lay within the file; bytes that do not exist (a negative offset, past the end, a
// read error) are left zero. Nothing is read outside the file. Moves the file position.
bool ReadAt(platform::BinaryFile& file, int64_t offset, std::span<uint8_t> out);

// The layout the state's lengths describe (m_packageHeaderLength, the image lengths and
// m_soundDataLength).
PackageLayout LayoutOf(const CQuillonState& state);

// For an open package whose 12-byte header has been read and m_packageHeaderLength set to 12:
// with sound flag 1 and the tag "SNDD" at offset 12, adds the extension length to
// m_packageHeaderLength (modulo 256) and reads m_soundDataLength at m_packageHeaderLength - 4;
// otherwise m_soundDataLength becomes 0. Returns false when that length field does not lie
// within the file (m_soundDataLength is then 0); the file is then not a correct package.
bool ReadSoundExtension(CQuillonState& state, uint8_t soundFlag);

// Reads the database descriptor where the state's lengths put it (ReadGpsDbDescriptor) and
// returns the database length; the file position is the same afterwards as before.
uint32_t LocateGpsDatabase(CQuillonState& state);

// Reads the 12-byte descriptor at the offset: its database length when it lies wholly within the
// file and carries "GPSD", otherwise 0. Stores the result in m_gpsDbLength and returns it.
uint32_t ReadGpsDbDescriptor(CQuillonState& state, uint64_t offset);

}  // namespace vantel
