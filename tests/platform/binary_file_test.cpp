// Who may open a file while another open holds it: readers share, a rewrite waits for everyone.
#include "platform/binary_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/temp_dir.h"

namespace vantel::platform {
namespace {

using Bytes = std::vector<uint8_t>;

// The two readers differ only in the FileShare they ask for; a rewrite takes no such choice.
enum class Opener { SharedReader, ExclusiveReader, Rewriter };

// Folds each way of opening into one bool so that a single table covers them all.
// RewriteOpen::InUse and RewriteOpen::Failed both become false here, so a test that must tell them
// apart calls OpenForRewriting itself.
bool Open(BinaryFile& file, Opener opener, const std::string& path) {
    switch (opener) {
        case Opener::SharedReader:
            return file.OpenForReading(path, FileShare::Shared);
        case Opener::ExclusiveReader:
            return file.OpenForReading(path, FileShare::Exclusive);
        case Opener::Rewriter:
            return file.OpenForRewriting(path) == RewriteOpen::Opened;
    }
    return false;
}

struct ShareCase {
    const char* name;
    Opener first;
    Opener second;
    bool secondOpens;
};

const ShareCase kShareCases[] = {
    {"TwoSharedReaders", Opener::SharedReader, Opener::SharedReader, true},
    {"ExclusiveAfterShared", Opener::SharedReader, Opener::ExclusiveReader, false},
    {"SharedAfterExclusive", Opener::ExclusiveReader, Opener::SharedReader, false},
    {"RewriteOfASharedRead", Opener::SharedReader, Opener::Rewriter, false},
    {"RewriteOfAnExclusiveRead", Opener::ExclusiveReader, Opener::Rewriter, false},
    {"ReadDuringARewrite", Opener::Rewriter, Opener::SharedReader, false},
};

TEST(BinaryFileSharing, ReadersShareAndNobodyRewritesUnderThem) {
    for (const ShareCase& c : kShareCases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const Bytes content(100, 0x5A);
        const std::string path = dir.Write("package.bin", content);
        // Lives until the end of the iteration, so the file is still held when the second open is
        // tried.
        BinaryFile first;
        ASSERT_TRUE(Open(first, c.first, path));
        BinaryFile second;
        EXPECT_EQ(Open(second, c.second, path), c.secondOpens);
        // Catches a rewrite that empties the file before it finds out that a reader holds it: the
        // reader must still see all 100 bytes. Skipped when the first open is itself the rewrite,
        // since that one is expected to leave length 0.
        if (c.first != Opener::Rewriter) {
            EXPECT_EQ(first.Length(), content.size()) << "a refused rewrite cut the file";
        }
    }
}

TEST(BinaryFileSharing, RewriteSaysInUseAndWritesOnceTheReaderHasGone) {
    testing::TempDir dir;
    const std::string path = dir.Write("package.bin", Bytes(100, 1));
    BinaryFile reader;
    ASSERT_TRUE(reader.OpenForReading(path, FileShare::Shared));
    BinaryFile writer;
    EXPECT_EQ(writer.OpenForRewriting(path), RewriteOpen::InUse);
    EXPECT_FALSE(writer.IsOpen());
    reader.Close();

    ASSERT_EQ(writer.OpenForRewriting(path), RewriteOpen::Opened);
    // Opening alone discards the old 100 bytes, before anything is written.
    EXPECT_EQ(writer.Length(), 0u);
    const Bytes shorter(10, 2);
    EXPECT_EQ(writer.Write(shorter), shorter.size());
    writer.Close();
    ASSERT_TRUE(reader.OpenForReading(path, FileShare::Shared));
    // Twice the size of the new content, so bytes left over from the old file would make the read
    // return more than 10.
    Bytes back(20);
    EXPECT_EQ(reader.Read(back), shorter.size());
}

TEST(BinaryFileSharing, RewriteMakesAMissingFileAndRefusesAFolder) {
    testing::TempDir dir;
    BinaryFile file;
    EXPECT_EQ(file.OpenForRewriting((dir.Path() / "new.bin").string()), RewriteOpen::Opened);
    BinaryFile folder;
    EXPECT_EQ(folder.OpenForRewriting(dir.Path().string()), RewriteOpen::Failed);
}

}  // namespace
}  // namespace vantel::platform
