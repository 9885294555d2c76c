// The port's own worker: Web Serial lives there, so that reads, writes and their answers never
// wait for the page's main thread, which may be busy drawing.
#pragma once

#include <functional>

namespace vantel::platform {

// Runs task on the port's worker, after the tasks posted before it; returns at once. The first
// call starts the worker.
void RunOnPortThread(std::function<void()> task);

}  // namespace vantel::platform
