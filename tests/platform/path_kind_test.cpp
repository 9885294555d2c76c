// What a path names, and that a path which is no regular file is refused without waiting: the
// open of a FIFO would otherwise wait for a writer for ever.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/binary_file.h"
#include "platform/paths.h"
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

}  // namespace
}  // namespace vantel::platform
