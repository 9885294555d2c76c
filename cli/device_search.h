#pragma once

#include <string>
#include <vector>

#include "platform/serial_device.h"
#include "serial/wire_trace.h"

namespace vantel::cli {

// The ports on which a device announces itself: of the named ports, or of the system's list when
// none is named. Two names of one device count once (the first name is kept). Every port is
// probed at once, each by a discovery of its own that ends with the wake bytes, as a single run
// greets its device. Keeps the order of the list; blocks for one discovery (about 200 ms). The
// probes go to the trace when one is given.
std::vector<std::string> FindAnnouncingPorts(platform::SerialSystem& serial,
                                             const std::vector<std::string>& named,
                                             WireTrace* trace = nullptr);

}  // namespace vantel::cli
