// The settings file through the system's own private profile functions: the rules that the
// program relies on hold there as they do in the POSIX reader and writer.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/temp_dir.h"

namespace vantel::platform {
namespace {

using testing::TempDir;

// The text goes to disk as raw bytes, so each case decides its own line endings. The returned path
// lies inside dir, so the caller keeps dir alive for as long as it uses the path.
std::string WriteText(const TempDir& dir, const std::string& text) {
    return dir.Write("settings.ini", std::vector<uint8_t>(text.begin(), text.end()));
}

// Binary mode keeps each "\r\n" as two bytes, where Windows text mode would drop the "\r", so a
// comparison with the original text is byte for byte. A file that cannot be opened reads as an
// empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ReadCase {
    const char* what;
    std::string file;
    std::string section;
    std::string key;
    std::string defaultValue;
    // Counts the terminating null as well: a length of 10 leaves room for 9 characters, so "Check
    // On and more" comes back as "Check On " with its blank.
    size_t bufferLength;
    std::string expected;
};

TEST(Win32ProfileRead, FollowsTheRulesTheProgramReliesOn) {
    const std::string kApp = "[Auto Connect Check Box]\r\nAuto Connect State=Check On\r\n";
    const std::vector<ReadCase> cases = {
        {"plain value", kApp, "Auto Connect Check Box", "Auto Connect State", " ", 10, "Check On"},
        {"names match without case", kApp, "auto connect CHECK box", "AUTO connect state", " ", 10,
         "Check On"},
        {"missing key gives the default", kApp, "Auto Connect Check Box", "other", "dflt", 64,
         "dflt"},
        {"the default's trailing blank goes (Wine keeps it)", kApp, "latest_file", "FILE_PATH", " ",
         260, ""},
        {"value cut to the buffer", "[s]\r\nk=Check On and more\r\n", "s", "k", "", 10,
         "Check On "},
        {"empty value is not the default", "[s]\r\nk=\r\n", "s", "k", "dflt", 64, ""},
        {"key in another section does not match", "[a]\r\nk=1\r\n[b]\r\nj=2\r\n", "b", "k", "d", 64,
         "d"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = WriteText(dir, c.file);
        EXPECT_EQ(GetProfileString(c.section, c.key, c.defaultValue, c.bufferLength, path),
                  c.expected);
    }
    TempDir dir;
    // A file that does not exist acts like a missing key: the default is returned, and its single
    // trailing blank is stripped to leave an empty string.
    const std::string missing = (dir.Path() / "nothing.ini").string();
    EXPECT_EQ(GetProfileString("s", "k", " ", 64, missing), "");
}

// Text after the digits is ignored, so "12abc" gives 12. A value with no leading number gives 0
// and not the default, because the key does exist. The default of 99 matches no stored number, so
// a result of 99 can only mean that the default was used.
TEST(Win32ProfileRead, IntegerIsTheLeadingDecimalNumber) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"1", 1},
        {"2", 2},
        {"0", 0},
        {"-5", -5},
        {"12abc", 12},
        {"abc", 0},
        // Unlike the POSIX reader, the system gives the default for an empty value.
        {"", 99},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        TempDir dir;
        const std::string path = WriteText(dir, "[logging]\r\nlog enabled=" + stored + "\r\n");
        EXPECT_EQ(GetProfileInt("LOGGING", "Log Enabled", 99, path), expected);
    }
    TempDir dir;
    // The section is present but the key is not, which gives the default just as an empty value
    // does.
    EXPECT_EQ(GetProfileInt("logging", "log enabled", 7, WriteText(dir, "[logging]\r\n")), 7);
}

TEST(Win32ProfileWrite, ChangesOnlyItsKeyAndCreatesWhatIsMissing) {
    TempDir dir;
    const std::string path = (dir.Path() / "OrvaneKSeriesToolv00.ini").string();
    // No file exists yet, so this first write has to create the file, the section and the key.
    ASSERT_TRUE(
        WriteProfileString("Auto Connect Check Box", "Auto Connect State", "Check On", path));
    ASSERT_TRUE(WriteProfileString("latest_file", "FILE_PATH", "C:\\fw\\k4.bin", path));
    ASSERT_TRUE(WriteProfileString("latest_file", "FILE_NAME", "k4.bin", path));
    // The names differ from the first write only in case, so this has to replace the stored value.
    // Were a second section added instead, the read below could still find the old "Check On".
    // "Check Off" with its null fills the buffer of 10 exactly.
    ASSERT_TRUE(
        WriteProfileString("auto connect check box", "auto connect state", "Check Off", path));
    EXPECT_EQ(GetProfileString("Auto Connect Check Box", "Auto Connect State", " ", 10, path),
              "Check Off");
    EXPECT_EQ(GetProfileString("latest_file", "FILE_PATH", " ", 260, path), "C:\\fw\\k4.bin");
    EXPECT_EQ(GetProfileString("latest_file", "FILE_NAME", " ", 255, path), "k4.bin");
}

// A value written with its line break would be read back as separate lines: the first one here
// would add a [logging] section that sets "log enabled" to 1. The refusal must come before
// anything is written, so the file is compared whole, and the integer read must fall back to its
// default of 0.
TEST(Win32ProfileWrite, RefusesAValueWithALineBreakAndLeavesTheFileAlone) {
    const std::string before = "[latest_file]\r\nFILE_PATH=C:\\old.bin\r\n";
    for (const std::string value : {"C:\\a\n[logging]\nlog enabled=1", "C:\\a\rb"}) {
        TempDir dir;
        const std::string path = WriteText(dir, before);
        EXPECT_FALSE(WriteProfileString("latest_file", "FILE_PATH", value, path));
        EXPECT_EQ(ReadText(path), before);
        EXPECT_EQ(GetProfileInt("logging", "log enabled", 0, path), 0);
    }
}

// AbsolutePath is expected to resolve a bare file name against this same folder.
TEST(Win32ProfileDirectory, IsTheProcessCurrentDirectory) {
    EXPECT_EQ(CurrentDirectory(), std::filesystem::current_path().string());
}

}  // namespace
}  // namespace vantel::platform
