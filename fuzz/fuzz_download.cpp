// A package file and the device's answers are both outside bytes: whatever they hold, a download
// reads nothing outside the file or its copies, shows exactly one result message and gives the
// window back with the file and the port closed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include "download/download_worker.h"
#include "firmware/inspection.h"
#include "testkit/input_replies.h"
#include "testkit/recording_view.h"
#include "testkit/scripted_serial.h"
#include "testkit/temp_dir.h"
#include "testkit/virtual_clock.h"

namespace {

constexpr size_t kSettingsBytes = 5;

const vantel::testing::TempDir& Folder() {
    static const vantel::testing::TempDir folder;
    return folder;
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
    state.m_filePath = Folder().Write("package.bin", {file.begin(), file.end()});
    vantel::InspectPackageFile(state, false);
    // The device holds the package's versions, or versions of its own.
    state.m_deviceModelCode = deviceModel;
    state.m_deviceUiVersion = (deviceVersions & 0x01) != 0 ? state.m_fileUiVersion.Get() : "1";
    state.m_deviceDspVersion = (deviceVersions & 0x02) != 0 ? state.m_fileDspVersion.Get() : "1";
    state.m_deviceGpsVersion = (deviceVersions & 0x04) != 0 ? state.m_fileGpsVersion.Get() : "1";
    view.Clear();

    vantel::DownloadWorker(state);

    if (view.Messages().size() != 1 || state.m_downloading != 0 || state.m_packageFile.IsOpen() ||
        state.m_port.IsOpen() || !view.IsEnabled(vantel::ControlId::StartDownload)) {
        std::abort();
    }
    return 0;
}
