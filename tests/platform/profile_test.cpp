/*
 * Tests reading and writing single keys of an INI-style settings file, where section and key names
 * match without regard to case. Nearly every case writes a literal text to a fresh folder, makes
 * one call and compares the returned value or the whole file byte for byte. Reads fall back to the
 * caller's default when the file, section or key is missing. Writes must change one line at most,
 * keep the line ends the file already uses, and refuse entries that could not be read back.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/common/profile_text.h"
#include "testkit/temp_dir.h"

namespace vantel::platform {
namespace {

using testing::TempDir;
using namespace std::string_literals;

// Copies the bytes unchanged, so carriage returns and NUL bytes in a case reach the file as
// written.
std::string WriteText(const TempDir& dir, const std::string& text) {
    return dir.Write("settings.ini", std::vector<uint8_t>(text.begin(), text.end()));
}

// Binary mode keeps line ends untranslated, which the CRLF comparisons depend on.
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
    // Counts a terminator as a C buffer would: length 4 cuts "abcdef" to "abc", and length 1
    // leaves room for nothing.
    size_t bufferLength;
    std::string expected;
};

// Several cases fix an order of steps. Trimming comes before cutting: with length 10, "Check On
// and more" gives the nine characters "Check On ", and the blank that ends up last stays. Quotes
// go after the outer blanks, so blanks inside them survive. A default loses only its trailing
// blanks, so " a b \t " becomes " a b". A key that is present but empty gives an empty string, not
// the default.
TEST(ProfileRead, FollowsTheWindowsRules) {
    const std::string kApp = "[Auto Connect Check Box]\nAuto Connect State=Check On\n";
    const std::vector<ReadCase> cases = {
        {"plain value", kApp, "Auto Connect Check Box", "Auto Connect State", " ", 10, "Check On"},
        {"names match without case", kApp, "auto connect CHECK box", "AUTO connect state", " ", 10,
         "Check On"},
        {"blanks around names and value", "[ s ]\n\t k \t=  v w \t\n", "s", "k", "", 64, "v w"},
        {"CRLF line ends", "[s]\r\nk=v\r\nz=2\r\n", "s", "k", "", 64, "v"},
        {"last line without a line end", "[s]\nk=v", "s", "k", "", 64, "v"},
        {"missing key gives the default", kApp, "Auto Connect Check Box", "other", "dflt", 64,
         "dflt"},
        {"missing section gives the default", kApp, "latest_file", "FILE_PATH", "dflt", 64, "dflt"},
        {"the default's trailing blanks go", kApp, "latest_file", "FILE_PATH", " ", 260, ""},
        {"only trailing blanks of the default go", "", "s", "k", " a b \t ", 64, " a b"},
        {"default cut to the buffer", "", "s", "k", "abcdef", 4, "abc"},
        {"value cut to the buffer", "[s]\nk=Check On and more\n", "s", "k", "", 10, "Check On "},
        {"buffer of one holds nothing", kApp, "Auto Connect Check Box", "Auto Connect State", "", 1,
         ""},
        {"empty value is not the default", "[s]\nk=\n", "s", "k", "dflt", 64, ""},
        {"equals signs after the first belong to the value", "[s]\nk=a=b\n", "s", "k", "", 64,
         "a=b"},
        {"enclosing quotes dropped", "[s]\nk=\" spaced \"\n", "s", "k", "", 64, " spaced "},
        {"unmatched quote kept", "[s]\nk=\"open\n", "s", "k", "", 64, "\"open"},
        {"key in another section does not match", "[a]\nk=1\n[b]\nj=2\n", "b", "k", "d", 64, "d"},
        {"keys before any section do not match", "k=1\n[s]\nj=2\n", "s", "k", "d", 64, "d"},
        {"first of two equal keys wins", "[s]\nK=1\nk=2\n", "s", "k", "", 64, "1"},
        {"repeated section is searched too", "[s]\na=1\n[t]\n[S]\nk=2\n", "s", "k", "", 64, "2"},
        {"section header without closing bracket", "[s\nk=v\n", "s", "k", "", 64, "v"},
        {"comment and junk lines are skipped", "; note\n[s]\njunk\n;k=0\nk=v\n", "s", "k", "", 64,
         "v"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = WriteText(dir, c.file);
        EXPECT_EQ(GetProfileString(c.section, c.key, c.defaultValue, c.bufferLength, path),
                  c.expected);
    }
}

TEST(ProfileRead, MissingOrUnreadableFileGivesTheDefault) {
    TempDir dir;
    const std::string missing = (dir.Path() / "nothing.ini").string();
    // The default is trimmed at its end even when there is no file to read.
    EXPECT_EQ(GetProfileString("s", "k", "dflt  ", 64, missing), "dflt");
    EXPECT_EQ(GetProfileInt("s", "k", 7, missing), 7);
    // A folder in the file's place cannot be read as a file.
    EXPECT_EQ(GetProfileString("s", "k", "dflt", 64, dir.Path().string()), "dflt");
}

struct IntCase {
    std::string stored;
    int expected;
};

// Reading stops at the first character that is no digit: "12abc" gives 12, "3.9" gives 3 and
// "0x10" gives 0. Numbers out of range are clamped to INT_MAX or INT_MIN instead of wrapping
// round.
TEST(ProfileRead, IntegerIsTheLeadingDecimalNumber) {
    const std::vector<IntCase> cases = {
        {"1", 1},
        {"2", 2},
        {"0", 0},
        {"-5", -5},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {" 42 ", 42},
        {"0x10", 0},
        {"- 3", 0},
        {"3.9", 3},
        {"2147483647", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.stored);
        TempDir dir;
        const std::string path = WriteText(dir, "[logging]\nlog enabled=" + c.stored + "\n");
        // No case expects 99, so a wrong fall back to the default shows up. Text without a number,
        // even an empty value, must give 0, because the key does exist.
        EXPECT_EQ(GetProfileInt("LOGGING", "Log Enabled", 99, path), c.expected);
    }
    TempDir dir;
    // Here the section exists without the key, so the default comes back as it is, negative ones
    // included.
    EXPECT_EQ(GetProfileInt("logging", "log enabled", 0, WriteText(dir, "[logging]\n")), 0);
    EXPECT_EQ(GetProfileInt("logging", "log enabled", -3, WriteText(dir, "[logging]\n")), -3);
}

struct WriteCase {
    const char* what;
    // The complete file before the call; `after` is likewise the complete file, so a stray change
    // anywhere fails the case.
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

// A key found in any section of that name is replaced there; otherwise it is added to the first
// such section, ahead of the blank lines that end it. The replaced line is written anew as
// key=value, so " a = old " becomes "a=new" and the key takes the caller's spelling. New lines end
// in CRLF if the file already has one, else in LF. A lone CR at the end counts as half a line end:
// "[s]\r" gains only the LF before the new line follows.
TEST(ProfileWrite, ChangesOnlyItsKey) {
    const std::vector<WriteCase> cases = {
        {"empty file", "", "s", "k", "v", "[s]\nk=v\n"},
        {"replace a value, keep the rest", "; top\n[s]\n a = old \nz=1\n[t]\nk=x\n", "s", "a",
         "new", "; top\n[s]\na=new\nz=1\n[t]\nk=x\n"},
        {"replace without regard to case",
         "[Auto Connect Check Box]\nauto connect state=Check On\n", "auto connect check box",
         "Auto Connect State", "Check Off",
         "[Auto Connect Check Box]\nAuto Connect State=Check Off\n"},
        {"add a key after the section's last line", "[s]\na=1\n\n[t]\nb=2\n", "s", "k", "v",
         "[s]\na=1\nk=v\n\n[t]\nb=2\n"},
        {"add a key to a section at the end without a line end", "[s]\na=1", "s", "k", "v",
         "[s]\na=1\nk=v\n"},
        {"add a key after a last line ending in a lone CR", "[s]\r", "s", "k", "v", "[s]\r\nk=v\n"},
        {"a lone CR ending a CRLF file is completed, not doubled", "\r\n[s]\r", "s", "k", "v",
         "\r\n[s]\r\nk=v\r\n"},
        {"a new section after a lone CR ending a CRLF file", "[s]\r\na=1\r", "t", "k", "v",
         "[s]\r\na=1\r\n[t]\r\nk=v\r\n"},
        {"add a key to the first of two equal sections", "[s]\na=1\n[t]\n[s]\nb=2\n", "s", "k", "v",
         "[s]\na=1\nk=v\n[t]\n[s]\nb=2\n"},
        {"replace in a repeated section", "[s]\na=1\n[s]\nk=old\n", "s", "k", "v",
         "[s]\na=1\n[s]\nk=v\n"},
        {"add a section", "[s]\na=1\n", "latest_file", "FILE_PATH", "/x/y.bin",
         "[s]\na=1\n[latest_file]\nFILE_PATH=/x/y.bin\n"},
        {"add a section after a last line without a line end", "[s]\na=1", "t", "k", "v",
         "[s]\na=1\n[t]\nk=v\n"},
        {"CRLF file keeps CRLF on replace", "[s]\r\nk=old\r\nz=1\r\n", "s", "k", "v",
         "[s]\r\nk=v\r\nz=1\r\n"},
        {"CRLF file gets CRLF for new lines", "[s]\r\na=1\r\n", "s", "k", "v",
         "[s]\r\na=1\r\nk=v\r\n"},
        {"CRLF file gets CRLF for a new section", "[s]\r\na=1\r\n", "t", "k", "v",
         "[s]\r\na=1\r\n[t]\r\nk=v\r\n"},
        {"empty value", "[s]\nk=v\n", "s", "k", "", "[s]\nk=\n"},
        {"odd bytes elsewhere are kept", "\x01\xff junk\0x\n[s]\nk=1\n"s, "s", "k", "2",
         "\x01\xff junk\0x\n[s]\nk=2\n"s},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = WriteText(dir, c.before);
        EXPECT_TRUE(WriteProfileString(c.section, c.key, c.value, path));
        EXPECT_EQ(ReadText(path), c.after);
        // The default differs from every written value, so the case that writes an empty value
        // proves that the key is found.
        EXPECT_EQ(GetProfileString(c.section, c.key, "dflt", 260, path), c.value);
    }
}

TEST(ProfileWrite, CreatesAMissingFileAndLeavesNoTemporaryBehind) {
    TempDir dir;
    const std::string path = (dir.Path() / "OrvaneKSeriesToolv00.ini").string();
    // The first pass creates the file and the later ones replace the value, so a write that
    // appended instead would leave more than one key line.
    for (const char* state : {"Check On", "Check Off", "Check On"}) {
        EXPECT_TRUE(
            WriteProfileString("Auto Connect Check Box", "Auto Connect State", state, path));
    }
    EXPECT_EQ(GetProfileString("Auto Connect Check Box", "Auto Connect State", " ", 10, path),
              "Check On");
    EXPECT_EQ(ReadText(path), "[Auto Connect Check Box]\nAuto Connect State=Check On\n");
    const auto entries = std::distance(std::filesystem::directory_iterator(dir.Path()),
                                       std::filesystem::directory_iterator());
    // The settings file must be the only entry left in the folder.
    EXPECT_EQ(entries, 1);
}

TEST(ProfileWrite, KeepsTheFilePermissions) {
    TempDir dir;
    const std::string path = WriteText(dir, "[s]\nk=1\n");
    namespace fs = std::filesystem;
    // Owner-only access, which a file newly created with usual settings would not have, so a write
    // that swaps in a new file must carry the mode over.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WriteProfileString("s", "k", "2", path));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ProfileWrite, FailsSilentlyAndLeavesTheFileAlone) {
    TempDir dir;
    // No folder to write into.
    const std::string inMissingFolder = (dir.Path() / "no" / "such.ini").string();
    EXPECT_FALSE(WriteProfileString("s", "k", "v", inMissingFolder));
    // The missing parent folder must not be created on the way either.
    EXPECT_FALSE(std::filesystem::exists(inMissingFolder));
    // Something that cannot be read as a file is not replaced by a file holding only this key.
    std::filesystem::create_directory(dir.Path() / "folder.ini");
    EXPECT_FALSE(WriteProfileString("s", "k", "v", (dir.Path() / "folder.ini").string()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "folder.ini"));
}

// Each entry would change the meaning of the file: a line break in the value could start a
// [logging] section, a "]" would end the section name early, and "FILE=PATH" would be split at its
// first equals sign.
TEST(ProfileWrite, RefusesEntriesThatWouldNotReadBackAsWritten) {
    const std::string before = "[latest_file]\nFILE_PATH=/old.bin\n";
    struct Entry {
        std::string section, key, value;
    };
    const std::vector<Entry> refused = {
        {"latest_file", "FILE_PATH", "/a\n[logging]\nlog enabled=1"},
        {"latest_file", "FILE_PATH", "/a\rb"},
        {"latest_file", "FILE\nPATH", "v"},
        {"latest]file", "FILE_PATH", "v"},
        {"latest_file", "FILE=PATH", "v"},
    };
    for (const Entry& e : refused) {
        SCOPED_TRACE(e.section + "/" + e.key + "/" + e.value);
        TempDir dir;
        const std::string path = WriteText(dir, before);
        EXPECT_FALSE(WriteProfileString(e.section, e.key, e.value, path));
        // A refusal must come before anything is written, so the old text is still there in full.
        EXPECT_EQ(ReadText(path), before);
    }
}

TEST(ProfileWrite, RewritingTheSameValueChangesNothing) {
    // Holds what a rewrite could easily normalise: a byte order mark, blanks around a key and its
    // value, an empty line, and a last line with neither equals sign nor line end.
    const std::string before = "\xEF\xBB\xBF; saved by hand\r\n[s]\r\n  k = v  \r\n\r\n[t]\r\nx";
    TempDir dir;
    const std::string path = WriteText(dir, before);
    // The first write adds the key and the second finds it with the same value, so only the first
    // may alter the file.
    ASSERT_TRUE(WriteProfileString("t", "x2", "1", path));
    const std::string once = ReadText(path);
    ASSERT_TRUE(WriteProfileString("t", "x2", "1", path));
    EXPECT_EQ(ReadText(path), once);
    // The leading CRLF completes the unfinished last line "x"; without it the new key would run on
    // as "xx2=1".
    EXPECT_EQ(once, before + "\r\nx2=1\r\n");
}

TEST(ProfileDirectory, IsTheProcessCurrentDirectory) {
    EXPECT_EQ(CurrentDirectory(), std::filesystem::current_path().string());
}

}  // namespace
}  // namespace vantel::platform
