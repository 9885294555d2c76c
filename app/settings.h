#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel {

// The settings file keeps three choices between runs. It lives in the current directory of the
// moment the window starts, not beside the program.
inline constexpr std::string_view kSettingsFileName = "OrvaneKSeriesToolv00.ini";

inline constexpr std::string_view kAutoConnectSection = "Auto Connect Check Box";
inline constexpr std::string_view kAutoConnectKey = "Auto Connect State";
inline constexpr std::string_view kAutoConnectOn = "Check On";
inline constexpr std::string_view kAutoConnectOff = "Check Off";

inline constexpr std::string_view kLatestFileSection = "latest_file";
inline constexpr std::string_view kFilePathKey = "FILE_PATH";
inline constexpr std::string_view kFileNameKey = "FILE_NAME";

inline constexpr std::string_view kLoggingSection = "logging";
inline constexpr std::string_view kLogEnabledKey = "log enabled";

// Buffer lengths of the reads, terminator included: a stored value keeps one character less.
inline constexpr size_t kAutoConnectStateBufferLength = 10;
inline constexpr size_t kFilePathBufferLength = 260;
inline constexpr size_t kFileNameBufferLength = 255;

// Creates the settings file in the current directory when it is missing, never truncating it, so
// that it exists from now on. A failure (a read-only directory) is not reported: reads then give
// their defaults and writes are lost.
void TouchSettingsFile();

// The full path of the settings file in the current directory. Not cut to any length: a cut path
// would name another file.
std::string SettingsFilePath();

// True only when the stored auto-connect state is exactly "Check On".
bool ReadAutoConnectTicked(const std::string& iniPath);
// Stores "Check On" or "Check Off"; a failed write is not reported.
void WriteAutoConnectTicked(const std::string& iniPath, bool ticked);

struct LatestFile {
    std::string path;  // "" when none is remembered
    std::string name;
};
LatestFile ReadLatestFile(const std::string& iniPath);
// Stores the path, then the name; failed writes are not reported.
void WriteLatestFile(const std::string& iniPath, const std::string& path, const std::string& name);

// The stored "log enabled" number; 0 when it is missing.
int ReadLogEnabled(const std::string& iniPath);
// Stores "log enabled" as 1 or 0. The window never writes it (it is set by hand); the page's
// "Keep the transfer log" box does. A failed write is not reported.
void WriteLogEnabled(const std::string& iniPath, bool enabled);

}  // namespace vantel
