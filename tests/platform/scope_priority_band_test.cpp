#include "platform/scope_priority_band.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

const std::string userTree = "/user.slice/user-1000.slice/user@1000.service/app.slice/";

// A cgroup2 tree in a scratch folder with the scopes' cpu.weight files.
class ScopeBandTest : public ::testing::Test {
 protected:
  fs::path scope(const std::string& unit, const std::string& weight = "100\n") {
    const fs::path folder = root.path() / fs::path(userTree + unit).relative_path();
    testing::writeFile(folder / "cpu.weight", weight);
    return folder;
  }
  std::string weight(const fs::path& folder) {
    return testing::readFile(folder / "cpu.weight");
  }

  testing::TempDir root;
  std::map<pid_t, std::string> cgroups;
  ScopePriorityBand band{root.path(), [this](pid_t pid) -> std::optional<std::string> {
                           auto found = cgroups.find(pid);
                           if (found == cgroups.end()) return std::nullopt;
                           return found->second;
                         }};
};

TEST_F(ScopeBandTest, LowersTheClientsScopeAndPutsItsWeightBackWithItsLastProcess) {
  const fs::path steam = scope("ombrel-store-steam-1a.scope", "250\n");
  cgroups[500] = userTree + "ombrel-store-steam-1a.scope";
  cgroups[501] = userTree + "ombrel-store-steam-1a.scope";

  EXPECT_EQ(band.setBackground(500, true), 0);
  EXPECT_EQ(weight(steam), "1");
  EXPECT_EQ(band.setBackground(501, true), 0);
  EXPECT_EQ(band.setBackground(500, true), 0);  // again: nothing new
  EXPECT_EQ(band.setBackground(500, false), 0);
  EXPECT_EQ(weight(steam), "1") << "another lowered process is still in the scope";
  EXPECT_EQ(band.setBackground(501, false), 0);
  EXPECT_EQ(weight(steam), "250");
  // A second round starts from the weight found then.
  EXPECT_EQ(band.setBackground(500, true), 0);
  EXPECT_EQ(band.setBackground(500, false), 0);
  EXPECT_EQ(weight(steam), "250");
}

TEST_F(ScopeBandTest, TouchesOnlyScopesTheAppMadeForAStoreClient) {
  struct Case {
    const char* name;
    std::optional<std::string> cgroup;
  };
  scope("app-gnome-firefox-9.scope");
  scope("ombrel-store-epic-2.service");
  testing::writeFile(root.path() / "system.slice/ombrel-store-steam-3.scope/cpu.weight", "100");
  for (const Case& c : std::vector<Case>{
           {"another app's scope", userTree + "app-gnome-firefox-9.scope"},
           {"not a scope", userTree + "ombrel-store-epic-2.service"},
           {"outside a user manager", std::string("/system.slice/ombrel-store-steam-3.scope")},
           {"climbing out", userTree + "../../ombrel-store-steam-4.scope"},
           {"unknown process", std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    if (c.cgroup) cgroups[700] = *c.cgroup;
    else cgroups.erase(700);
    EXPECT_EQ(band.setBackground(700, true), EPERM);
  }
  EXPECT_EQ(weight(root.path() / "system.slice/ombrel-store-steam-3.scope"), "100");
  EXPECT_EQ(band.setBackground(1, true), EPERM);
  EXPECT_EQ(band.setBackground(0, true), EPERM);
}

TEST_F(ScopeBandTest, AScopeWithoutAWeightIsNotLoweredAndAGoneScopeRestoresQuietly) {
  cgroups[800] = userTree + "ombrel-store-gog-5.scope";
  fs::create_directories(root.path() / fs::path(userTree + "ombrel-store-gog-5.scope").relative_path());
  EXPECT_EQ(band.setBackground(800, true), EPERM);
  EXPECT_EQ(band.setBackground(800, false), 0);

  const fs::path steam = scope("ombrel-store-steam-6.scope");
  cgroups[801] = userTree + "ombrel-store-steam-6.scope";
  ASSERT_EQ(band.setBackground(801, true), 0);
  fs::remove_all(steam);
  EXPECT_EQ(band.setBackground(801, false), 0);
}

TEST(UserScope, WrapsTheClientInANamedUserScope) {
  const auto command = UserScope::wrap("steam", "/runtimes/e/bin/wine", {"steam.exe", "-silent"});
  ASSERT_GE(command.size(), 9u);
  EXPECT_EQ(command[0], "--user");
  EXPECT_EQ(command[1], "--scope");
  EXPECT_TRUE(command[4].starts_with("--unit=ombrel-store-steam-")) << command[4];
  EXPECT_EQ(std::vector<std::string>(command.end() - 4, command.end()),
            (std::vector<std::string>{"--", "/runtimes/e/bin/wine", "steam.exe", "-silent"}));
  EXPECT_NE(UserScope::wrap("steam", "w", {})[4], command[4]) << "each scope has its own name";
}

TEST(UserScope, WithoutAScopeOfTheClientsOwnTheBandOnlyLogs) {
  testing::TempDir runtime;
  testing::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  EXPECT_FALSE(UserScope::available());
  const auto band = storeClientBand();
  EXPECT_EQ(band->method(), "none");
  EXPECT_EQ(band->setBackground(12345, true), 0);
}

}  // namespace
}  // namespace ombrel
