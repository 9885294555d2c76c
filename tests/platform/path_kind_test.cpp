// What a path names, and that a path which is no regular file is refused without waiting: the
// open of a FIFO would otherwise wait for a writer for ever.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/binary_file.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "testkit/temp_dir.h"

namespace vantel::platform {
namespace {

TEST(PathKind, NamesWhatThePathIsAndOnlyARegularFileOpens) {
    testing::TempDir dir;
    const std::string fifo = (dir.Path() / "fifo.bin").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        PathKind kind;
    } cases[] = {
        {dir.Write("package.bin", {1, 2, 3}), PathKind::File},
        {dir.Path().string(), PathKind::Folder},
        {fifo, PathKind::Pipe},
        {"/dev/zero", PathKind::Device},
        {(dir.Path() / "missing.bin").string(), PathKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(KindOfPath(c.path), c.kind);
        BinaryFile file;
        EXPECT_EQ(file.OpenForReading(c.path, FileShare::Shared), c.kind == PathKind::File);
    }
}

// No open waits for the other side of a FIFO: the settings file, the transfer log or a package
// to write could each be one. The opens run in a child that an alarm ends, so a wait fails the
// test instead of hanging it.
TEST(PathKind, NoOpenWaitsForTheOtherSideOfAFifo) {
    constexpr unsigned kDeadlineSeconds = 30;  // each open takes microseconds
    testing::TempDir dir;
    const std::string fifo = (dir.Path() / "fifo.ini").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            ::alarm(kDeadlineSeconds);
            BinaryFile file;
            const bool refused =
                file.OpenForRewriting(fifo) == RewriteOpen::Failed &&
                !file.OpenForAppending(fifo) && !TouchFile(fifo) &&
                GetProfileInt("logging", "log enabled", 7, fifo) == 7 &&
                GetProfileString("latest_file", "path", "none", 64, fifo) == "none" &&
                !WriteProfileString("logging", "log enabled", "1", fifo);
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(KindOfPath(fifo), PathKind::Pipe);  // left in place, not replaced by a file
}

TEST(AbsolutePath, JoinsARelativePathToTheCurrentDirectoryAndDropsDotsWithoutFollowingLinks) {
    const std::string here = CurrentDirectory();
    const struct {
        std::string path;
        std::string absolute;
    } cases[] = {
        {"k4.bin", JoinPath(here, "k4.bin")},
        {"./fw/../k4.bin", JoinPath(here, "k4.bin")},
        {"/opt/fw/../k4.bin", "/opt/k4.bin"},
        {"/opt/k4.bin", "/opt/k4.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AbsolutePath(c.path), c.absolute);
    }
}

}  // namespace
}  // namespace vantel::platform
