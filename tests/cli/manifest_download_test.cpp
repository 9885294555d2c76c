// `vantel download --manifest` against simulated devices: each device gets its own model's
// package, checked before a byte of it goes out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "firmware/package_builder.h"
#include "firmware/package_layout.h"
#include "sim/sim_device.h"
#include "testkit/temp_dir.h"
#include "tests/cli/device_log.h"
#include "tests/cli/run_vantel.h"

namespace vantel {
namespace {

using Bytes = std::vector<uint8_t>;
using Json = nlohmann::ordered_json;
using testing::RunVantel;

// Package() builds with these lengths and Section() computes offsets from them, so both must use
// the same pair. The two differ, so a UI image taken for a DSP image would not compare equal.
constexpr uint32_t kUiLength = 700;
constexpr uint32_t kDspLength = 600;

// A package of a UI and a DSP image, each filled with its own byte, so that two models' packages
// differ in every byte a device receives.
Bytes Package(uint8_t model, uint8_t fill) {
    PackageContents contents;
    contents.model = model;
    contents.ui = ImagePart{Bytes(kUiLength, fill), 2};
    // The K4 package made with 0x40 holds 0x40 in its UI and 0x41 in its DSP image; the K9 one
    // holds 0x90 and 0x91. No two of the four images share a byte value.
    contents.dsp = ImagePart{Bytes(kDspLength, static_cast<uint8_t>(fill + 1)), 2};
    return BuildPackage(contents);
}

// An image as the device stores it: the section's bytes up to its padding.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes Section(const Bytes& file, ImageSection section) {
    // Built from the constants and not read from the file's header, so this fits only files made
    // by Package(). The zero after the two lengths says that there is no GPS image.
    const PackageLayout layout{kPackageHeaderSize, {kUiLength, kDspLength, 0}, 0};
    const auto from = file.begin() + static_cast<ptrdiff_t>(layout.ImageOffset(section));
    const uint32_t length = layout.imageLengths[static_cast<size_t>(section)];
    // The padding is included, as the upload carries it too: what a device received is compared
    // with the padded section.
    return {from, from + static_cast<ptrdiff_t>(PaddedLength(length))};
}

bool ReceivedNothing(const sim::SimDevice& device) {
    const sim::ReceivedData received = device.Received();
    for (const sim::PartUpload* part :
         {&received.ui, &received.dsp, &received.gps, &received.sound, &received.database}) {
        // An upload that was announced but brought no data counts as received, so a test that
        // passes shows that not even the announcement went out.
        if (part->announcedPackets != 0 || !part->data.empty()) {
            return false;
        }
    }
    return true;
}

// A K4 and a K9 with version 1 of everything, and a package for each model.
class ManifestDownload : public ::testing::Test {
  protected:
    // This is SetUp and not a constructor because GoogleTest's ASSERT macros need a function that
    // returns void. If one fails here, the test body is skipped, so the tests may use the devices
    // without checking them. devices_[0] is the K4 and devices_[1] the K9.
    void SetUp() override {
        for (const uint8_t model : {kModelK4, kModelK9}) {
            sim::DeviceConfig config;
            config.modelCode = model;
            devices_.push_back(sim::SimDevice::Start(config));
            ASSERT_NE(devices_.back(), nullptr) << "no pseudo-terminal";
        }
        // The packages are kept in memory as the reference for what the devices receive, whatever
        // a test later does to the files.
        k4_ = Package(kModelK4, 0x40);
        k9_ = Package(kModelK9, 0x90);
        dir_.Write("k4.bin", k4_);
        dir_.Write("k9.bin", k9_);
    }

    std::string In(const std::string& name) const { return (dir_.Path() / name).string(); }

