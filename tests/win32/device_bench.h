#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace vantel::testing {

// The Linux side of a test under Wine (device_bench.sh): it plugs a simulated device in behind a
// COM name, moves it to another name, or unplugs it, when asked through a file.
class DeviceBench {
  public:
    // False when the test does not run inside the bench.
    static bool Available() { return !Folder().empty(); }

    // A device started with the simulator's arguments (such as "--model 3 --ui 5") behind com.
    static bool Plug(const std::string& com, const std::string& simArgs = "") {
        return Ask("plug " + com + (simArgs.empty() ? "" : " " + simArgs));
    }
    // The same device, now behind com only.
    static bool Move(const std::string& com) { return Ask("move " + com); }
    static bool Unplug() { return Ask("unplug"); }

    // Everything the device has printed so far.
    static std::string DeviceOutput() {
        std::ifstream in(Folder() / "sim.out");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    static std::filesystem::path Folder() {
        const char* folder = std::getenv("VANTEL_BENCH_DIR_WIN");
        return folder == nullptr ? std::filesystem::path{} : std::filesystem::path(folder);
    }

    static bool Ask(const std::string& request) {
        // Generous: the other side polls every 20 ms and starts a process for a plug.
        constexpr auto kReplyDeadline = std::chrono::seconds(20);
        constexpr auto kPollInterval = std::chrono::milliseconds(10);
        const std::filesystem::path folder = Folder();
        if (folder.empty()) {
            return false;
        }
        std::error_code ignored;
        std::filesystem::remove(folder / "reply", ignored);
        {
            std::ofstream out(folder / "request.tmp", std::ios::binary);
            out << request << '\n';
        }
        // Renamed into place, so the other side never reads half a line.
        std::filesystem::rename(folder / "request.tmp", folder / "request");
        const auto deadline = std::chrono::steady_clock::now() + kReplyDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(folder / "reply");
            std::string answer;
            if (in >> answer) {
                in.close();
                std::filesystem::remove(folder / "reply", ignored);
                return answer == "ok";
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        return false;
    }
};

}  // namespace vantel::testing
