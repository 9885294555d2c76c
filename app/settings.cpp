/*
 * Keeps the auto-connect tick, the latest file's path and name, and the log switch as text in one
 * ini file. Each reader and its writer use the same section and key, and the file's path comes in
 * from the caller. Nothing is cached here, so each read asks the profile functions again.
 */
#include "app/settings.h"

#include "platform/binary_file.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace vantel {
namespace {

// A default of one blank reads back as empty text: the profile functions drop its trailing blanks.
const std::string kBlankDefault = " ";
constexpr int kLogEnabledDefault = 0;

std::string S(std::string_view text) {
    return std::string(text);
}

}  // namespace

void TouchSettingsFile() {
    platform::TouchFile(S(kSettingsFileName));
}

std::string SettingsFilePath() {
    // Joined to the directory current at this call, while TouchSettingsFile uses the bare name:
    // both mean the same file only if the directory has not changed between them.
    return platform::JoinPath(platform::CurrentDirectory(), S(kSettingsFileName));
}

bool ReadAutoConnectTicked(const std::string& iniPath) {
    // The buffer of 10 holds "Check Off" exactly, 9 characters and the terminator. A longer value
    // such as "Check Only" is cut to "Check Onl", which still does not match.
    return platform::GetProfileString(S(kAutoConnectSection), S(kAutoConnectKey), kBlankDefault,
                                      kAutoConnectStateBufferLength, iniPath) == kAutoConnectOn;
}

void WriteAutoConnectTicked(const std::string& iniPath, bool ticked) {
    platform::WriteProfileString(S(kAutoConnectSection), S(kAutoConnectKey),
                                 S(ticked ? kAutoConnectOn : kAutoConnectOff), iniPath);
}

LatestFile ReadLatestFile(const std::string& iniPath) {
    LatestFile latest;
    latest.path = platform::GetProfileString(S(kLatestFileSection), S(kFilePathKey), kBlankDefault,
                                             kFilePathBufferLength, iniPath);
    latest.name = platform::GetProfileString(S(kLatestFileSection), S(kFileNameKey), kBlankDefault,
                                             kFileNameBufferLength, iniPath);
    return latest;
}

void WriteLatestFile(const std::string& iniPath, const std::string& path, const std::string& name) {
    // The file's path is the value, written to the profile at iniPath.
    // NOLINTNEXTLINE(readability-suspicious-call-argument)
    platform::WriteProfileString(S(kLatestFileSection), S(kFilePathKey), path, iniPath);
    platform::WriteProfileString(S(kLatestFileSection), S(kFileNameKey), name, iniPath);
}

int ReadLogEnabled(const std::string& iniPath) {
    // The number is passed on as stored: a 2 set by hand comes back as 2, which TellLogging does
    // not take as on.
    return platform::GetProfileInt(S(kLoggingSection), S(kLogEnabledKey), kLogEnabledDefault,
                                   iniPath);
}

void WriteLogEnabled(const std::string& iniPath, bool enabled) {
    platform::WriteProfileString(S(kLoggingSection), S(kLogEnabledKey), enabled ? "1" : "0",
                                 iniPath);
}

}  // namespace vantel
