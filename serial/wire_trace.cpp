/*
 * Formats single port calls as tab-separated text lines and writes them to a shared file.
 * TraceLine joins the time, the port name, the direction, the account of the call and the step,
 * with small helpers appending to one string. WireTrace::Open takes the start time that later
 * times are counted from and writes the header before it hands the trace out. From then on Record
 * stamps, formats and writes a call under the lock.
 */
#include "serial/wire_trace.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "serial/serial_port.h"

namespace vantel {
namespace {

constexpr size_t kMaxTextBytes = 4;

double SteadyMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Decimal(double value) {
    std::array<char, 32> text{};
    const int length = std::snprintf(text.data(), text.size(), "%.1f", value);
    // snprintf reports an error as a negative length; taken as 0 it gives an empty text instead of
    // a huge size.
    return {text.data(), static_cast<size_t>(std::max(length, 0))};
}

void AppendHex(std::string& line, std::span<const uint8_t> bytes) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    for (size_t k = 0; k < bytes.size(); ++k) {
        if (k != 0) {
            line += ' ';
        }
        line += kDigits[bytes[k] >> 4U];
        line += kDigits[bytes[k] & 0x0FU];
    }
}

std::string_view ByteName(uint8_t byte) {
    switch (byte) {
        case kAck:
            return "ACK";
        case kNak:
            return "NAK";
        case kDeviceAnnounceByte:
            return "announce";
        case kHostWakeByte:
            return "wake";
        default:
            return {};
    }
}

// Protocol words are a few printable letters; longer runs are data, where text would be noise.
void AppendMeaning(std::string& line, std::span<const uint8_t> bytes) {
    if (bytes.size() == 1 && !ByteName(bytes[0]).empty()) {
        line += ' ';
        line += ByteName(bytes[0]);
        return;
    }
    // The range leaves out spaces, tabs and line breaks, so quoted text cannot split a field or a
    // line. all_of is true for no bytes, which is why the test below asks for empty as well.
    const bool printable = std::all_of(bytes.begin(), bytes.end(),
                                       [](uint8_t byte) { return byte > ' ' && byte < 0x7F; });
    if (bytes.empty() || bytes.size() > kMaxTextBytes || !printable) {
        return;
    }
    line += " \"";
    line.append(bytes.begin(), bytes.end());
    line += '"';
}

void AppendWhat(std::string& line, const TraceCall& call) {
    const size_t got = call.bytes.size();
    const std::string ofAsked = " of " + std::to_string(call.asked) + " bytes";
    if (got == 0) {
        line += call.hostToDevice
                    ? "write failed (0" + ofAsked + ")"
                    : "time-out after " + Decimal(call.waitedMs) + " ms (0" + ofAsked + ")";
        return;
    }
    AppendHex(line, call.bytes);
    AppendMeaning(line, call.bytes);
    if (got >= call.asked) {
        return;
    }
    // A read that got 3 of 8 bytes in 50 ms ends in " (3 of 8 bytes, time-out after 50.0 ms)".
    line += " (" + std::to_string(got) + ofAsked;
    line += call.hostToDevice ? " written)" : ", time-out after " + Decimal(call.waitedMs) + " ms)";
}

std::string Header() {
    using namespace std::chrono;
    // The lines count milliseconds from the opening, so this header is what ties them to a
    // calendar date.
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(now - day);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02u %02ld:%02ld:%02ld",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return std::string("# wire trace opened ") + text.data() +
           " UTC; time port dir what step, tab-separated\n";
}

}  // namespace

std::string TraceStepText(const TraceStep& step) {
    std::string text(step.name);
    // Index 2 with count 40 gives "packet 3 of 40"; with count 0 the "3" appears only when
    // numbered is set.
    if (step.count > 0) {
        text += ' ' + std::to_string(step.index + 1) + " of " + std::to_string(step.count);
    } else if (step.numbered) {
        text += ' ' + std::to_string(step.index + 1);
    }
    if (step.retry > 0) {
        text += ", retry " + std::to_string(step.retry);
    }
    return text;
}

std::string TraceLine(double timeMs, std::string_view port, const TraceCall& call,
                      const TraceStep& step) {
    std::string line = Decimal(timeMs);
    line += '\t';
    line += port;
    line += call.hostToDevice ? "\t>\t" : "\t<\t";
    AppendWhat(line, call);
    line += '\t';
    line += TraceStepText(step);
    line += '\n';
    return line;
}

std::unique_ptr<WireTrace> WireTrace::Open(const std::string& path, Mode mode, Now now) {
    if (!now) {
        now = SteadyMs;
    }
    const double start = now();
    std::unique_ptr<WireTrace> trace(new WireTrace(std::move(now), start));
    const bool opened = mode == Mode::Replace
                            ? trace->file_.OpenForRewriting(path, platform::FileShare::Shared) ==
                                  platform::RewriteOpen::Opened
                            : trace->file_.OpenForAppending(path);
    if (!opened) {
        return nullptr;
    }
    // No other thread can hold the trace yet, so the header needs no lock.
    trace->WriteText(Header());
    return trace;
}

// Takes no lock: now_ and start_ stay as the constructor set them. Ports call this outside
// Record's lock, so the clock given to Open must bear calls from several threads at once when the
// trace is shared.
double WireTrace::Elapsed() const {
    return now_() - start_;
}

void WireTrace::Record(std::string_view port, const TraceCall& call, const TraceStep& step) {
    // The time is taken under the lock, so the lines of several ports stay in time order.
    const std::lock_guard lock(mutex_);
    WriteText(TraceLine(Elapsed(), port, call, step));
}

void WireTrace::WriteText(std::string_view text) {
    file_.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace vantel
