/*
 * Turns versions and device state into JSON with a fixed key order, which comes from the order of
 * the assignments below.
 */
#include "cli/json.h"

namespace vantel::cli {
namespace {

constexpr int kOneLine = -1;

}  // namespace

std::string JsonText(const Json& value) {
    // The default handler would throw on bytes that are not UTF-8.
    return value.dump(kOneLine, ' ', false, Json::error_handler_t::replace);
}

void AddVersionGroup(Json& object, const VersionGroup& group) {
    object["model"] = group.model;
    object["ui"] = group.ui;
    object["dsp"] = group.dsp;
    object["gps"] = group.gps;
    object["db"] = group.db;
}

Json DeviceJson(const TerminalView& view) {
    Json object = {{"status", view.Text(ControlId::ConnectionStatus)}};
    AddVersionGroup(object, DeviceVersions(view));
    return object;
}

}  // namespace vantel::cli
