// Package files and paths through the system's own file functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/binary_file.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "testkit/temp_dir.h"

namespace vantel::platform {
namespace {

using testing::TempDir;

TEST(Win32BinaryFile, ReadsSeeksAndHoldsTheFileExclusively) {
    TempDir dir;
    const std::string path = dir.Write("k4.bin", {1, 2, 3, 4, 5, 6});
    BinaryFile file;
    ASSERT_TRUE(file.OpenForReading(path));
    EXPECT_EQ(file.Length(), 6u);
    // Six bytes less two puts the position at 4, so the read below, asked for four bytes, gets
    // only 5 and 6. It returns 2 and leaves the rest of the buffer at zero.
    EXPECT_EQ(file.Seek(-2, SeekOrigin::End), 4);
    std::vector<uint8_t> tail(4, 0);
    EXPECT_EQ(file.Read(tail), 2u);
    EXPECT_EQ(tail, (std::vector<uint8_t>{5, 6, 0, 0}));
    // A seek to before the start returns -1 and must not move the position, which stays at 6 where
    // the short read ended.
    EXPECT_EQ(file.Seek(-1, SeekOrigin::Begin), -1);
    EXPECT_EQ(file.Position(), 6u);
    // The file is held exclusively: no second open, shared or not, while the first lasts.
    BinaryFile second;
    EXPECT_FALSE(second.OpenForReading(path, FileShare::Shared));
    file.Close();
    // The same open that failed above now succeeds, so the refusal came from the first handle and
    // not from the path or the share mode.
    EXPECT_TRUE(second.OpenForReading(path, FileShare::Shared));
}

TEST(Win32BinaryFile, RefusesMissingFilesAndFolders) {
    TempDir dir;
    BinaryFile file;
    EXPECT_FALSE(file.OpenForReading((dir.Path() / "none.bin").string()));
    EXPECT_FALSE(file.OpenForReading(dir.Path().string()));
    EXPECT_FALSE(file.IsOpen());
}

TEST(Win32BinaryFile, AppendsAndTouchesWithoutTruncating) {
    TempDir dir;
    const std::string path = (dir.Path() / "test_log.txt").string();
    ASSERT_TRUE(TouchFile(path));
    BinaryFile log;
    ASSERT_TRUE(log.OpenForAppending(path));
    const std::string line = "packet 3 NAK\r\n";
    EXPECT_EQ(log.Write({reinterpret_cast<const uint8_t*>(line.data()), line.size()}), line.size());
    log.Close();
    // The second touch meets a file that already holds the 14 bytes of the line. The length below
    // must still be 14, which also shows that the append wrote "\r\n" without expanding it.
    ASSERT_TRUE(TouchFile(path));
    ASSERT_TRUE(log.OpenForReading(path));
    EXPECT_EQ(log.Length(), line.size());
}

TEST(Win32Paths, UseTheWindowsSeparators) {
    EXPECT_EQ(JoinPath("C:\\work", "OrvaneKSeriesToolv00.ini"),
              "C:\\work\\OrvaneKSeriesToolv00.ini");
    // A drive root already ends in a separator, so joining must not add a second one.
    EXPECT_EQ(JoinPath("C:\\", "a.ini"), "C:\\a.ini");
    EXPECT_EQ(FileNamePart("C:\\fw\\k4.bin"), "k4.bin");
    EXPECT_EQ(FileNamePart("C:/fw/k4.bin"), "k4.bin");
    // With no slash in the path, the colon after the drive letter ends the folder part.
    EXPECT_EQ(FileNamePart("C:k4.bin"), "k4.bin");
    EXPECT_EQ(FileNamePart("k4.bin"), "k4.bin");
    EXPECT_EQ(AbsolutePath("k4.bin"), JoinPath(CurrentDirectory(), "k4.bin"));
    EXPECT_EQ(AbsolutePath("C:\\fw\\..\\k4.bin"), "C:\\k4.bin");
    EXPECT_EQ(AbsolutePath("C:/fw/k4.bin"), "C:\\fw\\k4.bin");
}

}  // namespace
}  // namespace vantel::platform
