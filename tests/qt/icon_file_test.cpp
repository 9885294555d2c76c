// The native window's icon file is the Qt window's drawing: regenerate it with
// `vantel-gui --write-icon app/win32/vantel.ico` when the drawing changes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "app/qt/icon_file.h"

namespace vantel::qt {
namespace {

TEST(WindowIconFile, IsTheCheckedInIconOfTheNativeWindow) {
    std::ifstream in(VANTEL_SOURCE_DIR "/app/win32/vantel.ico", std::ios::binary);
    const std::vector<uint8_t> checkedIn{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    const std::vector<uint8_t> drawn = WindowIconFile();
    // Six images: 16, 32 and 48 pixels, each in 16 and 256 colours.
    ASSERT_GE(drawn.size(), 6u);
    EXPECT_EQ(drawn[4], 6);
    EXPECT_TRUE(checkedIn == drawn);
}

}  // namespace
}  // namespace vantel::qt
