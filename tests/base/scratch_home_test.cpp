// The test programs' own user folders: every test runs with them in the run's scratch folder,
// so none writes the machine user's home or data root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/paths.h"
#include "platform/user_folders.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchHome;

bool within(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_normal().lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

TEST(TestProgramFolders, UserFoldersAndTheDefaultDataRootLieInTheScratchFolder) {
  EXPECT_THAT(testing::scratchHomeFaults(), ::testing::IsEmpty());
  const fs::path scratch = ScratchHome::enter().path();
  ASSERT_FALSE(scratch.empty());
  EXPECT_EQ(std::getenv(ScratchHome::variable), scratch.string());

  // Not the account's own home, which a program that ignores HOME would still find.
  if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir) {
    EXPECT_FALSE(within(account->pw_dir, scratch)) << account->pw_dir;
    EXPECT_NE(fs::path(std::getenv("HOME")), fs::path(account->pw_dir));
  }

  XdgUserFolders folders;
  EXPECT_TRUE(within(folders.home(), scratch)) << folders.home();
  EXPECT_TRUE(within(folders.dataHome(), scratch)) << folders.dataHome();
  ScopedEnv noRoot("OMBREL_DATA_ROOT", std::nullopt);
  EXPECT_TRUE(within(Paths::resolveDataRoot(), scratch)) << Paths::resolveDataRoot();
}

TEST(TestProgramFolders, AProgramStartedByATestKeepsTheSameFolder) {
  // The threadsafe style starts this program again, through its main, as a child program
  // would be started; the child ends normally, so its statics go as they would.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path scratch = ScratchHome::enter().path();
  ASSERT_TRUE(fs::is_directory(scratch));
  EXPECT_EXIT(
      {
        const ScratchHome& again = ScratchHome::enter();
        std::exit(again.path() == scratch && testing::scratchHomeFaults().empty() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::is_directory(scratch));
}

}  // namespace
}  // namespace ombrel
