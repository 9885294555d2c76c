/*
 * Checks the life of a symbolic link that a NamedLink object owns: Create puts it at a path, and
 * destroying the object takes it away again. The table-driven test prepares what lies at the path,
 * calls Create and compares both the returned pointer and the reported LinkFailure. An old link
 * may be replaced, while a real file or folder must survive. The remaining tests cover a parent
 * folder that does not exist and a link that was swapped while the object lived.
 */
#include "platform/port_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "testkit/temp_dir.h"

namespace vantel::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void Touch(const fs::path& path) {
    std::ofstream(path) << "x";
}

// Looks at the link itself, not at what it leads to, so it also works for a target that does not
// exist. The type check comes first because read_symlink throws on a path that is no link.
bool IsLinkTo(const fs::path& path, const fs::path& target) {
    return fs::is_symlink(fs::symlink_status(path)) && fs::read_symlink(path) == target;
}

struct NamedLinkCase {
    const char* name;
    std::function<void(const fs::path& path)> before;  // what lies at the path beforehand
    LinkFailure failure;
};

class NamedLinkTest : public ::testing::TestWithParam<NamedLinkCase> {};

TEST_P(NamedLinkTest, MakesReplacesOrRefuses) {
    const NamedLinkCase& c = GetParam();
    TempDir dir;
    const fs::path path = dir.Path() / "COM7";
    const fs::path target = dir.Path() / "port";
    c.before(path);

    // Starts at a value no case in the table expects, so Create has to set it on success as well.
    LinkFailure why = LinkFailure::Other;
    auto link = NamedLink::Create(path.string(), target.string(), &why);
    EXPECT_EQ(why, c.failure);
    EXPECT_EQ(link != nullptr, c.failure == LinkFailure::None);
    if (link) {
        EXPECT_EQ(link->Path(), path.string());
        EXPECT_TRUE(IsLinkTo(path, target));
        link.reset();
        // symlink_status is needed here: the target was never created, so a plain exists would
        // follow a leftover link and report false.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    } else if (c.failure == LinkFailure::NotALink) {
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path)));
        EXPECT_TRUE(fs::exists(path));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedLinkTest,
    ::testing::Values(
        NamedLinkCase{"Nothing", [](const fs::path&) {}, LinkFailure::None},
        NamedLinkCase{
            "StaleLink",
            [](const fs::path& path) { fs::create_symlink(path.parent_path() / "gone", path); },
            LinkFailure::None},
        NamedLinkCase{"LinkToAFile",
                      [](const fs::path& path) {
                          Touch(path.parent_path() / "other");
                          fs::create_symlink(path.parent_path() / "other", path);
                      },
                      LinkFailure::None},
        NamedLinkCase{"File", [](const fs::path& path) { Touch(path); }, LinkFailure::NotALink},
        NamedLinkCase{"Folder", [](const fs::path& path) { fs::create_directory(path); },
                      LinkFailure::NotALink}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(NamedLink, NoSuchFolderIsAnotherFailure) {
    TempDir dir;
    // Starts as None, so the check below passes only if Create reports the failure.
    LinkFailure why = LinkFailure::None;
    EXPECT_EQ(NamedLink::Create((dir.Path() / "missing" / "COM7").string(), "/dev/null", &why),
              nullptr);
    EXPECT_EQ(why, LinkFailure::Other);
}

TEST(NamedLink, LeavesALinkThatAnotherRunHasReplaced) {
    TempDir dir;
    const fs::path path = dir.Path() / "COM7";
    auto link = NamedLink::Create(path.string(), (dir.Path() / "first").string());
    ASSERT_TRUE(link);
    // Stands in for another run: same path, but a link with a different target, which the
    // destructor has to notice.
    fs::remove(path);
    fs::create_symlink(dir.Path() / "second", path);

    link.reset();
    EXPECT_TRUE(IsLinkTo(path, dir.Path() / "second"));
}

}  // namespace
}  // namespace vantel::platform
