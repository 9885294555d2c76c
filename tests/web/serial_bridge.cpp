// The far side of the browser tests' stand-in for navigator.serial: holds a real serial port
// (--port PATH) through the project's own POSIX serial layer, so the device sees the opens, speeds
// and closes of a native host. Commands arrive on stdin, one a line, and events leave on stdout:
//   open <baud>     -> opened | failed <why>
//   write <hex>     -> written <count>
//   close           -> closed
//   (while open)    -> data <hex> as bytes arrive; lost when the port has gone away
#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/serial_device.h"

namespace {

using vantel::platform::CommTimeouts;
using vantel::platform::SerialHandle;

// Each byte is passed on as soon as it came, as a browser hands on what the system has read; an
// idle read wakes every 2 ms to see whether the port is to close, so a close (which a speed
// change is, in the browser) costs little.
constexpr CommTimeouts kRelayTimeouts{.readIntervalTimeout = 0,
                                      .readTotalTimeoutMultiplier = 0,
                                      .readTotalTimeoutConstant = 2,
                                      .writeTotalTimeoutMultiplier = 10,
                                      .writeTotalTimeoutConstant = 50};

std::mutex outputMutex;

void Emit(const std::string& line) {
    std::lock_guard lock(outputMutex);
    std::cout << line << '\n' << std::flush;
}

std::string Hex(const uint8_t* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::vector<uint8_t> Unhex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// One open of the port and the thread that relays what it receives.
class OpenPort {
  public:
    OpenPort(std::unique_ptr<SerialHandle> handle, std::string path)
        : handle_(std::move(handle)), path_(std::move(path)), reader_([this] { Relay(); }) {}
    ~OpenPort() {
        stop_ = true;
        reader_.join();
    }
    OpenPort(const OpenPort&) = delete;
    OpenPort& operator=(const OpenPort&) = delete;

    size_t Write(const std::vector<uint8_t>& bytes) { return handle_->Write(bytes); }

  private:
    void Relay() {
        std::vector<uint8_t> buffer(1);
        while (!stop_) {
            const size_t got = handle_->Read(buffer).got;
            if (got > 0) {
                Emit("data " + Hex(buffer.data(), got));
            } else if (vantel::platform::KindOfPath(path_) == vantel::platform::PathKind::None) {
                // The device was pulled: its node is gone, as a USB port's is.
                Emit("lost");
                return;
            }
        }
    }

    std::unique_ptr<SerialHandle> handle_;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

int Run(const std::string& path) {
    std::unique_ptr<OpenPort> open;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "open") {
            uint32_t baud = 0;
            words >> baud;
            open.reset();
            vantel::platform::OpenError why;
            auto handle = vantel::platform::SystemSerial().Open(path, &why);
            if (!handle || !handle->SetLine(baud)) {
                Emit("failed " + std::to_string(static_cast<int>(why.failure)));
                continue;
            }
            handle->SetTimeouts(kRelayTimeouts);
            open = std::make_unique<OpenPort>(std::move(handle), path);
            Emit("opened");
        } else if (command == "write") {
            std::string hex;
            words >> hex;
            const size_t written = open ? open->Write(Unhex(hex)) : 0;
            Emit("written " + std::to_string(written));
        } else if (command == "close") {
            open.reset();
            Emit("closed");
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--port") {
        std::cerr << "usage: web_serial_bridge --port <serial port path>\n";
        return 2;
    }
    return Run(argv[2]);
}
