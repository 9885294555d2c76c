#include "platform/terminal.h"

#include <unistd.h>

namespace vantel::platform {

bool IsTerminal(StandardStream stream) {
    // isatty: 1 for a terminal, 0 with errno set for anything else (or a closed descriptor).
    return isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

void ShowUtf8OnConsole() {
    // A terminal here takes the bytes as they are.
}

}  // namespace vantel::platform
