#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/pseudo_terminal.h"
#include "sim/sim_device.h"

namespace vantel::sim {

enum class LineStatus {
    Ok,
    Reset,  // the host began a new exchange: drop what was going on
    Stop,   // the device is stopping or has vanished
};

// What the line asks of the device during discovery.
struct DiscoveryHooks {
    // A discovery window opens (the host listens at the discovery speed): the fault to apply to
    // its announcements, if one strikes.
    std::function<std::optional<Action>()> onWindow;
    // The host sent the three wake bytes.
    std::function<void()> onWoken;
};

// The device's end of a pseudo-terminal. It keeps the port side open itself, so host closes do
// not hang the terminal up, and watches the port node to see the host open and close it. While a
// host holds the port at the discovery speed, whenever it set that speed, it announces the device
// by itself; the protocol above sees only the bytes of the transfer speed. RequestStop is safe from
// any thread; the rest belongs to the device's thread (or to the owner once that thread has ended).
class SimLine {
  public:
    // A new pseudo-terminal, raw unless its line is left at the system's defaults; null when the
    // system has none to give.
    static std::unique_ptr<SimLine> Open(bool paced, bool lineAtDefaults, DiscoveryHooks hooks);
    ~SimLine();
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    // The host's path to the port: a link of its own, gone once the line is closed, so a host's
    // late open cannot reach a later device given the same pseudo-terminal.
    const std::string& Path() const { return terminal_->PortPath(); }

    // Makes every wait of the line return Stop from now on.
    void RequestStop();
    // Closes the device's side: the port node disappears. Idempotent.
    void Close();
    // Asks the device's thread to vanish: its waits return Stop and it closes the line.
    void Vanish() { gone_ = true; }
    bool Gone() const { return gone_; }

    // Waits until out is full. Reset or Stop leave out partly filled.
    LineStatus Receive(std::span<uint8_t> out);
    // Puts bytes back in front of what is still to be received.
    void Unreceive(std::span<const uint8_t> bytes);
    // Sends the bytes (paced when so configured) after the time the received ones took.
    LineStatus Send(std::span<const uint8_t> bytes);
    // Waits ms without reading; Stop when stopped meanwhile.
    LineStatus Pause(uint32_t ms);

  private:
    using TimePoint = std::chrono::steady_clock::time_point;

    SimLine(std::unique_ptr<platform::PseudoTerminal> terminal, bool paced, DiscoveryHooks hooks);
    // One wait for the host: reads its opens and closes and its bytes, announces the device
    // when due. Ok when nothing ended the wait.
    LineStatus Pump();
    void NoteOpensAndCloses(int opens, int closes);
    void ReadInput();
    void Announce();
    uint32_t HostBaud() const { return terminal_->Line().baud; }

    std::unique_ptr<platform::PseudoTerminal> terminal_;
    bool closed_ = false;
    bool paced_ = false;
    DiscoveryHooks hooks_;

    std::deque<uint8_t> input_;
    bool stopped_ = false;
    bool gone_ = false;
    bool reset_ = false;
    int hostOpens_ = 0;
    TimePoint lastOpen_{};
    bool windowOpen_ = false;
    std::optional<Action> windowFault_;
    TimePoint nextAnnounce_{};
    bool awaitingWake_ = false;  // a window opened and the wake bytes have not all come
    int wakeBytes_ = 0;
    bool woken_ = false;           // this open's announcements are over
    bool quietAfterWake_ = false;  // woken, and the host not yet seen at another speed
    int opensSinceWake_ = 0;
    TimePoint receivedUntil_{};  // paced: when the received bytes would have finished arriving
    TimePoint sentUntil_{};      // paced: when the sent bytes will have left
};

}  // namespace vantel::sim
