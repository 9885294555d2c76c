// Inspects each input as the window inspects a package file, fed from memory. Beyond the
// sanitizers it checks what must hold for every file: at most two messages are shown, and a
// refused file shows the message and the unknown placeholders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "firmware/inspection.h"
#include "testkit/recording_view.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantel::testing::RecordingView view;
    vantel::CQuillonState state(view);
    vantel::MemoryBytes bytes(std::span(data, size));
    const bool passed = vantel::InspectPackageBytes(state, bytes, false).Passed();

    const size_t messages = view.Messages().size();
    Require(messages <= 2);
    if (!passed) {
        Require(messages >= 1);
        Require(view.Text(vantel::ControlId::FileModel) == "___");
        Require(view.Text(vantel::ControlId::FileDb) == ",---");
    }
    return 0;
}
