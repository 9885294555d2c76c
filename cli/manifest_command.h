#pragma once

#include <CLI/CLI.hpp>

namespace vantel::cli {

// `vantel manifest -o OUT FILE... [--models K4,K9 FILE]...`: writes the manifest OUT that lists
// each package file with the model it serves (a database-only file: the models given with
// --models), its size, SHA-256 and versions, each path relative to OUT's folder. Refuses (exit 1,
// each refused file and its reason on stderr, nothing written) what MakeManifestEntry refuses, a
// file outside OUT's folder and two files that serve one model. OUT is replaced whole or not at
// all. A model name --models does not know: exit 2. The exit code lands in exitCode.
void RegisterManifestCommand(CLI::App& app, int& exitCode);

}  // namespace vantel::cli
