#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/port_link.h"

namespace vantel::platform {

// The line settings a port's user last gave it, as the other side of a pseudo-terminal sees them.
struct LineSettings {
    uint32_t baud = 0;  // 0 when the speed has no number this platform knows
    int dataBits = 0;
    bool parity = false;
    int stopBits = 0;
    bool raw = false;  // no echo, no line editing, no byte translation
};

enum class PortMode {
    Raw,     // as a serial port should be
    Cooked,  // as a fresh pseudo-terminal starts: echo and line editing, until its user sets raw
};

// What one wait at the far end saw.
struct PortActivity {
    bool stopRequested = false;  // RequestStop has been called
    int hostOpens = 0;           // opens of the port by its users since the last wait
    int hostCloses = 0;          // closes of the port by its users since the last wait
    bool input = false;          // bytes from the port's users are waiting
    bool hungUp = false;         // the port reports a hang-up and has nothing to read
};

// A serial port whose far end is this program: the controlling side of a pseudo-terminal, for a
// simulated device and for tests and benchmarks of the port code. It keeps the port side open
// itself, so a user closing and reopening the port does not hang it up, and it watches the port
// node to see its users open and close it. RequestStop is safe from any thread; the rest is not
// thread-safe.
class PseudoTerminal {
  public:
    // A new pseudo-terminal, or null when the system has none to give.
    static std::unique_ptr<PseudoTerminal> Create(PortMode mode = PortMode::Raw);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The path a SerialSystem opens: a link of its own to the port node, which a later
    // pseudo-terminal may be given once this one is closed.
    const std::string& PortPath() const { return link_->Path(); }

    // Sends bytes to the port's reader, waiting for room in its queue; false when not all were
    // taken (the port is gone, or RequestStop was called).
    bool Write(std::span<const uint8_t> bytes);
    // Sends what the port's queue has room for now, without waiting; the number of bytes taken.
    size_t Offer(std::span<const uint8_t> bytes);
    // Reads what the port's user wrote: returns once out is full, or when timeoutMs pass without
    // a byte; the number of bytes read.
    size_t Read(std::span<uint8_t> out, int timeoutMs);
    // Reads what is waiting, without waiting; the number of bytes read.
    size_t ReadAvailable(std::span<uint8_t> out);
    LineSettings Line() const;

    // Waits until the port's users open or close it or send bytes, RequestStop is called, or
    // timeoutMs pass (-1: no limit). Counts the opens and closes since the last wait, from Create
    // on; this object's own open of the port side is not among them.
    PortActivity Wait(int timeoutMs);
    // Waits timeoutMs, or less when RequestStop is called; whether it was.
    bool AwaitStop(int timeoutMs);
    // Ends every wait at once, now and from now on.
    void RequestStop();

    // Closes both sides, as an unplugged device: the port's users see a hang-up and the path
    // is gone. Idempotent.
    void Unplug();

  private:
    struct Handles;

    PseudoTerminal(std::unique_ptr<Handles> handles, std::unique_ptr<PortLink> link);

    std::unique_ptr<Handles> handles_;
    std::unique_ptr<PortLink> link_;
};

}  // namespace vantel::platform
