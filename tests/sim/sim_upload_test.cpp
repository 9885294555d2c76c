/*
 * Plays the host's side of whole uploads to a simulated device, byte by byte, then compares what
 * the device recorded with what was sent. The fixture starts the device, finds and opens its port
 * and exchanges the greeting, so a test begins at the word that selects a transfer. From there the
 * order is fixed: announce a packet count, have it echoed, confirm it, send the packets and finish
 * with "END". The device's record is read after that last answer, or after an unplug where the
 * session is cut short.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "firmware/digest/sha256.h"
#include "sim/sim_device.h"
#include "tests/sim/sim_host.h"

namespace vantel::sim {
namespace {

using testing::B;
using testing::Bytes;
using testing::kAck;
using testing::kNak;
using testing::SimHost;

using vantel::testing::LittleEndian;
using vantel::testing::Pattern;
using vantel::testing::WithChecksum;

// Cuts out block number index, counted from zero: index 1 with size 512 gives bytes 512 to 1023.
// There is no bounds check, so the data must hold at least (index + 1) * size bytes.
Bytes Slice(const Bytes& data, size_t index, size_t size) {
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(index * size),
                 data.begin() + static_cast<std::ptrdiff_t>((index + 1) * size));
}

class Upload : public ::testing::Test {
  protected:
    void StartWith(const DeviceConfig& config) {
        device = SimDevice::Start(config);
        ASSERT_TRUE(device);
        host = std::make_unique<SimHost>(device->PortPath());
        ASSERT_TRUE(host->Connect());
        ASSERT_EQ(host->Ask(B("SYN"), 3), B("SYN"));
    }

    // Declared before the host so that it is destroyed after it: the host's port closes while the
    // device still exists.
    std::unique_ptr<SimDevice> device;
    std::unique_ptr<SimHost> host;
};

struct ImageKind {
    const char* name;
    std::string start;
    Bytes answer;
    bool alternate = false;
};

// Adds the parameter through WithParamInterface because Upload already derives from Test;
// TestWithParam would bring in a second Test base.
class ImageUpload : public Upload, public ::testing::WithParamInterface<ImageKind> {
  protected:
    // Any name other than "UI" or "DSP" selects the GPS part, so a new kind needs its own branch
    // here.
    static PartUpload Part(const ReceivedData& received, const std::string& name) {
        return name == "UI" ? received.ui : (name == "DSP" ? received.dsp : received.gps);
    }
};

TEST_P(ImageUpload, ReassemblesThePacketsAndRefusesABadChecksum) {
    const ImageKind& kind = GetParam();
    DeviceConfig config;
    config.gpsAlternateAnswer = kind.alternate;
    StartWith(config);
    constexpr size_t kPacketBytes = 512;
    constexpr uint16_t kPackets = 3;
    const Bytes image = Pattern(kPacketBytes * kPackets, 11);

    EXPECT_EQ(host->Ask(B(kind.start), 3), kind.answer);
    EXPECT_EQ(host->Ask({kAck}, 3), B("RDY"));
    // The count travels in the last two bytes, low byte first: 3 packets go out as 0, 0, 3, 0.
    const Bytes count = {0, 0, kPackets, 0};
    EXPECT_EQ(host->Ask(count, 4), count);
    EXPECT_EQ(host->Ask({kAck}, 1), Bytes{kAck});
    for (uint16_t i = 0; i < kPackets; ++i) {
        EXPECT_EQ(host->Ask(LittleEndian(i, 2), 1), Bytes{kAck});
        Bytes packet = WithChecksum(Slice(image, i, kPacketBytes));
        // Flipping the top bit of the last byte spoils the checksum, and the same XOR restores it.
        // The retry follows the NAK directly, without announcing the packet number again.
        if (i == 1) {
            packet.back() ^= 0x80;
            EXPECT_EQ(host->Ask(packet, 1), Bytes{kNak});
            packet.back() ^= 0x80;
        }
        EXPECT_EQ(host->Ask(packet, 1), Bytes{kAck});
    }
    EXPECT_EQ(host->Ask(B("END"), 1), Bytes{kAck});

    const PartUpload part = Part(device->Received(), kind.name);
    EXPECT_EQ(part.announcedPackets, kPackets);
    EXPECT_EQ(part.data, image);
    // One refusal is counted, yet the data equals the image: the spoiled copy was not stored.
    EXPECT_EQ(part.rejectedPackets, 1);
    EXPECT_TRUE(part.ended);
    // 1536 is 3 packets of 512 bytes, written out by hand, so it must follow any change to either
    // constant. One refused packet is enough for "checksums=bad", even though the retry succeeded.
    const std::string report = "received: " + std::string(kind.name) +
                               " 1536 bytes sha256=" + Sha256Hex(image) +
                               " checksums=bad ended=yes";
    EXPECT_TRUE(testing::Eventually([&] { return device->Received().log.back() == report; }))
        << device->Received().log.back();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImageUpload,
                         ::testing::Values(ImageKind{"UI", "UWS", B("REN")},
                                           ImageKind{"DSP", "DSW", B("M0A")},
                                           ImageKind{"GPS", "FSWDSW", B("M0A")},
                                           ImageKind{"GPS", "FSWDSW", {0x4D, 0x30, 0x40}, true}),
                         [](const ::testing::TestParamInfo<ImageKind>& kindInfo) {
                             // Both GPS cases share a name, and gtest needs unique ones; the
                             // suffix tells them apart.
                             return std::string(kindInfo.param.name) +
                                    (kindInfo.param.alternate ? "Alternate" : "");
                         });

TEST_F(Upload, ImagePacketNumberOutOfTurnIsRefused) {
    StartWith({});
    EXPECT_EQ(host->Ask(B("UWS"), 3), B("REN"));
    EXPECT_EQ(host->Ask({kAck}, 3), B("RDY"));
    EXPECT_EQ(host->Ask({0, 0, 1, 0}, 4), (Bytes{0, 0, 1, 0}));
    EXPECT_EQ(host->Ask({kAck}, 1), Bytes{kAck});
    // Number 1 comes where 0 is due. The NAK leaves the session open, so the right number is
    // accepted next.
    EXPECT_EQ(host->Ask(LittleEndian(1, 2), 1), Bytes{kNak});
    EXPECT_EQ(host->Ask(LittleEndian(0, 2), 1), Bytes{kAck});

    // A session cut short still reports what arrived: here nothing.
    device->Unplug();
    // Read without polling, so this relies on the report being logged by the time Unplug returns.
    EXPECT_EQ(device->Received().log.back(),
              "received: UI 0 bytes sha256=" + Sha256Hex({}) + " checksums=ok ended=no");
}

// Unlike an image, sound has a two-byte count and 1024-byte packets that follow one another
// without packet numbers.
TEST_F(Upload, SoundData) {
    StartWith({});
    constexpr size_t kPacketBytes = 1024;
    constexpr uint16_t kPackets = 2;
    const Bytes sound = Pattern(kPacketBytes * kPackets, 3);

    EXPECT_EQ(host->Ask(B("VWU"), 3), B("SYN"));
    EXPECT_EQ(host->Ask(B("SYN"), 3), B("RDY"));
    // A wrong count refused by the host with NAK is sent again.
    EXPECT_EQ(host->Ask(LittleEndian(kPackets, 2), 2), LittleEndian(kPackets, 2));
    // Sent without waiting for an answer: the next bytes read must be the echo of the repeated
    // count.
    host->Send({kNak});
    EXPECT_EQ(host->Ask(LittleEndian(kPackets, 2), 2), LittleEndian(kPackets, 2));
    EXPECT_EQ(host->Ask({kAck}, 1), Bytes{kAck});
    for (uint16_t k = 0; k < kPackets; ++k) {
        EXPECT_EQ(host->Ask(WithChecksum(Slice(sound, k, kPacketBytes)), 1), Bytes{kAck});
    }
    EXPECT_EQ(host->Ask(B("END"), 1), Bytes{kAck});

    const PartUpload part = device->Received().sound;
    EXPECT_EQ(part.announcedPackets, kPackets);
    EXPECT_EQ(part.data, sound);
    EXPECT_TRUE(part.ended);
}

TEST_F(Upload, DatabaseWithHeaderAndErase) {
    DeviceConfig config;
    config.eraseTicks = 4;
    config.eraseTickSpacingMs = 2;
    StartWith(config);
    constexpr size_t kPacketBytes = 128;
    constexpr uint16_t kPackets = 3;
    const Bytes database = Pattern(kPacketBytes * kPackets, 5);

    EXPECT_EQ(host->Ask(B("DBW"), 3), B("RDY"));
    for (const Bytes& header :
         {LittleEndian(0x1234, 2), LittleEndian(20140312, 4), LittleEndian(kPackets, 2)}) {
        // Each field is echoed at its own width, 2, 4 and 2 bytes, low byte first: 0x1234 travels
        // as 34 12. The host's ACK after it draws no answer, so nothing is read before the next
        // field.
        EXPECT_EQ(host->Ask(header, header.size()), header);
        host->Send({kAck});
    }
    // One dot for each of the 4 configured erase ticks, then the ACK, which makes 5 bytes.
    EXPECT_EQ(host->Ask(B("CLR"), 5), (Bytes{'.', '.', '.', '.', kAck}));
    // "END" is used twice: here it closes the erase and is answered "RDY", while after the packets
    // it ends the upload and gets an ACK.
    EXPECT_EQ(host->Ask(B("END"), 3), B("RDY"));
    for (uint16_t k = 0; k < kPackets; ++k) {
        EXPECT_EQ(host->Ask(WithChecksum(Slice(database, k, kPacketBytes)), 1), Bytes{kAck});
    }
    EXPECT_EQ(host->Ask(B("END"), 1), Bytes{kAck});

    const ReceivedData received = device->Received();
    EXPECT_EQ(received.databaseHeader.word, 0x1234);
    EXPECT_EQ(received.databaseHeader.version, 20140312u);
    EXPECT_EQ(received.databaseHeader.count, kPackets);
    EXPECT_EQ(received.database.data, database);
    EXPECT_TRUE(received.database.ended);
}

}  // namespace
}  // namespace vantel::sim
