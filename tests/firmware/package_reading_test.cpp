/*
 * Runs the package readers over the same bytes twice, through FileBytes on an open file and
 * through MemoryBytes on a buffer, and expects equal results. ReadSoundExtension yields the header
 * and sound lengths that a PackageLayout needs, and LocateGpsDatabase uses such a layout to reach
 * the database descriptor. Short files, wrong tags and offsets outside the data are tried as well.
 * Reads through FileBytes must leave the file position where the caller had it.
 */
#include "firmware/package_reading.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "firmware/byte_order.h"
#include "testkit/temp_dir.h"

namespace vantel {
namespace {

using Bytes = std::vector<uint8_t>;

class PackageReading : public ::testing::Test {
  protected:
    // Closes the previous file first, so a test can open one case after another. A failed ASSERT
    // here returns from Open alone, and the calling test goes on.
    void Open(const Bytes& bytes) {
        file_.Close();
        ASSERT_TRUE(file_.OpenForReading(dir_.Write("package.bin", bytes)));
    }

    // Declared before file_, so it is destroyed after the file object that reads from it.
    testing::TempDir dir_;
    platform::BinaryFile file_;
};

// A header with the sound flag, then the 5 probed bytes, then filler up to the given size, with
// the 32-bit value placed at the given offset.
Bytes ExtendedHeader(uint8_t flag, std::string_view tag, uint8_t n, size_t size, size_t valueOffset,
                     uint32_t value) {
    // The filler is not zero, so a length read from a wrong place does not pass for the expected
    // 0.
    Bytes bytes(size, 0xEE);
    bytes[3] = flag;
    std::copy(tag.begin(), tag.end(), bytes.begin() + 12);
    bytes[16] = n;
    // Stored last, so it may overlap the header. In the "header of 6" case it covers bytes 2 to 5,
    // and 0x04030102 puts 1 into byte 3, which keeps the flag as it was.
    StoreLittleEndian(std::span(bytes).subspan(valueOffset, 4), value);
    return bytes;
}

struct ExtensionCase {
    std::string name;
    Bytes file;
    uint8_t soundFlag;
    // False when the sound length could not be read. A missing extension is no failure: the header
    // then counts as 12 bytes with no sound.
    bool read;
    uint8_t headerLength;
    uint32_t soundLength;
};

// The header length is 12 plus the byte at 16, kept in 8 bits, and the sound length sits in the
// header's last four bytes. So 12 gives 24 with the length at 20, and 245 wraps to 1, which leaves
// no room for the field. The probe needs 17 bytes, so a 16-byte file falls back to the plain
// header.
TEST_F(PackageReading, SoundExtensionSetsHeaderAndSoundLengths) {
    const std::vector<ExtensionCase> cases = {
        {"usual extension", ExtendedHeader(1, "SNDD", 12, 40, 20, 777), 1, true, 24, 777},
        {"flag 2", ExtendedHeader(2, "SNDD", 12, 40, 20, 777), 2, true, 12, 0},
        {"flag 1 without tag", ExtendedHeader(1, "SNDX", 12, 40, 20, 777), 1, true, 12, 0},
        {"long extension", ExtendedHeader(1, "SNDD", 20, 40, 28, 99), 1, true, 32, 99},
        // 12 + 250 wraps to 6: the length is read at offset 2.
        {"header of 6", ExtendedHeader(1, "SNDD", 250, 40, 2, 0x04030102), 1, true, 6, 0x04030102},
        {"header of 1", ExtendedHeader(1, "SNDD", 245, 40, 20, 777), 1, false, 1, 0},
        {"length field past the end", ExtendedHeader(1, "SNDD", 100, 40, 20, 777), 1, false, 112,
         0},
        {"probe cut short", Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 'S', 'N', 'D', 'D'}, 1, true,
         12, 0},
    };
    for (const ExtensionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.file);
        FileBytes bytes(file_);
        const SoundExtension extension = ReadSoundExtension(bytes, c.soundFlag);
        EXPECT_EQ(extension.whole, c.read);
        EXPECT_EQ(extension.headerLength, c.headerLength);
        EXPECT_EQ(extension.soundLength, c.soundLength);
        // The same bytes held in memory read the same.
        MemoryBytes memory(c.file);
        const SoundExtension fromMemory = ReadSoundExtension(memory, c.soundFlag);
        EXPECT_EQ(fromMemory.whole, c.read);
        EXPECT_EQ(fromMemory.headerLength, c.headerLength);
        EXPECT_EQ(fromMemory.soundLength, c.soundLength);
    }
}

Bytes Descriptor(std::string_view tag, uint32_t length) {
    Bytes bytes(tag.begin(), tag.end());
    // Four bytes between the tag and the length are skipped by the reader. They are not zero, so
    // that taking them for the length would show.
    bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0});
    StoreLittleEndian(std::span(bytes).last(4), length);
    return bytes;
}

struct DescriptorCase {
    std::string name;
    Bytes file;
    uint64_t offset;
    uint32_t length;
};

