/*
 * Checks how the data and videos folders are worked out from environment variables and a
 * user-dirs.dirs file. The fixture points HOME at a temporary directory and asks one
 * XdgUserFolders object again after each change, so an answer kept from an earlier call would
 * fail. The last test swaps the shared instance for fixed paths and checks that the swap ends with
 * its scope.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

class XdgUserFoldersTest : public ::testing::Test {
 protected:
  // Declared first because members are built in order and homeEnv takes its value from this path.
  TempDir home;
  ScopedEnv homeEnv{"HOME", home.path().string()};
  ScopedEnv dataEnv{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv configEnv{"XDG_CONFIG_HOME", std::nullopt};
  XdgUserFolders folders;
};

TEST_F(XdgUserFoldersTest, DataHomeIsTheAbsoluteVariableOrTheDefault) {
  struct Case {
    std::optional<std::string> value;
    fs::path expected;
  };
  for (const Case& c :
       {Case{std::nullopt, home / ".local/share"}, Case{"", home / ".local/share"},
        Case{"relative/share", home / ".local/share"}, Case{"/data/share", "/data/share"}}) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    ScopedEnv env("XDG_DATA_HOME", c.value);
    EXPECT_EQ(folders.dataHome(), c.expected);
  }
  EXPECT_EQ(folders.home(), home.path());
}

TEST_F(XdgUserFoldersTest, VideosComeFromUserDirsOrDefault) {
  EXPECT_EQ(folders.videos(), home / "Videos");

  struct Case {
    const char* file;
    fs::path expected;
  };
  // Each row overwrites the same file. $HOMEX must not be read as $HOME followed by X, a relative
  // path falls back to Videos, and of two assignments the later one wins, giving /b.
  for (const Case& c : {
           Case{"XDG_VIDEOS_DIR=\"$HOME/Movies\"\n", home / "Movies"},
           Case{"# comment\nXDG_MUSIC_DIR=\"$HOME/M\"\nXDG_VIDEOS_DIR=\"/media/v\"\n", "/media/v"},
           Case{"XDG_VIDEOS_DIR=\"$HOME/My\\\"Clips\"\n", home / "My\"Clips"},
           Case{"XDG_VIDEOS_DIR=\"$HOME\"\n", home.path()},
           Case{"XDG_VIDEOS_DIR=\"relative\"\n", home / "Videos"},
           Case{"XDG_VIDEOS_DIR=\"$HOMEX/a\"\n", home / "Videos"},
           Case{"XDG_VIDEOS_DIR=\"/a\"\nXDG_VIDEOS_DIR=\"/b\"\n", "/b"},
       }) {
    SCOPED_TRACE(c.file);
    testing::writeFile(home / ".config/user-dirs.dirs", c.file);
    EXPECT_EQ(folders.videos(), c.expected);
  }

  TempDir config;
  // The file under HOME still says /b from the last row, so Elsewhere can only come from the
  // XDG_CONFIG_HOME directory.
  testing::writeFile(config / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Elsewhere\"\n");
  ScopedEnv env("XDG_CONFIG_HOME", config.path().string());
  EXPECT_EQ(folders.videos(), home / "Elsewhere");
}

TEST(UserFoldersShared, CanBeOverriddenAndRestored) {
  {
    auto fixed = std::make_shared<FixedUserFolders>("/h", "/h/d", "/h/v");
    auto scope = UserFolders::sharedHolder().override(fixed);
    EXPECT_EQ(UserFolders::shared()->dataHome(), fs::path("/h/d"));
  }
  EXPECT_NE(dynamic_cast<const XdgUserFolders*>(UserFolders::shared().get()), nullptr);
}

}  // namespace
}  // namespace ombrel
