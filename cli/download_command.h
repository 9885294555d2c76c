#pragma once

#include <CLI/CLI.hpp>

namespace vantel::cli {

// `vantel download FILE|--manifest MANIFEST [--port DEV]... [--all] [--recovery] [--log]
// [--dry-run] [--json] [--trace TRACE]`:
// does what "Start Download" does with auto connect off: reads the device's versions, inspects
// the file and runs the download worker, showing every message-box text on stderr, one per entry,
// and a progress bar there when stderr is a terminal; when no device announced itself, one line
// per port probed saying why follows the messages. --recovery ticks "Recovery Mode"; --log
// writes the transfer log (so does "log enabled" = 1 in the settings file of the current
// directory). --dry-run reads the device and the file and prints, for each part, whether it would
// be sent and why, sending nothing. --json prints one object: result, sent, messages, device.
// --all runs one download (or dry run) per device found, all at once, each held to its port, and
// prints as RunOnAllDevices (cli/all_devices.h) tells; their transfer log lines share
// test_log.txt, each after its port and a tab. --trace writes the wire trace of every port to
// TRACE (replaced; one file for all devices); a TRACE that cannot be written exits 1 before any
// port is touched. Exit 0 when the result is "Download completed!"
// (for a dry run: when no part is refused; with --all: on every device found, and one at least),
// 1 otherwise, 2 for usage errors. Ctrl-C stops every download at its next safe point (after the
// current packet's answer, between erase ticks, or between parts; no "END" goes out), closes the
// ports, shows "Interrupted" with the part being sent and what to do next, gives the result
// "Interrupted" and exit 130; a second Ctrl-C ends at once.
// --manifest (in place of FILE; both: exit 2) reads the manifest before any port is touched (a
// manifest it cannot read or that is refused: exit 1), then for each device reads its versions,
// picks the entry for its model, reads that package once into memory and checks its size and
// SHA-256 before anything goes out, and downloads from the checked bytes; the JSON names the
// entry in "package". No entry, unread versions, an unknown model, or a package that cannot be
// read or does not match: nothing sent, exit 1, the reason on stderr and in "reason".
// The command's exit code lands in exitCode when it runs.
void RegisterDownloadCommand(CLI::App& app, int& exitCode);

}  // namespace vantel::cli