TEST_F(PackageReading, DescriptorGivesTheDatabaseLengthOnlyWhenWholeAndTagged) {
    // The second descriptor holds 0 and the first 300, so reading at the wrong offset would show.
    // A caller cannot tell a stored 0 from a descriptor that was not found.
    Bytes twoDescriptors = Descriptor("GPSD", 300);
    const Bytes second = Descriptor("GPSD", 0);
    twoDescriptors.insert(twoDescriptors.end(), second.begin(), second.end());
    const std::vector<DescriptorCase> cases = {
        {"tagged", Descriptor("GPSD", 300), 0, 300},
        {"zero length", twoDescriptors, 12, 0},
        {"other tag", Descriptor("GPSX", 300), 0, 0},
        {"partly past the end", Descriptor("GPSD", 300), 1, 0},
        {"wholly past the end", Descriptor("GPSD", 300), 100, 0},
    };
    for (const DescriptorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.file);
        FileBytes bytes(file_);
        EXPECT_EQ(ReadGpsDbDescriptor(bytes, c.offset), c.length);
        MemoryBytes memory(c.file);
        EXPECT_EQ(ReadGpsDbDescriptor(memory, c.offset), c.length);
    }
}

TEST_F(PackageReading, LocatingTheDatabaseKeepsTheFilePosition) {
    // A 24-byte header, a DSP image of 3 bytes and 16 bytes of sound: G = 24 + 521 + 23.
    Bytes file(24 + 521 + 23, 0);
    // Lands at offset 568: the 3-byte image pads to 512 and has a 9-byte trailer, and the sound
    // adds 7 bytes to its 16.
    const Bytes descriptor = Descriptor("GPSD", 4242);
    file.insert(file.end(), descriptor.begin(), descriptor.end());
    Open(file);
    file_.Seek(17, platform::SeekOrigin::Begin);
    FileBytes bytes(file_);
    EXPECT_EQ(LocateGpsDatabase(bytes, PackageLayout{24, {0, 3, 0}, 16}), 4242u);
    EXPECT_EQ(file_.Position(), 17u);
}

TEST_F(PackageReading, ReadAtDeliversOnlyBytesWithinTheFile) {
    Open({1, 2, 3, 4, 5, 6});
    std::array<uint8_t, 4> out{};
    EXPECT_TRUE(ReadAt(file_, 2, out));
    EXPECT_EQ(out, (std::array<uint8_t, 4>{3, 4, 5, 6}));
    // A read that runs past the end fails but still delivers what lies within, and zeroes the
    // rest: the 5 and 6 of the earlier read are gone from the last two places.
    EXPECT_FALSE(ReadAt(file_, 4, out));
    EXPECT_EQ(out, (std::array<uint8_t, 4>{5, 6, 0, 0}));
    // A negative offset delivers nothing, not even the bytes that would lie within the file, and
    // clears the buffer.
    EXPECT_FALSE(ReadAt(file_, -2, out));
    EXPECT_EQ(out, (std::array<uint8_t, 4>{}));
    EXPECT_FALSE(ReadAt(file_, 100, out));

    const Bytes held = {1, 2, 3, 4, 5, 6};
    MemoryBytes memory(held);
    EXPECT_TRUE(memory.ReadAt(2, out));
    EXPECT_EQ(out, (std::array<uint8_t, 4>{3, 4, 5, 6}));
    EXPECT_FALSE(memory.ReadAt(4, out));
    EXPECT_EQ(out, (std::array<uint8_t, 4>{5, 6, 0, 0}));
    EXPECT_FALSE(memory.ReadAt(-2, out));
    EXPECT_EQ(out, (std::array<uint8_t, 4>{}));
    EXPECT_FALSE(memory.ReadAt(100, out));
}

// The download reads its packets this way: what lies within, counted, and the rest untouched for
// its filler. The file keeps its position.
TEST_F(PackageReading, ReadSomeCountsTheBytesWithinAndLeavesTheRest) {
    const Bytes held = {1, 2, 3, 4, 5, 6};
    struct Case {
        int64_t offset;
        size_t read;
        std::array<uint8_t, 4> out;
    };
    const Case cases[] = {
        {2, 4, {3, 4, 5, 6}},
        {4, 2, {5, 6, 0xAA, 0xAA}},
        {6, 0, {0xAA, 0xAA, 0xAA, 0xAA}},
        {100, 0, {0xAA, 0xAA, 0xAA, 0xAA}},
        {-2, 0, {0xAA, 0xAA, 0xAA, 0xAA}},
    };
    Open(held);
    file_.Seek(1, platform::SeekOrigin::Begin);
    FileBytes file(file_);
    MemoryBytes memory(held);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        for (PackageBytes* bytes : std::array<PackageBytes*, 2>{&file, &memory}) {
            // Filled anew for each read, so bytes that ReadSome leaves alone can be told from
            // zeros it might have written.
            std::array<uint8_t, 4> out{0xAA, 0xAA, 0xAA, 0xAA};
            EXPECT_EQ(bytes->ReadSome(c.offset, out), c.read);
            EXPECT_EQ(out, c.out);
        }
    }
    EXPECT_EQ(file_.Position(), 1u);
}

}  // namespace
}  // namespace vantel
