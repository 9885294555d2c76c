#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/progress_observer.h"
#include "firmware/package_bytes.h"
#include "serial/serial_port.h"

namespace vantel {

// How one upload transfer ended. A transfer whose port's stop request is raised ends Aborted at
// its next safe point (after the answer to a block it sent, or between two erase ticks) and sends
// no "END" after that.
enum class UploadOutcome {
    Aborted,             // the transfer stopped before its closing exchange
    EndAcknowledged,     // every packet went out and "END" was answered by ACK
    EndNotAcknowledged,  // every packet went out but "END" got another answer or none
};

namespace upload {

// The steps of an upload on the wire, in the order they can come.
enum class Stage : uint8_t {
    Discovery,
    Greeting,
    Start,   // the start command and its answer ("UWS", "DSW", "FSW DSW", "VWU", "DBW")
    Ready,   // "RDY" (or the sound data's second "SYN") before the header
    DbWord,  // the database's header exchanges
    DbVersion,
    Count,         // the packet count and its echo
    Go,            // the device's go signal after the count
    Erase,         // "CLR"
    EraseTick,     // the wait for an erase tick or the ACK that ends the erase
    EraseEnd,      // "END" after the erase and its "RDY"
    PacketNumber,  // a firmware packet's number and its ACK
    Packet,        // a data packet with its checksum and its ACK
    End,           // the closing "END" and its ACK
};

// A step of one upload: its stage and, for the packet stages, packet index of count (for the
// erase ticks, the tick's index); retry counts the resends of the step's message.
struct WireStep {
    Stage stage = Stage::Discovery;
    uint32_t index = 0;
    uint32_t count = 0;
    uint32_t retry = 0;
};

}  // namespace upload

// What the device did at the step where an upload gave up.
enum class DeviceAct {
    None,         // the upload gave up before asking the device: a bad tag, a file or memory fault
    NotFound,     // no device announced itself
    Silent,       // no answer within the deadline
    Rejected,     // NAK (or another byte) at every attempt allowed
    WrongAnswer,  // another word, or a wrong echo, at every attempt allowed
    PortLost,     // a write failed: the port went away
};

// How one upload ended and, when it did not end acknowledged, where and why.
struct UploadResult {
    UploadOutcome outcome = UploadOutcome::Aborted;
    upload::WireStep step;  // the step where it gave up
    DeviceAct act = DeviceAct::None;
    uint32_t attempts = 0;  // the attempts that step made, for Rejected and WrongAnswer
};

enum class ImageKind { Ui, Dsp, Gps };

inline constexpr uint32_t kImagePacketSize = 512;
inline constexpr uint32_t kSoundPacketSize = 1024;

// Where the packets of a firmware image come from.
class PacketSource {
  public:
    virtual ~PacketSource() = default;
    // Fills the packet with the image's bytes for packet index; called once per packet, in order
    // (a resent packet is not filled again).
    virtual void Fill(uint32_t index, std::span<uint8_t> packet) = 0;
};

// The UI image: read from the package as it is sent, packet i from start + 512 i. A packet that
// the package ends inside is completed with spaces.
class PackagePacketSource : public PacketSource {
  public:
    PackagePacketSource(PackageBytes& package, uint64_t start) : package_(package), start_(start) {}
    void Fill(uint32_t index, std::span<uint8_t> packet) override;

  private:
    PackageBytes& package_;
    uint64_t start_;
};

// The DSP and GPS images: packet i is bytes 512 i to 512 i + 511 of a copy held in memory. Bytes
// the copy does not have are spaces.
class MemoryPacketSource : public PacketSource {
  public:
    explicit MemoryPacketSource(std::span<const uint8_t> image) : image_(image) {}
    void Fill(uint32_t index, std::span<uint8_t> packet) override;

  private:
    std::span<const uint8_t> image_;
};

// Sends one firmware image to the device on the port: discovery, greeting, the kind's start
// command (none for a GPS image whose section tag is not "SUB"), the count of packetCount packets,
// numbered 512-byte packets with checksum and retry, "END". Every progress position goes to
// the observer; allowance and base are the image's progress numbers (base is 0 for the UI image).
// The port is closed after a finished transfer and left open after an abort. Blocks the calling
// thread for the whole transfer; shows no message.
UploadResult SendFirmwareImage(CSerialPort& port, ProgressObserver& observer, ImageKind kind,
                               std::string_view sectionTag, PacketSource& packets,
                               uint32_t packetCount, uint8_t allowance, uint32_t base);

// Sends length bytes of sound data from offset of the package: length / 1024 packets
// (16-bit), each regrouped with the sound constant before its checksum, without packet numbers.
// The section tag must be "SDB". The port is left open in every case. Blocks the calling thread;
// shows no message.
UploadResult SendSoundData(CSerialPort& port, ProgressObserver& observer, PackageBytes& package,
                           std::string_view sectionTag, uint64_t offset, uint32_t length,
                           uint8_t allowance);

}  // namespace vantel
