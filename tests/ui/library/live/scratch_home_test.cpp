// The display tests' own main keeps the user's folders in the run's scratch folder too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ombrel {
namespace {

TEST(DisplayProgramFolders, UserFoldersLieInTheScratchFolder) {
  EXPECT_THAT(testing::scratchHomeFaults(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace ombrel
