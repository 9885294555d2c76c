/*
 * Pins the exact text made from a model and its version pieces, down to the indent of the date.
 */
#include "cli/version_group.h"

#include <gtest/gtest.h>

namespace vantel::cli {
namespace {

TEST(VersionGroup, ReadsLikeTheWindowGroup) {
    EXPECT_EQ(VersionGroupText({"K4", "005.", "042.", "002", ",2014/03/12"}),
              "Model: K4\n"
              "Version(ui.dsp.gps,db): 005.042.002\n"
              "                        ,2014/03/12\n");
}

}  // namespace
}  // namespace vantel::cli
