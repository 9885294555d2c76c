/*
 * Copies the version texts out of a terminal view and lays them out as text.
 */
#include "cli/version_group.h"

#include <string_view>

namespace vantel::cli {
namespace {

constexpr std::string_view kModelLabel = "Model: ";
constexpr std::string_view kVersionLabel = "Version(ui.dsp.gps,db): ";

}  // namespace

std::string VersionGroupText(const VersionGroup& group) {
    std::string text;
    text.append(kModelLabel).append(group.model).append("\n");
    // No separator is put between the three texts; any dot must come with them.
    text.append(kVersionLabel).append(group.ui).append(group.dsp).append(group.gps).append("\n");
    // Indents by the label's width, 24 characters, so db starts right below ui.
    text.append(kVersionLabel.size(), ' ').append(group.db).append("\n");
    return text;
}

VersionGroup DeviceVersions(const TerminalView& view) {
    // Filled by position, in the order of the struct's fields; all are strings, so a swapped pair
    // would still compile.
    return {view.Text(ControlId::DeviceModel), view.Text(ControlId::DeviceUi),
            view.Text(ControlId::DeviceDsp), view.Text(ControlId::DeviceGps),
            view.Text(ControlId::DeviceDb)};
}

VersionGroup FileVersions(const TerminalView& view) {
    return {view.Text(ControlId::FileModel), view.Text(ControlId::FileUi),
            view.Text(ControlId::FileDsp), view.Text(ControlId::FileGps),
            view.Text(ControlId::FileDb)};
}

}  // namespace vantel::cli
