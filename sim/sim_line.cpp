#include "sim/sim_line.h"

#include <array>
#include <thread>

#include "platform/precise_wait.h"

namespace vantel::sim {
namespace {

using std::chrono::steady_clock;

constexpr uint32_t kDiscoveryBaud = 4800;
constexpr uint8_t kAnnounceByte = 0xFD;
constexpr uint8_t kWakeByte = 0xFE;
constexpr int kWakeByteCount = 3;
constexpr uint8_t kNoiseByte = 0x3F;
constexpr uint8_t kNak = 0x15;
constexpr auto kAnnounceInterval = std::chrono::milliseconds(5);
// A host opens a port twice in quick succession (once to set the line, once to use it); the
// announcements start once an open has lasted this long, so the first, short one costs no window.
constexpr auto kOpenSettle = std::chrono::milliseconds(5);
// Right after a wake the host reopens for the transfer and sets its speed only then: until it has
// been seen at another speed or has opened twice, as a new discovery does, an open that keeps the
// discovery speed must last this long before it is taken for one.
constexpr auto kWokenSettle = std::chrono::milliseconds(100);
constexpr int kAnnouncePollMs = 2;
// A host may set the discovery speed any time after its open, and a change of speed wakes
// nobody: while a host holds the port at another speed the line looks again this often, so the
// first announcement follows the change within about this long.
constexpr int kSpeedWatchMs = 10;
// With no host on the port side the control side can report a hang-up without end.
constexpr auto kHangUpBackoff = std::chrono::milliseconds(10);
// One byte of 115200 8N1: ten bits.
constexpr auto kByteTime = std::chrono::nanoseconds(86'806);
constexpr size_t kReadChunkBytes = 4096;
}  // namespace

std::unique_ptr<SimLine> SimLine::Open(bool paced, bool lineAtDefaults, DiscoveryHooks hooks) {
    auto terminal = platform::PseudoTerminal::Create(lineAtDefaults ? platform::PortMode::Cooked
                                                                    : platform::PortMode::Raw);
    if (!terminal) {
        return nullptr;
    }
    return std::unique_ptr<SimLine>(new SimLine(std::move(terminal), paced, std::move(hooks)));
}

SimLine::SimLine(std::unique_ptr<platform::PseudoTerminal> terminal, bool paced,
                 DiscoveryHooks hooks)
    : terminal_(std::move(terminal)), paced_(paced), hooks_(std::move(hooks)) {}

SimLine::~SimLine() = default;

void SimLine::RequestStop() {
    terminal_->RequestStop();
}

void SimLine::Close() {
    terminal_->Unplug();
    closed_ = true;
}

LineStatus SimLine::Receive(std::span<uint8_t> out) {
    size_t got = 0;
    while (got < out.size()) {
        while (got < out.size() && !input_.empty()) {
            out[got++] = input_.front();
            input_.pop_front();
        }
        if (got == out.size()) {
            break;
        }
        const LineStatus status = Pump();
        if (status != LineStatus::Ok) {
            return status;
        }
    }
    return LineStatus::Ok;
}

void SimLine::Unreceive(std::span<const uint8_t> bytes) {
    input_.insert(input_.begin(), bytes.begin(), bytes.end());
}

LineStatus SimLine::Send(std::span<const uint8_t> bytes) {
    if (stopped_ || gone_ || closed_) {
        return LineStatus::Stop;
    }
    if (!paced_) {
        return terminal_->Write(bytes) ? LineStatus::Ok : LineStatus::Stop;
    }
    // The answer cannot start before the question has finished arriving, and a byte reaches the
    // host only once its stop bit is over.
    sentUntil_ = std::max({sentUntil_, receivedUntil_, steady_clock::now()});
    for (size_t i = 0; i < bytes.size(); ++i) {
        sentUntil_ += kByteTime;
        platform::WaitPreciselyUntil(sentUntil_);
        if (!terminal_->Write(bytes.subspan(i, 1))) {
            return LineStatus::Stop;
        }
    }
    return LineStatus::Ok;
}

LineStatus SimLine::Pause(uint32_t ms) {
    if (!stopped_ && terminal_->AwaitStop(static_cast<int>(ms))) {
        stopped_ = true;
    }
    return stopped_ ? LineStatus::Stop : LineStatus::Ok;
}

LineStatus SimLine::Pump() {
    if (stopped_ || gone_ || closed_) {
        return LineStatus::Stop;
    }
    int waitMs = -1;
    if (hostOpens_ > 0 && !woken_) {
        waitMs = HostBaud() == kDiscoveryBaud ? kAnnouncePollMs : kSpeedWatchMs;
    }
    const platform::PortActivity activity = terminal_->Wait(waitMs);
    if (activity.stopRequested) {
        stopped_ = true;
        return LineStatus::Stop;
    }
    // Opens and closes first: bytes read after an open belong to the exchange it starts.
    NoteOpensAndCloses(activity.hostOpens, activity.hostCloses);
    if (activity.input) {
        ReadInput();
    } else if (activity.hungUp) {
        std::this_thread::sleep_for(kHangUpBackoff);
    }
    Announce();
    if (gone_ || closed_) {
        return LineStatus::Stop;
    }
    if (reset_) {
        reset_ = false;
        return LineStatus::Reset;
    }
    return LineStatus::Ok;
}

void SimLine::NoteOpensAndCloses(int opens, int closes) {
    if (opens > 0) {
        hostOpens_ += opens;
        opensSinceWake_ += opens;
        lastOpen_ = steady_clock::now();
        windowOpen_ = false;
        woken_ = false;
        reset_ = true;
    }
    // The watch starts before any host can know the path, so every close has its open.
    hostOpens_ = std::max(hostOpens_ - closes, 0);
    windowOpen_ = windowOpen_ && hostOpens_ > 0;
}

void SimLine::ReadInput() {
    std::array<uint8_t, kReadChunkBytes> chunk{};
    auto bytes = std::span(chunk).first(terminal_->ReadAvailable(chunk));
    if (bytes.empty()) {
        return;
    }
    const bool discoverySpeed = HostBaud() == kDiscoveryBaud;
    // The host closes and reopens at the transfer speed right after its wake bytes, often
    // before they are read here: wake bytes that lead the first bytes after a discovery count
    // as such at any speed.
    while (awaitingWake_ && !bytes.empty() && (bytes.front() == kWakeByte || discoverySpeed)) {
        if (bytes.front() == kWakeByte && ++wakeBytes_ == kWakeByteCount) {
            awaitingWake_ = false;
            woken_ = true;
            quietAfterWake_ = true;
            opensSinceWake_ = 0;
            if (hooks_.onWoken) {
                hooks_.onWoken();
            }
        }
        bytes = bytes.subspan(1);
    }
    if (discoverySpeed || bytes.empty()) {
        // Discovery bytes never reach the protocol.
        return;
    }
    awaitingWake_ = false;
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    if (paced_) {
        receivedUntil_ = std::max(receivedUntil_, steady_clock::now()) +
                         kByteTime * static_cast<int64_t>(bytes.size());
    }
}

void SimLine::Announce() {
    if (hostOpens_ == 0 || woken_) {
        return;
    }
    if (HostBaud() != kDiscoveryBaud) {
        quietAfterWake_ = false;
        return;
    }
    const auto now = steady_clock::now();
    const bool soonAfterWake = quietAfterWake_ && opensSinceWake_ < 2;
    if (now - lastOpen_ < (soonAfterWake ? kWokenSettle : kOpenSettle)) {
        return;
    }
    if (!windowOpen_) {
        // A new discovery: whatever the last exchange left unfinished is over.
        windowOpen_ = true;
        awaitingWake_ = true;
        wakeBytes_ = 0;
        input_.clear();
        reset_ = true;
        windowFault_ = hooks_.onWindow ? hooks_.onWindow() : std::nullopt;
        nextAnnounce_ = now;
        if (windowFault_ == Action::Unplug) {
            gone_ = true;
            return;
        }
    }
    // A device hearing the wake stops at its first byte. Its bytes take milliseconds on a real
    // line, and here none: an announcement sent after them could reach the host after it has
    // moved on to the transfer and cleared its input, and stand before the greeting's echo.
    if (now < nextAnnounce_ || wakeBytes_ > 0) {
        return;
    }
    const std::array<uint8_t, 1> plain{kAnnounceByte};
    const std::array<uint8_t, 3> noisy{kNoiseByte, kNoiseByte, kAnnounceByte};
    const std::array<uint8_t, 1> wrong{kAnnounceByte ^ 1};
    const std::array<uint8_t, 1> nak{kNak};
    std::span<const uint8_t> burst = plain;
    switch (windowFault_.value_or(Action::LowerCase)) {
        case Action::Silence:
        case Action::Unplug:
            return;
        case Action::NoiseFirst:
            burst = noisy;
            break;
        case Action::WrongWord:
            burst = wrong;
            break;
        case Action::Nak:
            burst = nak;
            break;
        case Action::LowerCase:
        case Action::Split:
            break;
    }
    // The host reads only a few announcements; never block on a full queue for them.
    terminal_->Offer(burst);
    nextAnnounce_ = steady_clock::now() + kAnnounceInterval;
}

}  // namespace vantel::sim
