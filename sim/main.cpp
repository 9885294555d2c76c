// vantel-sim: a simulated K Series device on a pseudo-terminal, for trying the programs by hand.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <mutex>

#include "core/guarded_main.h"
#include "platform/port_link.h"
#include "platform/stop_signal.h"
#include "sim/sim_device.h"

namespace {

// Returns 0 after a stop signal, 1 when the port or the link cannot be made, and 2 for a fault
// text that does not parse.
int Run(int argc, char** argv) {
    using vantel::sim::DeviceConfig;
    using vantel::sim::Fault;

    CLI::App app{
        "A simulated K Series device on a pseudo-terminal. Prints the port's path (the --link "
        "path when given), then a line per exchange, until interrupted. Every upload that "
        "reached its packets ends with a line\n"
        "  received: <part> <size> bytes sha256=<hex> checksums=<ok|bad> ended=<yes|no>\n"
        "part: UI, DSP, GPS, sound or DB; size and SHA-256: the data of the accepted packets as "
        "reassembled (sound data and database regrouped, as the device stores them); "
        "checksums=bad when any packet came with a wrong checksum; ended=yes when the closing "
        "END came after the last packet."};
    DeviceConfig config;
    // The two byte-sized settings are parsed into wider variables and narrowed after parsing; the
    // range checks on their options keep those casts from losing bits.
    unsigned model = config.modelCode;
    unsigned sound = config.soundVersion;
    std::vector<std::string> faultTexts;
    std::string linkPath;
    app.add_option("--model", model, "model code (1 K2, 3 K4, 4 K4 Velo, 7 K9, 8 K9 Velo)")
        ->check(CLI::Range(0, 63));
    // The model code takes bits 10 to 15 of the UI version word, which leaves ten bits below it,
    // so 1023 is the largest number that fits.
    app.add_option("--ui", config.uiVersion, "UI version number")->check(CLI::Range(0, 1023));
    app.add_option("--dsp", config.dspVersion, "DSP version word");
    app.add_option("--gps", config.gpsVersion, "GPS version word");
    app.add_option("--db", config.database, "database value: YYYYMMDD, or a number");
    app.add_option("--sound", sound, "sound data version")->check(CLI::Range(0, 255));
    app.add_flag("--gps-alternate", config.gpsAlternateAnswer,
                 "answer the GPS start with 0x4D 0x30 0x40 instead of M0A");
    app.add_option("--erase-ticks", config.eraseTicks, "bytes sent while the database erases");
    app.add_option("--erase-spacing", config.eraseTickSpacingMs, "ms between erase bytes");
    app.add_flag("--paced", config.paced, "run at the real 115200 baud byte rate");
    app.add_flag("--line-defaults", config.lineAtDefaults,
                 "leave the port's line as a new pseudo-terminal starts it (echo, line editing, "
                 "XON/XOFF flow control) for the host to set, instead of raw");
    app.add_option("--fault", faultTexts,
                   "step:action[:times[:skip[:exchange]]], e.g. PacketAck:Nak:2 or "
                   "Greeting:Silence:always; repeatable");
    app.add_option("--link", linkPath,
                   "make PATH a link to the port for as long as the device runs (a link left "
                   "there by an earlier run is replaced; anything else is refused)")
        ->option_text("PATH");
    // The macro itself returns from Run, with CLI11's exit code, on a bad option or after printing
    // the help.
    CLI11_PARSE(app, argc, argv);

    config.modelCode = static_cast<uint8_t>(model);
    config.soundVersion = static_cast<uint8_t>(sound);
    // All fault texts are read before the device starts, so a bad one ends the run without a port
    // having appeared.
    for (const std::string& text : faultTexts) {
        Fault fault;
        if (!vantel::sim::ParseFault(text, fault)) {
            std::cerr << "vantel-sim: cannot read the fault \"" << text << "\"\n";
            return 2;
        }
        config.faults.push_back(fault);
    }

    // Before the device's thread starts, so that an interrupt comes here and not to it.
    vantel::platform::StopSignals stopSignals;
    // Declared before the device so that it outlives it: the listener locks it on the device's
    // thread, which runs until the device is destroyed.
    std::mutex outputMutex;
    // Held until the path is out, so that it is the first line whatever the device does.
    std::unique_lock firstLine(outputMutex);
    auto device = vantel::sim::SimDevice::Start(config, [&outputMutex](const std::string& line) {
        std::lock_guard lock(outputMutex);
        std::cout << line << std::endl;
    });
    if (!device) {
        std::cerr << "vantel-sim: no pseudo-terminal available\n";
        return 1;
    }
    std::unique_ptr<vantel::platform::NamedLink> link;
    if (!linkPath.empty()) {
        vantel::platform::LinkFailure why = vantel::platform::LinkFailure::None;
        link = vantel::platform::NamedLink::Create(linkPath, device->PortPath(), &why);
        if (!link) {
            // Needed before the return: destroying the device joins its thread, and that thread
            // may be waiting in the listener for this mutex. Locals go in reverse order, so
            // firstLine would otherwise still hold it during the join. The failed start above
            // needs no such step, as no thread is running there.
            firstLine.unlock();
            std::cerr << "vantel-sim: cannot make the link " << linkPath
                      << (why == vantel::platform::LinkFailure::NotALink
                              ? ": something there is not a link, and is left as it is"
                              : "")
                      << "\n";
            return 1;
        }
    }
    // The flush matters when the output is a pipe, where a waiting script would otherwise not see
    // the path yet.
    std::cout << (link ? link->Path() : device->PortPath()) << std::endl;
    firstLine.unlock();
    stopSignals.WaitForStop();
    // Ends the device while the link object still exists; left to the order of declaration, the
    // link would go first. The join inside can still print last log lines, which is why firstLine
    // must be unlocked by now.
    device.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return vantel::GuardedMain("vantel-sim", 1, [&] { return Run(argc, argv); });
}
