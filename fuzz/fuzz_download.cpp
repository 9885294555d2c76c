// A package file and the device's answers are both outside bytes: whatever they hold, a download
// reads nothing outside the package or its copies, shows exactly one result message, the one its
// result calls for, begins each part at most once and in the package's order, and gives the
// window back with the port closed. The package is fed from memory, as the inspection reads it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "download/download_worker.h"
#include "firmware/inspection.h"
#include "testkit/input_replies.h"
#include "testkit/recording_view.h"
#include "testkit/scripted_serial.h"
#include "testkit/virtual_clock.h"

namespace {

constexpr size_t kSettingsBytes = 5;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Each part begins at most once, in the order the package holds them.
bool InPackageOrder(const std::vector<vantel::DownloadPart>& sent) {
    const auto& order = vantel::kDownloadParts;
    size_t next = 0;
    for (const vantel::DownloadPart part : sent) {
        const auto* at = std::find(order.begin() + static_cast<ptrdiff_t>(next), order.end(), part);
        if (at == order.end()) {
            return false;
        }
        next = static_cast<size_t>(at - order.begin()) + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kSettingsBytes) {
        return 0;
    }
    const uint8_t flags = data[0];
    const uint8_t deviceModel = data[1];
    const uint8_t deviceVersions = data[2];
    const size_t fileSize =
        std::min(size_t{data[3]} | (size_t{data[4]} << 8), size - kSettingsBytes);
    const auto file = std::span(data + kSettingsBytes, fileSize);
    const auto replies =
        std::span(data + kSettingsBytes + fileSize, size - kSettingsBytes - fileSize);

    vantel::testing::VirtualClock clock;
    vantel::testing::ScriptedSerialSystem serial{clock};
    vantel::testing::RecordingView view;
    vantel::CQuillonState state(view, serial, clock);
    vantel::testing::ScriptedPort& device = serial.AddPort("ttyACM0");
    if ((flags & 0x01) != 0) {
        device.announce = {vantel::kDeviceAnnounceByte};
    }
    vantel::testing::InputReplies answers(replies);
    device.onWrite = [&answers](vantel::testing::ScriptedPort& port, std::span<const uint8_t>) {
        answers.OnWrite(port);
    };
    view.SetChecked(vantel::ControlId::RecoveryMode, (flags & 0x02) != 0);
    vantel::MemoryBytes package(file);
    vantel::InspectPackageBytes(state, package, false);
    // The device holds the package's versions, or versions of its own.
    state.m_deviceModelCode = deviceModel;
    state.m_deviceUiVersion = (deviceVersions & 0x01) != 0 ? state.m_fileUiVersion.Get() : "1";
    state.m_deviceDspVersion = (deviceVersions & 0x02) != 0 ? state.m_fileDspVersion.Get() : "1";
    state.m_deviceGpsVersion = (deviceVersions & 0x04) != 0 ? state.m_fileGpsVersion.Get() : "1";
    view.Clear();

    const vantel::DownloadResult result = vantel::DownloadPackageBytes(state, package);

    const std::vector<std::string> messages = view.Messages();
    Require(messages.size() == 1 && messages[0] == vantel::WindowMessageOf(result).text);
    Require(state.m_downloading == 0 && !state.m_packageFile.IsOpen() && !state.m_port.IsOpen());
    Require(view.IsEnabled(vantel::ControlId::StartDownload));
    Require((result.end == vantel::DownloadEnd::Completed) == (state.m_downloadCompleted == 1));
    Require(result.end != vantel::DownloadEnd::Refused || result.sent.empty());
    Require(InPackageOrder(result.sent));
    return 0;
}
