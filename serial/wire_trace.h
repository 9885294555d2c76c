#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/binary_file.h"

// The wire trace: one line for every read, write and read time-out of the ports that hold it,
// written to a file as it happens, so a service shop can attach what a real device said to a bug
// report. Each line has five fields separated by tabs:
//
//   time   milliseconds since the trace was opened, one decimal
//   port   the name the port was opened by
//   dir    ">" host to device, "<" device to host
//   what   the bytes in hex; a call of one to four printable bytes adds them as text in double
//          quotes ("SYN"); a single ACK, NAK, announce (FD) or wake (FE) byte adds its name; a
//          read that ended early adds "(k of n bytes, time-out after t ms)"; a read that got
//          nothing is "time-out after t ms (0 of n bytes)"; a write that the port took only in
//          part adds "(k of n bytes written)", one it refused is "write failed (0 of n bytes)"
//   step   the step of the exchange: "discovery", "greeting", "SWV", "count", "packet 3 of 40",
//          "packet 3 of 40, retry 1", "erase tick 2", "END", ...
//
// Lines that start with '#' are comments (the header of each opening).
namespace vantel {

// The step that a port's reads and writes belong to. The port keeps it until the next step is
// set, so name is a literal; index counts from 0 and is shown from 1; count > 0 shows "index of
// count"; retry > 0 marks a resend.
struct TraceStep {
    std::string_view name = "none";
    uint32_t index = 0;
    uint32_t count = 0;
    uint32_t retry = 0;
    // Whether index is shown without a count ("erase tick 2").
    bool numbered = false;
};

// What one port call did, for one line.
struct TraceCall {
    bool hostToDevice = true;
    std::span<const uint8_t> bytes;  // what left the host, or what arrived
    size_t asked = 0;                // the bytes the call asked to write or read
    double waitedMs = 0;             // how long a read waited
};

// The text of one trace line, with its line break.
std::string TraceLine(double timeMs, std::string_view port, const TraceCall& call,
                      const TraceStep& step);

// The step as the trace shows it.
std::string TraceStepText(const TraceStep& step);

// A trace file shared by any number of ports and threads: each line goes to the file whole, in one
// write of its own, so a crash or a pulled device loses none that was written. Thread-safe.
class WireTrace {
  public:
    enum class Mode {
        Replace,  // the file starts empty
        Append,   // the lines follow what the file holds
    };

    // Milliseconds on a steady clock; tests hand in a virtual one.
    using Now = std::function<double()>;

    // Opens the file and writes the header; null when it cannot be opened (for Replace, also when
    // another of this program's opens reads or writes it).
    static std::unique_ptr<WireTrace> Open(const std::string& path, Mode mode, Now now = {});

    // Milliseconds since the trace was opened.
    double Elapsed() const;
    // Writes the line of one call.
    void Record(std::string_view port, const TraceCall& call, const TraceStep& step);

  private:
    WireTrace(Now now, double start) : now_(std::move(now)), start_(start) {}
    // Called under the lock, or before the trace is shared.
    void WriteText(std::string_view text);

    Now now_;
    double start_ = 0;
    std::mutex mutex_;
    platform::BinaryFile file_;
};

}  // namespace vantel
