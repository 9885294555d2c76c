// Inspects each input as the window inspects a package file, fed from memory. Beyond the
// sanitizers it checks what must hold for every file: at most two messages are shown, a refused
// file shows the message and the unknown placeholders, and every part an accepted file is said to
// hold lies within it (the download reads by these lengths).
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
    const vantel::Inspection inspection = vantel::InspectPackageBytes(state, bytes, false);
    const bool passed = inspection.Passed();

    const size_t messages = view.Messages().size();
    Require(messages <= 2);
    if (!passed) {
        Require(messages >= 1);
        Require(view.Text(vantel::ControlId::FileModel) == "___");
        Require(view.Text(vantel::ControlId::FileDb) == ",---");
    }
    if (passed && !inspection.hasImages) {
        Require(inspection.dbLength == size);
    }
    if (passed && inspection.hasImages) {
        const vantel::PackageLayout& layout = inspection.layout;
        for (const vantel::ImageSection section : vantel::kImageSections) {
            Require(layout.imageLengths[static_cast<size_t>(section)] == 0 ||
                    layout.TrailerOffset(section) + vantel::kImageTrailerSize <= size);
        }
        Require(layout.soundLength == 0 || layout.SoundOffset() + layout.soundLength <= size);
        Require(inspection.dbLength == 0 ||
                vantel::DbDataOffset(layout.DbDescriptorOffset()) + inspection.dbLength <= size);
    }
    return 0;
}
