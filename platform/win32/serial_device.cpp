#include "platform/serial_device.h"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/win32/port_list.h"
#include "platform/win32/utf8.h"

namespace vantel::platform {
namespace {

// Every COM name opens through the device namespace; COM10 and above open no other way.
constexpr const char* kDevicePrefix = "\\\\.\\";
// Queue sizes that the driver is asked for.
constexpr DWORD kQueueBytes = 4096;
constexpr size_t kMaxChunkBytes = std::numeric_limits<DWORD>::max();

std::string DevicePath(const std::string& portName) {
    return portName.rfind(kDevicePrefix, 0) == 0 ? portName : kDevicePrefix + portName;
}

std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    // FormatMessageW: the length of the text it allocated, 0 on failure. The wide text is
    // turned into UTF-8 whatever the process's code page.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return "error " + std::to_string(error);
    }
    std::string message = Utf8FromWide(std::wstring_view(text, length));
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

OpenFailure FailureFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
            return OpenFailure::NotFound;
        // A COM port that another program holds refuses the open with ERROR_ACCESS_DENIED.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return OpenFailure::Busy;
        default:
            return OpenFailure::Other;
    }
}

void Report(OpenError* why, OpenFailure failure, const std::string& detail) {
    if (why != nullptr) {
        why->failure = failure;
        why->detail = detail;
    }
}

class Win32SerialHandle final : public SerialHandle {
  public:
    explicit Win32SerialHandle(HANDLE handle) : handle_(handle) {}
    ~Win32SerialHandle() override { ::CloseHandle(handle_); }
    Win32SerialHandle(const Win32SerialHandle&) = delete;
    Win32SerialHandle& operator=(const Win32SerialHandle&) = delete;

    bool SetLine(uint32_t baud) override {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        // GetCommState and SetCommState: nonzero on success.
        if (::GetCommState(handle_, &dcb) == 0) {
            return false;
        }
        dcb.BaudRate = baud;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        // A driver may report XON/XOFF on (a port a terminal program left so; Wine for a line at
        // the system's defaults): the host would then swallow the device's 0x11 and 0x13 bytes,
        // which versions and count echoes hold, and stall on 0x13. Nor may any byte be dropped,
        // replaced or end the reads. Hardware handshake and DTR and RTS stay as reported.
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        return ::SetCommState(handle_, &dcb) != 0;
    }

    void SetTimeouts(const CommTimeouts& timeouts) override {
        COMMTIMEOUTS record{};
        record.ReadIntervalTimeout = timeouts.readIntervalTimeout;
        record.ReadTotalTimeoutMultiplier = timeouts.readTotalTimeoutMultiplier;
        record.ReadTotalTimeoutConstant = timeouts.readTotalTimeoutConstant;
        record.WriteTotalTimeoutMultiplier = timeouts.writeTotalTimeoutMultiplier;
        record.WriteTotalTimeoutConstant = timeouts.writeTotalTimeoutConstant;
        ::SetCommTimeouts(handle_, &record);
    }

    ReadResult Read(std::span<uint8_t> out) override {
        if (out.empty()) {
            return {};
        }
        // ClearCommError clears a pending line error first, and fails once the device is gone:
        // ReadFile then fails at once on Windows, and under Wine spins until its time-out.
        DWORD errors = 0;
        if (::ClearCommError(handle_, &errors, nullptr) == 0) {
            return {.failed = true};
        }
        // One synchronous ReadFile: the driver applies the time-outs.
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(std::min(out.size(), kMaxChunkBytes));
        if (::ReadFile(handle_, out.data(), wanted, &got, nullptr) == 0) {
            return {.got = got, .failed = true};
        }
        return {.got = got};
    }

    size_t Write(std::span<const uint8_t> bytes) override {
        if (bytes.empty()) {
            return 0;
        }
        DWORD put = 0;
        const auto count = static_cast<DWORD>(std::min(bytes.size(), kMaxChunkBytes));
        if (::WriteFile(handle_, bytes.data(), count, &put, nullptr) == 0) {
            return 0;
        }
        return put;
    }

    // A written byte can still wait in the driver (Wine's port is a pseudo-terminal that holds
    // it until the device reads it), and purging the transmit side would destroy it: the ACK of
    // an echo written just before a purge. Only what came in is discarded.
    void DiscardReceived() override { ::PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR); }

  private:
    HANDLE handle_;
};

class Win32SerialSystem final : public SerialSystem {
  public:
    std::unique_ptr<SerialHandle> Open(const std::string& portName, OpenError* why) override {
        if (portName.empty()) {
            Report(why, OpenFailure::NotFound, "no port named");
            return nullptr;
        }
        // No sharing, no overlapped I/O: the port is this handle's alone and every call blocks.
        const HANDLE handle =
            ::CreateFileA(DevicePath(portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            Report(why, FailureFor(error), SystemMessage(error));
            return nullptr;
        }
        // Like the line state, the queue sizes are a request that the driver may round or ignore.
        ::SetupComm(handle, kQueueBytes, kQueueBytes);
        Report(why, OpenFailure::None, {});
        return std::make_unique<Win32SerialHandle>(handle);
    }

    std::vector<std::string> ListPorts() override { return win32::ListSerialPorts(); }
};

}  // namespace

SerialSystem& SystemSerial() {
    static Win32SerialSystem system;
    return system;
}

}  // namespace vantel::platform
