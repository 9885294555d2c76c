#pragma once

namespace vantel::platform {

enum class StandardStream { Output, Error };

// True when the stream goes to a terminal (not a file or a pipe), so that it may show things that
// are redrawn in place, such as a progress bar.
bool IsTerminal(StandardStream stream);

}  // namespace vantel::platform
