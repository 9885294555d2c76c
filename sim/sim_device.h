#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantel::sim {

// Where in its protocol the device can be told to misbehave.
enum class Step {
    Announce,           // the 0xFD announcements of one discovery window (one host open at 4800)
    Greeting,           // the echo of "SYN"
    AnswerWord,         // "DAT" after a query command
    Data,               // the query's data bytes
    DataAck,            // the ACK of the host's data echo
    EndAck,             // the ACK of "END" (queries and uploads)
    StartAnswer,        // "REN", "M0A", the sound "SYN" greeting, the database "RDY"
    Ready,              // "RDY" before an image count, after the sound "SYN", after the erase
    CountEcho,          // the echo of an image, sound or database packet count
    HeaderWordEcho,     // the echo of the database word
    HeaderVersionEcho,  // the echo of the database version
    GoByte,             // the byte that releases the packets after the count
    PacketNumberAck,    // the ACK of an image packet number
    PacketAck,          // the ACK of a data packet
    EraseDone,          // the ACK that ends the database erase
};

// What the device does instead of its normal answer.
enum class Action {
    Silence,     // sends nothing
    WrongWord,   // sends the answer with bit 0 of its last byte flipped
    LowerCase,   // sends the answer's letters in lower case
    Nak,         // sends one NAK instead
    Split,       // sends the first half, pauses kSplitPauseMs, then the rest
    NoiseFirst,  // sends two other bytes before the answer
    Unplug,      // vanishes: the port goes away at this step
};

inline constexpr int kAlways = -1;

// A fault strikes at the matching occurrences of its step: it lets `skip` occurrences pass, then
// strikes `times` of them (kAlways: every later one). Occurrences are counted over the device's
// life; a packet step counts every packet sent, resent packets included. With a non-empty
// exchange it matches only inside that exchange ("SWV", "VBD", "UWS", "DSW", "FSW", "VWU",
// "DBW"); the greeting and "END" of a query belong to no exchange.
struct Fault {
    Fault() = default;
    Fault(Step atStep, Action doAction, int strikeTimes = 1, int skipFirst = 0,
          std::string inExchange = {})
        : step(atStep),
          action(doAction),
          times(strikeTimes),
          skip(skipFirst),
          exchange(std::move(inExchange)) {}

    Step step = Step::Greeting;
    Action action = Action::Silence;
    int times = 1;
    int skip = 0;
    std::string exchange;
};

struct DeviceConfig {
    uint8_t modelCode = 3;  // bits 10..15 of the UI version word
    uint16_t uiVersion = 1;
    uint16_t dspVersion = 1;
    uint16_t gpsVersion = 1;
    // The database value: a date as YYYYMMDD, or for numbered models a 16-bit number.
    uint32_t database = 20140312;
    uint8_t soundVersion = 1;
    // Answer the GPS start with 0x4D 0x30 0x40 instead of "M0A".
    bool gpsAlternateAnswer = false;
    int eraseTicks = 3;  // non-ACK bytes the erase sends before its ACK
    uint32_t eraseTickSpacingMs = 5;
    // Pace both directions at the real 115200 8N1 rate instead of as fast as the pty goes.
    bool paced = false;
    // Leave the port's line as a fresh pseudo-terminal starts it (echo, line editing, XON/XOFF
    // flow control) instead of raw, for a host that must set every field itself.
    bool lineAtDefaults = false;
    std::vector<Fault> faults;
};

// What the device received in one upload kind.
struct PartUpload {
    uint16_t announcedPackets = 0;  // the count the host announced
    std::vector<uint8_t> data;      // the accepted packets' data bytes, in arrival order
    int rejectedPackets = 0;        // packets refused for a wrong checksum or by a fault
    int badChecksums = 0;           // packets whose checksum byte did not match their data
    bool ended = false;             // the closing "END" arrived after the last packet
};

struct DatabaseHeader {
    uint16_t word = 0;
    uint32_t version = 0;
    uint16_t count = 0;
};

// Everything the device has received so far. A new upload of a kind replaces that kind's record.
struct ReceivedData {
    PartUpload ui;
    PartUpload dsp;
    PartUpload gps;
    PartUpload sound;
    PartUpload database;
    DatabaseHeader databaseHeader;
    // The three-letter words that opened each step of an exchange, in order: "SYN", "SWV", "END",
    // "UWS", ...
    std::vector<std::string> words;
    int discoveries = 0;  // discoveries finished with the three wake bytes
    // One line per completed exchange, upload or fault, for a person to read. Every upload that
    // reached its packets ends with a line for scripts:
    //   received: <part> <size> bytes sha256=<64 hex digits> checksums=<ok|bad> ended=<yes|no>
    // part: UI, DSP, GPS, sound or DB; size and digest: the accepted packets' data as reassembled
    // (the sound data and the database regrouped, as the device stores them); checksums=bad when
    // any packet arrived with a wrong checksum, even if its resend was good; ended=yes when the
    // closing "END" came after the last packet.
    std::vector<std::string> log;
};

// Called on the device's thread with each new log line.
using LogListener = std::function<void(const std::string&)>;

class DeviceState;
class SimLine;

// A simulated K Series device behind a pseudo-terminal, answering on its own thread. Every
// member is safe to call from any thread.
class SimDevice {
  public:
    // Opens a new pseudo-terminal and starts answering on it; null when the system has no
    // pseudo-terminal to give.
    static std::unique_ptr<SimDevice> Start(DeviceConfig config, LogListener listener = {});
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // The port's path, a link such as /tmp/vantel-port-Xk3f9Q/tty; the old path after Unplug.
    std::string PortPath() const;
    // What the device has received so far, as a copy.
    ReceivedData Received() const;
    void AddFault(const Fault& fault);
    void ClearFaults();

    // Closes the device's side: the port node disappears and its users see a hang-up. Waits for
    // the device's thread to end.
    void Unplug();
    // Comes back on a new pseudo-terminal (a new PortPath) with what it has received so far;
    // false when the system has none to give.
    bool Replug();

  private:
    SimDevice(DeviceConfig config, LogListener listener);
    // Opens a new pseudo-terminal and starts the thread on it; callers hold lifeMutex_.
    bool Plug();
    void StopThread();

    std::unique_ptr<DeviceState> state_;
    mutable std::mutex lifeMutex_;  // guards line_, thread_ and path_
    std::unique_ptr<SimLine> line_;
    std::thread thread_;
    std::string path_;
};

// The names used by the command line and in log lines ("Greeting", "Silence", ...).
const char* StepName(Step step);
const char* ActionName(Action action);
// Reads "step:action[:times[:skip[:exchange]]]", times "always" or a number; false when it
// does not parse.
bool ParseFault(const std::string& text, Fault& fault);
// The text that ParseFault reads back as the same fault.
std::string FaultText(const Fault& fault);
// Every step and every action, in the order declared.
std::span<const Step> AllSteps();
std::span<const Action> AllActions();

}  // namespace vantel::sim
