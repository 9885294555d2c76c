// Writes each input to a file and inspects it as the window does. Beyond the sanitizers it checks
// what must hold for every file: the file is closed afterwards, at most two messages are shown,
// and a refused file shows the message and the unknown placeholders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "firmware/inspection.h"
#include "testkit/recording_view.h"

namespace {

// One folder per process, so parallel fuzzing jobs do not share the file; removed at exit.
class TempFolder {
  public:
    TempFolder() {
        std::random_device seed;
        folder_ = std::filesystem::temp_directory_path() /
                  ("vantel-fuzz-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(const std::string& name) const { return (folder_ / name).string(); }

  private:
    std::filesystem::path folder_;
};

const std::string& PackagePath() {
    static const TempFolder folder;
    static const std::string path = folder.File("package.bin");
    return path;
}

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(PackagePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    vantel::testing::RecordingView view;
    vantel::CQuillonState state(view);
    state.m_filePath = PackagePath();
    const bool passed = vantel::InspectPackageFile(state, false).Passed();

    Require(!state.m_packageFile.IsOpen());
    const size_t messages = view.Messages().size();
    Require(messages <= 2);
    if (!passed) {
        Require(messages >= 1);
        Require(view.Text(vantel::ControlId::FileModel) == "___");
        Require(view.Text(vantel::ControlId::FileDb) == ",---");
    }
    return 0;
}
