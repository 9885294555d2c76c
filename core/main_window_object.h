#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/guarded_text.h"
#include "core/main_window_view.h"
#include "platform/binary_file.h"
#include "serial/serial_port.h"

namespace vantel {

// What every part of the system shares: the port, the package file, the version texts, the
// lengths the inspection found and the flags of the three threads. CQuillonDlg (app/) is this
// object plus its handlers and threads; the layers below it work on this part alone, so they
// never depend on a window toolkit. Everything on the screen goes through view().
//
// Flags are atomic; each version text is a GuardedText. The port and the package file are used by
// one thread at a time, as the flags and the disabled buttons arrange.
class CQuillonState {
  public:
    // The port works on the given serial system and clock; tests hand in scripted ones.
    explicit CQuillonState(MainWindowView& view,
                           platform::SerialSystem& serial = platform::SystemSerial(),
                           platform::Clock& clock = platform::SystemClock())
        : m_port(serial, clock), view_(view) {}
    virtual ~CQuillonState() = default;
    CQuillonState(const CQuillonState&) = delete;
    CQuillonState& operator=(const CQuillonState&) = delete;

    MainWindowView& view() { return view_; }

    // Model codes: 255 means "not read" (device) or "no MAI trailer" (file) until a query or an
    // inspection has run, so a download started before either is refused, not guessed.
    std::atomic<uint8_t> m_fileModelCode{255};
    std::atomic<uint8_t> m_deviceModelCode{255};

    uint32_t m_mainImageLength = 0;
    uint32_t m_dspImageLength = 0;
    uint32_t m_subImageLength = 0;
    uint32_t m_soundDataLength = 0;
    uint8_t m_packageHeaderLength = 12;
    uint32_t m_gpsDbLength = 0;

    std::atomic<uint8_t> m_downloading{0};
    std::atomic<uint8_t> m_versionReadPending{1};
    std::atomic<uint8_t> m_autoConnect{0};
    std::atomic<uint8_t> m_downloadCompleted{0};
    uint8_t m_fileHasImages = 0;

    platform::BinaryFile m_packageFile;
    CSerialPort m_port;

    std::string m_iniPath;
    std::string m_fileName;
    std::string m_filePath;

    GuardedText m_deviceUiVersion;
    GuardedText m_deviceDspVersion;
    GuardedText m_deviceGpsVersion;
    GuardedText m_fileUiVersion;
    GuardedText m_fileDspVersion;
    GuardedText m_fileGpsVersion;
    GuardedText m_fileSoundVersion;
    GuardedText m_fileDbVersion;

    int32_t m_logEnabled = 0;
    // Put before every line of the transfer log: empty for one device; the port and a tab when
    // the downloads of several devices share the log.
    std::string m_transferLogPrefix;
    uint8_t m_dbKind = 255;

  private:
    MainWindowView& view_;
};

}  // namespace vantel
