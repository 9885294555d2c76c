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

// A serial port whose far end is this program: the controlling side of a pseudo-terminal, for
// tests and benchmarks of the port code. It keeps the port side open itself, so a user closing
// and reopening the port does not hang it up. Not thread-safe.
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

    // Sends bytes to the port's reader; true when all were accepted.
    bool Write(std::span<const uint8_t> bytes);
    // Reads what the port's user wrote: returns once out is full, or when timeoutMs pass without
    // a byte; the number of bytes read.
    size_t Read(std::span<uint8_t> out, int timeoutMs);
    LineSettings Line() const;
    // Closes both sides, as an unplugged device: the port's users see a hang-up and the path
    // is gone.
    void Unplug();

  private:
    PseudoTerminal(int control, int port, std::unique_ptr<PortLink> link);

    int control_ = -1;
    int port_ = -1;
    std::unique_ptr<PortLink> link_;
};

}  // namespace vantel::platform