    // Writes manifest.json listing the files, as `vantel manifest` does.
    void WriteManifest(const std::vector<std::string>& files) const {
        std::vector<std::string> args = {"manifest", "-o", In("manifest.json")};
        for (const std::string& file : files) {
            args.push_back(In(file));
        }
        const auto run = RunVantel(args);
        // A failure here returns from this helper only; the calling test goes on to its own
        // checks.
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    platform::ProcessResult Download(const sim::SimDevice& device) const {
        // Without --all the report is a single JSON object; with it the results stand in a
        // "devices" array.
        return RunVantel(
            {"download", "--manifest", In("manifest.json"), "--port", device.PortPath(), "--json"});
    }

    testing::TempDir dir_;
    std::vector<std::unique_ptr<sim::SimDevice>> devices_;
    Bytes k4_;
    Bytes k9_;
};

TEST_F(ManifestDownload, EachDeviceOfABenchReceivesItsOwnPackageIntact) {
    WriteManifest({"k4.bin", "k9.bin"});
    const auto run =
        RunVantel({"download", "--manifest", In("manifest.json"), "--all", "--json", "--port",
                   devices_[0]->PortPath(), "--port", devices_[1]->PortPath()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Json out = Json::parse(run.out);
    ASSERT_EQ(out["devices"].size(), 2u) << run.out;
    // The results come in the order of the --port arguments, so index k means the same device in
    // the report, in devices_ and in these two arrays.
    const Bytes* packages[] = {&k4_, &k9_};
    const char* names[] = {"k4.bin", "k9.bin"};
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(names[k]);
        const Json& device = out["devices"][k];
        EXPECT_EQ(device["result"], "Download completed!")
            << run.err << testing::DeviceLog(*devices_[k]);
        EXPECT_EQ(device["package"], names[k]);
        EXPECT_EQ(device["sent"], Json({"UI", "DSP"}));
        const sim::ReceivedData received = devices_[k]->Received();
        EXPECT_EQ(received.ui.data, Section(*packages[k], ImageSection::Main));
        EXPECT_EQ(received.dsp.data, Section(*packages[k], ImageSection::Dsp));
        // Equal bytes alone are not enough: each upload must also have been ended, and no packet
        // may have arrived with a bad checksum.
        EXPECT_TRUE(received.ui.ended && received.dsp.ended);
        EXPECT_EQ(received.ui.badChecksums + received.dsp.badChecksums, 0);
    }
}

TEST_F(ManifestDownload, APackageChangedAfterTheManifestSendsNothing) {
    WriteManifest({"k4.bin"});
    Bytes tampered = k4_;
    // Flips one bit behind the header. The file's size and header stay as the manifest saw them,
    // so it takes the digest to notice the change.
    tampered[kPackageHeaderSize + 1] ^= 0x01;
    dir_.Write("k4.bin", tampered);
    const auto run = Download(*devices_[0]);
    EXPECT_EQ(run.exitCode, 1);
    const std::string reason =
        "k4.bin does not match its SHA-256 in the manifest: it was changed or damaged.";
    // With --json the sentence still goes to stderr, while stdout holds only the report, which
    // repeats it as "reason".
    EXPECT_EQ(run.err, reason + "\n");
    const Json out = Json::parse(run.out);
    EXPECT_EQ(out["reason"], reason);
    EXPECT_EQ(out["sent"], Json::array());
    // The package is named although nothing was sent, because it had been picked before its digest
    // was checked. Where no package could be picked, this value is null.
    EXPECT_EQ(out["package"], "k4.bin");
    EXPECT_TRUE(ReceivedNothing(*devices_[0])) << testing::DeviceLog(*devices_[0]);
}

TEST_F(ManifestDownload, AModelWithoutAnEntryGetsNothing) {
    // A package for the K9 is at hand, and the K4 must not be offered it. Its model has been read
    // by then, so the report can still name it.
    WriteManifest({"k9.bin"});
    const auto run = Download(*devices_[0]);
    EXPECT_EQ(run.exitCode, 1);
    const std::string reason = "No package for K4 in " + In("manifest.json");
    EXPECT_EQ(run.err, reason + "\n");
    const Json out = Json::parse(run.out);
    EXPECT_EQ(out["result"], "No package");
    EXPECT_EQ(out["reason"], reason);
    EXPECT_EQ(out["device"]["model"], "K4");
    EXPECT_TRUE(out["package"].is_null());
    EXPECT_TRUE(ReceivedNothing(*devices_[0]));
}

// A device whose versions cannot be read gets what a download of its package would say, word for
// word: the manifest adds only the package it could not pick.
TEST_F(ManifestDownload, UnreadVersionsAreRefusedAsTheDownloadRefusesThem) {
    sim::DeviceConfig config;
    config.modelCode = kModelK4;
    // The device opens but stays silent at the greeting, so its versions, and with them its model,
    // never become known.
    config.faults.push_back(sim::Fault(sim::Step::Greeting, sim::Action::Silence, sim::kAlways));
    const std::unique_ptr<sim::SimDevice> silent = sim::SimDevice::Start(config);
    ASSERT_NE(silent, nullptr);
    WriteManifest({"k4.bin"});
    // The plain download of the same silent device is the reference: exit code, stderr and report
    // of the manifest run are measured against it.
    const auto plain =
        RunVantel({"download", In("k4.bin"), "--port", silent->PortPath(), "--json"});
    const auto picked = Download(*silent);
    EXPECT_EQ(picked.exitCode, plain.exitCode);
    EXPECT_EQ(picked.exitCode, 1);
    EXPECT_EQ(picked.err, plain.err);
    Json out = Json::parse(picked.out);
    EXPECT_TRUE(out["package"].is_null()) << picked.out;
    // Once the one extra key is gone, the two reports must be equal.
    out.erase("package");
    EXPECT_EQ(out, Json::parse(plain.out));
    EXPECT_TRUE(ReceivedNothing(*silent));
}

// The command line reads local packages only: an entry that is an address keeps its own model
// from a package, and no other.
TEST_F(ManifestDownload, AnAddressEntryRefusesOnlyItsOwnModel) {
    WriteManifest({"k4.bin", "k9.bin"});
    std::string text = ReadText(In("manifest.json"));
    const std::string local = "\"file\": \"k4.bin\"";
    // The search relies on the spacing the manifest command writes. Without a match, replace()
    // would throw at npos, so the test stops here and shows the text.
    ASSERT_NE(text.find(local), std::string::npos) << text;
    text.replace(text.find(local), local.size(), "\"file\": \"https://example.com/k4.bin\"");
    dir_.Write("manifest.json", Bytes(text.begin(), text.end()));
    const auto run =
        RunVantel({"download", "--manifest", In("manifest.json"), "--all", "--json", "--port",
                   devices_[0]->PortPath(), "--port", devices_[1]->PortPath()});
    // One refused device makes the whole run fail, even though the K9 beside it completes its
    // download.
    EXPECT_EQ(run.exitCode, 1);
    const Json out = Json::parse(run.out);
    ASSERT_EQ(out["devices"].size(), 2u) << run.out;
    EXPECT_EQ(out["devices"][0]["reason"],
              "The package for K4 in " + In("manifest.json") +
                  " is the address https://example.com/k4.bin, and the command line reads local "
                  "packages only: download it beside the manifest and name it by its path");
    EXPECT_TRUE(ReceivedNothing(*devices_[0]));
    EXPECT_EQ(out["devices"][1]["result"], "Download completed!") << run.err;
    EXPECT_EQ(devices_[1]->Received().ui.data, Section(k9_, ImageSection::Main));
}

// Needs no fixture, since the command line is refused for its form: a package file and a manifest
// exclude each other, and one of them has to be given.
TEST(ManifestDownloadCommandLine, AFileBesideTheManifestIsAWrongCommandLine) {
    const auto run = RunVantel({"download", "k4.bin", "--manifest", "manifest.json"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(RunVantel({"download"}).exitCode, 2);
}

}  // namespace
}  // namespace vantel
