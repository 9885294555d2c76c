/*
 * Checks the way from manifest text to a package that may be used. ReadManifest turns JSON into
 * entries or a one-sentence error, EntryForModel picks the entry serving a model, IsUrl and
 * FitsThePage classify what was read, and CheckPackage compares a package's size and digest with
 * its entry. Two helpers build the JSON, so a case spells out just the part it is about. The
 * refusals run through one parameterized test that compares the full sentence, which makes the
 * wording part of what is tested.
 */
#include "firmware/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace vantel::firmware {
namespace {

// Has the form the reader demands of a digest, 64 lower-case hexadecimal digits. The parentheses
// matter: with braces, 64 and 'a' would become a string of two characters.
const std::string kDigest(64, 'a');

// A manifest of one package entry whose members are given as JSON text.
std::string OneEntry(const std::string& members) {
    // The caller's text goes between the braces of the entry, so a case can leave members out or
    // add more. Being the sole entry, it is package 1 in error messages.
    return "{\"format\": 1, \"packages\": [{" + members + "}]}";
}

// Gives the members a complete entry needs, without braces or a trailing comma, so callers can
// append text such as , "ui": 5. The file is pasted in without JSON escaping: a path with one
// backslash must be passed with two. The size is text so that cases can write -1 or 4294967296 as
// they stand.
std::string Entry(const std::string& file, const std::string& size = "1024") {
    return "\"file\": \"" + file + "\", \"model\": \"K4\", \"size\": " + size + ", \"sha256\": \"" +
           kDigest + "\"";
}

TEST(ManifestReader, ReadsFirmwareAndDatabaseOnlyEntries) {
    // The first entry carries the four version strings and a "note", which the reader passes over
    // instead of refusing. The second leaves the versions out, so they are optional, and serves
    // two models through "models" in place of "model".
    const std::string json = "{\"format\": 1, \"packages\": [{" + Entry("k4/k4-2015.bin") +
                             ", \"ui\": \"005.\", \"dsp\": \"003.\", \"gps\": \"002\", \"db\": "
                             "\",000\", \"note\": \"kept for people\"}, {\"file\": \"gps.bin\", "
                             "\"models\": [\"K9\", \"K9 Velo\"], \"size\": 4294967295, "
                             "\"sha256\": \"" +
                             kDigest + "\"}]}";
    const ManifestReading reading = ReadManifest(json);
    // Stops the test before the manifest is dereferenced, and prints the reader's sentence on
    // failure.
    ASSERT_TRUE(reading.manifest) << reading.error;
    const Manifest& manifest = *reading.manifest;
    ASSERT_EQ(manifest.packages.size(), 2u);
    const ManifestEntry& k4 = manifest.packages[0];
    EXPECT_EQ(k4.file, "k4/k4-2015.bin");
    EXPECT_EQ(k4.model, "K4");
    EXPECT_EQ(k4.size, 1024u);
    EXPECT_EQ(k4.sha256, kDigest);
    EXPECT_EQ(k4.ui, "005.");
    EXPECT_EQ(k4.dsp, "003.");
    EXPECT_EQ(k4.gps, "002");
    EXPECT_EQ(k4.database, ",000");
    // This is 2^32 - 1, the largest length that fits in 32 bits; the SizePast32Bits case below
    // refuses one byte more.
    EXPECT_EQ(manifest.packages[1].size, 4294967295u);

    // Comparing addresses shows that the result points into the manifest's own packages, so the
    // manifest must outlive it and its packages must stay in place while it is used.
    EXPECT_EQ(EntryForModel(manifest, "K4"), &manifest.packages[0]);
    // K9 Velo is the second name in its list, so the lookup has to go past the first name, and
    // must not settle for the K9 in front of it.
    EXPECT_EQ(EntryForModel(manifest, "K9 Velo"), &manifest.packages[1]);
    // A model that no entry serves gives null, and so does an empty name, so callers must test the
    // result before using it.
    EXPECT_EQ(EntryForModel(manifest, "K2"), nullptr);
    EXPECT_EQ(EntryForModel(manifest, ""), nullptr);
}

TEST(ManifestReader, TakesHttpsAndLocalHttp) {
    // An address may have an upper-case scheme, a port and a query, although "?" is refused in a
    // relative path. Plain http passes for the local computer alone, given here by name, as IPv4
    // and as bracketed IPv6.
    for (const std::string file :
         {"https://example.com/k4.bin", "HTTPS://example.com:8443/a/k4.bin?v=2",
          "http://localhost:8080/k4.bin", "http://127.0.0.1/k4.bin", "http://[::1]:80/k4.bin"}) {
        const ManifestReading reading = ReadManifest(OneEntry(Entry(file)));
        EXPECT_TRUE(reading.manifest) << file << ": " << reading.error;
        // Reading without an error is not enough, since a relative path is accepted as well; this
        // shows that the text counts as an address.
        EXPECT_TRUE(IsUrl(file)) << file;
    }
    EXPECT_FALSE(IsUrl("k4.bin"));
}

// One package past the page's memory keeps only its own model from the page.
TEST(ManifestReader, AnEntryPastThePageIsReadAndAskedAlone) {
    // The limit is inclusive: a package of exactly kPagePackageLimit bytes fits and one byte more
    // does not. Being past it is no reading error, so both entries must come back. That holds only
    // while kPagePackageLimit + 1 stays within the 32-bit size the reader accepts.
    const std::string json =
        "{\"format\": 1, \"packages\": [{" + Entry("k4.bin", std::to_string(kPagePackageLimit)) +
        "}, {\"file\": \"k9.bin\", \"model\": \"K9\", \"size\": " +
        std::to_string(kPagePackageLimit + 1) + ", \"sha256\": \"" + kDigest + "\"}]}";
    const ManifestReading reading = ReadManifest(json);
    ASSERT_TRUE(reading.manifest) << reading.error;
    EXPECT_TRUE(FitsThePage(reading.manifest->packages[0]));
    EXPECT_FALSE(FitsThePage(reading.manifest->packages[1]));
}

struct BadManifest {
    const char* name;
    // Many cases stop an entry short, relying on the order of the checks: file, then models, then
    // size, then digest. The BothModels entry has no size, yet the complaint is about its models.
    // Reordering the checks in the reader would change which sentence these cases get.
    std::string json;
    // A std::string rather than a literal, because many cases build it from kFirst.
    std::string error;
};

class ManifestReaderRefuses : public ::testing::TestWithParam<BadManifest> {};

TEST_P(ManifestReaderRefuses, WithOneSentence) {
    const ManifestReading reading = ReadManifest(GetParam().json);
    EXPECT_FALSE(reading.manifest);
    EXPECT_EQ(reading.error, GetParam().error);
}

// Messages count packages from 1, so this names packages[0].
const std::string kFirst = "Package 1 in the manifest";

INSTANTIATE_TEST_SUITE_P(
    Manifests, ManifestReaderRefuses,
    ::testing::Values(
        BadManifest{"NotJson", "{\"format\": 1,}",
                    "The manifest is not valid JSON: expected a key in double quotes at byte "
                    "14."},
        BadManifest{"TooLarge", std::string(kMaxManifestBytes + 1, ' '),
                    "The manifest is larger than 1 MiB."},
        BadManifest{"NotAnObject", "[]", "The manifest is not a JSON object."},
        BadManifest{"NoFormat", "{\"packages\": []}", "The manifest has no \"format\"."},
        BadManifest{"FormatText", "{\"format\": \"1\", \"packages\": []}",
                    "The manifest's \"format\" is not a number."},
        BadManifest{"UnknownFormat", "{\"format\": 2, \"packages\": []}",
                    "The manifest's format is 2, which this Vantel cannot read (it reads "
                    "format 1)."},
        BadManifest{"NoPackages", "{\"format\": 1}", "The manifest has no \"packages\"."},
        BadManifest{"PackagesNotAList", "{\"format\": 1, \"packages\": {}}",
                    "The manifest's \"packages\" is not a list."},
        BadManifest{"EntryNotAnObject", "{\"format\": 1, \"packages\": [1]}",
                    kFirst + " is not a JSON object."},
        BadManifest{"NoFile", OneEntry("\"model\": \"K4\""), kFirst + " has no \"file\"."},
        BadManifest{"FileNotText", OneEntry("\"file\": 7"),
                    kFirst + "'s \"file\" is not a string."},
        BadManifest{"NoSize", OneEntry("\"file\": \"a.bin\", \"model\": \"K4\""),
                    kFirst + " has no \"size\"."},
        BadManifest{"NegativeSize", OneEntry(Entry("a.bin", "-1")),
                    kFirst + "'s \"size\" is not a number of bytes."},
        BadManifest{"SizePast32Bits", OneEntry(Entry("a.bin", "4294967296")),
                    kFirst + "'s \"size\" of 4294967296 bytes is past what a package can hold "
                             "(its lengths are 32-bit)."},
        BadManifest{"NoDigest", OneEntry("\"file\": \"a.bin\", \"model\": \"K4\", \"size\": 1"),
                    kFirst + " has no \"sha256\"."},
        BadManifest{"UpperCaseDigest",
                    OneEntry("\"file\": \"a.bin\", \"model\": \"K4\", \"size\": 1, \"sha256\": "
                             "\"" +
                             std::string(64, 'A') + "\""),
                    kFirst + "'s \"sha256\" is not 64 lower-case hexadecimal digits."},
        BadManifest{"ShortDigest",
                    OneEntry("\"file\": \"a.bin\", \"model\": \"K4\", \"size\": 1, \"sha256\": "
                             "\"abc\""),
                    kFirst + "'s \"sha256\" is not 64 lower-case hexadecimal digits."},
        BadManifest{"NoModel", OneEntry("\"file\": \"a.bin\", \"size\": 1"),
                    kFirst + " has neither \"model\" nor \"models\"."},
        BadManifest{"BothModels",
                    OneEntry("\"file\": \"a.bin\", \"model\": \"K4\", \"models\": [\"K9\"]"),
                    kFirst + " has both \"model\" and \"models\"."},
        BadManifest{"UnknownModel", OneEntry("\"file\": \"a.bin\", \"model\": \"K5\""),
                    kFirst + " names the model \"K5\", which is not a K Series model (K2, K4, "
                             "K4 Velo, K9, K9 Velo)."},
        BadManifest{"EmptyModels", OneEntry("\"file\": \"a.bin\", \"models\": []"),
                    kFirst + "'s \"models\" is not a list of model names."},
        BadManifest{"ModelNamedTwice",
                    OneEntry("\"file\": \"a.bin\", \"models\": [\"K4\", \"K4\"]"),
                    kFirst + " names the K4 twice."},
        BadManifest{"VersionNotText", OneEntry(Entry("a.bin") + ", \"ui\": 5"),
                    kFirst + "'s \"ui\" is not a string."},
        BadManifest{"ModelServedTwice",
                    "{\"format\": 1, \"packages\": [{" + Entry("a.bin") +
                        "}, {\"file\": \"b.bin\", \"models\": [\"K9\", \"K4\"], \"size\": 1, "
                        "\"sha256\": \"" +
                        kDigest + "\"}]}",
                    "Packages 1 and 2 in the manifest both serve the K4."},
        BadManifest{"EmptyPath", OneEntry(Entry("")), kFirst + "'s \"file\" \"\" is empty."},
        BadManifest{"ParentFolder", OneEntry(Entry("k4/../../k4.bin")),
                    kFirst + "'s \"file\" \"k4/../../k4.bin\" leaves the manifest's folder "
                             "(\"..\")."},
        BadManifest{"ParentAtEnd", OneEntry(Entry("..")),
                    kFirst + "'s \"file\" \"..\" leaves the manifest's folder (\"..\")."},
        BadManifest{"AbsolutePath", OneEntry(Entry("/etc/k4.bin")),
                    kFirst + "'s \"file\" \"/etc/k4.bin\" is an absolute path, outside the "
                             "manifest's folder."},
        BadManifest{"DriveLetter", OneEntry(Entry("C:k4.bin")),
                    kFirst + "'s \"file\" \"C:k4.bin\" starts with a drive letter, outside the "
                             "manifest's folder."},
        BadManifest{"Backslash", OneEntry(Entry("k4\\\\k4.bin")),
                    kFirst + "'s \"file\" \"k4\\k4.bin\" holds a backslash: paths in a manifest "
                             "use \"/\"."},
        BadManifest{"StreamColon", OneEntry(Entry("k4/k4.bin:x")),
                    kFirst + "'s \"file\" \"k4/k4.bin:x\" holds a colon, which names a drive or a "
                             "stream outside the manifest's folder."},
        BadManifest{"EncodedDots", OneEntry(Entry("%2e%2e/k4.bin")),
                    kFirst + "'s \"file\" \"%2e%2e/k4.bin\" holds \"%\", \"?\" or \"#\", which "
                             "the page would read as part of an address."},
        BadManifest{"ControlCharacter", OneEntry(Entry("k4\\n.bin")),
                    kFirst + "'s \"file\" \"k4\n.bin\" holds a control character."},
        BadManifest{"Folder", OneEntry(Entry("k4/")),
                    kFirst + "'s \"file\" \"k4/\" names a folder."},
        BadManifest{"OtherScheme", OneEntry(Entry("ftp://example.com/k4.bin")),
                    kFirst + "'s \"file\" \"ftp://example.com/k4.bin\" is a \"ftp:\" address: "
                             "only https is taken (http for localhost only)."},
        BadManifest{"Javascript", OneEntry(Entry("javascript:alert(1)")),
                    kFirst + "'s \"file\" \"javascript:alert(1)\" is a \"javascript:\" address: "
                             "only https is taken (http for localhost only)."},
        BadManifest{"HttpElsewhere", OneEntry(Entry("http://example.com/k4.bin")),
                    kFirst + "'s \"file\" \"http://example.com/k4.bin\" is an http address of "
                             "another computer: only https is taken (http for localhost only)."},
        BadManifest{"HttpLocalhostLookAlike",
                    OneEntry(Entry("http://localhost.example.com/k4.bin")),
                    kFirst + "'s \"file\" \"http://localhost.example.com/k4.bin\" is an http "
                             "address of another computer: only https is taken (http for "
                             "localhost only)."},
        BadManifest{"UserInUrl", OneEntry(Entry("http://localhost@example.com/k4.bin")),
                    kFirst + "'s \"file\" \"http://localhost@example.com/k4.bin\" is an address "
                             "with a user name in it."},
        BadManifest{"NoSlashes", OneEntry(Entry("https:example.com/k4.bin")),
                    kFirst + "'s \"file\" \"https:example.com/k4.bin\" is an address without "
                             "\"//\" after its scheme."},
        BadManifest{"NoHost", OneEntry(Entry("https:///k4.bin")),
                    kFirst + "'s \"file\" \"https:///k4.bin\" is an address without a host."},
        BadManifest{"BackslashUrl", OneEntry(Entry("https://a.com\\\\@b.com/k4.bin")),
                    kFirst + "'s \"file\" \"https://a.com\\@b.com/k4.bin\" is an address with a "
                             "backslash."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ManifestCheck, NamesTheFileWhoseSizeOrDigestDiffers) {
    // Filled in by hand without a model or versions, since the check goes by file, size and
    // digest.
    ManifestEntry entry;
    entry.file = "k4.bin";
    entry.size = 1024;
    entry.sha256 = kDigest;
    // An empty string means the package matches, so a caller must treat any text as a refusal.
    EXPECT_EQ(CheckPackage(entry, 1024, kDigest), "");
    // The digest is the right one here, so the size is compared in its own right, and its message
    // gives both numbers.
    EXPECT_EQ(CheckPackage(entry, 1025, kDigest),
              "k4.bin is 1025 bytes, not the 1024 the manifest gives: it is not the package the "
              "manifest lists.");
    // With the size equal, the digest alone decides, and the message names the file without
    // printing either digest.
    EXPECT_EQ(CheckPackage(entry, 1024, std::string(64, 'b')),
              "k4.bin does not match its SHA-256 in the manifest: it was changed or damaged.");
}

}  // namespace
}  // namespace vantel::firmware
