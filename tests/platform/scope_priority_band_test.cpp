#include "platform/scope_priority_band.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

const std::string userTree = "/user.slice/user-1000.slice/user@1000.service/app.slice/";

// A cgroup2 tree in a scratch folder: a client scope with the files the kernel gives it and
// its groups (their cgroup.procs files collect what was moved in), the processes the scope
// holds listed in its own cgroup.procs.
class ScopeBandTest : public ::testing::Test {
 protected:
  fs::path scope(const std::string& unit, const std::string& weight = "100\n",
                 const std::string& procs = "") {
    const fs::path folder = root.path() / fs::path(userTree + unit).relative_path();
    testing::writeFile(folder / "cgroup.procs", procs);
    testing::writeFile(folder / "cgroup.subtree_control", "");
    testing::writeFile(folder / "client/cgroup.procs", "");
    testing::writeFile(folder / "client/cpu.weight", weight);
    testing::writeFile(folder / "games/cgroup.procs", "");
    return folder;
  }
  std::string weight(const fs::path& folder) {
    return testing::readFile(folder / "client/cpu.weight");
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

TEST_F(ScopeBandTest, KeepsTheClientAndItsGamesInSiblingGroupsAndLowersOnlyTheClients) {
  // Steam and its helper run in the scope; the game it started is still among them.
  const fs::path steam = scope("ombrel-store-steam-2b.scope", "100\n", "500\n501\n700\n");
  const std::string unit = userTree + "ombrel-store-steam-2b.scope";
  cgroups[500] = unit;
  cgroups[501] = unit;
  cgroups[700] = unit;

  EXPECT_EQ(band.keepApart(700), 0);
  EXPECT_EQ(testing::readFile(steam / "games/cgroup.procs"), "700\n");
  cgroups[700] = unit + "/games";
  // Already apart: nothing moves again.
  EXPECT_EQ(band.keepApart(700), 0);
  EXPECT_EQ(testing::readFile(steam / "games/cgroup.procs"), "700\n");

  ASSERT_EQ(band.setBackground(500, true), 0);
  // The kernel drops a moved process from the scope's list; this fake keeps 700 listed, so
  // the split's move is seen in the client group's file.
  EXPECT_NE(testing::readFile(steam / "client/cgroup.procs").find("500\n501\n"), std::string::npos);
  EXPECT_EQ(testing::readFile(steam / "cgroup.subtree_control"), "+cpu");
  EXPECT_EQ(weight(steam), "1");

  // A game process is never lowered, even when the worker asks.
  EXPECT_EQ(band.setBackground(700, true), EPERM);
  // A process outside any client scope has nothing to keep apart from.
  cgroups[900] = userTree + "app-gnome-firefox-9.scope";
  EXPECT_EQ(band.keepApart(900), 0);

  cgroups[500] = unit + "/client";
  EXPECT_EQ(band.setBackground(500, false), 0);
  EXPECT_EQ(weight(steam), "100");
}

TEST_F(ScopeBandTest, TouchesOnlyScopesTheAppMadeForAStoreClient) {
  struct Case {
    const char* name;
    std::optional<std::string> cgroup;
  };
  scope("app-gnome-firefox-9.scope");
  scope("ombrel-store-epic-2.service");
  testing::writeFile(root.path() / "system.slice/ombrel-store-steam-3.scope/client/cpu.weight",
                     "100");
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
  EXPECT_EQ(testing::readFile(root.path() / fs::path(userTree).relative_path() /
                              "app-gnome-firefox-9.scope/client/cgroup.procs"),
            "") << "nothing of another app's scope is moved";
  EXPECT_EQ(band.setBackground(1, true), EPERM);
  EXPECT_EQ(band.setBackground(0, true), EPERM);
}

TEST_F(ScopeBandTest, AScopeWithoutAWeightIsNotLoweredAndAGoneScopeRestoresQuietly) {
  cgroups[800] = userTree + "ombrel-store-gog-5.scope";
  const fs::path gog = root.path() / fs::path(userTree + "ombrel-store-gog-5.scope").relative_path();
  testing::writeFile(gog / "cgroup.procs", "800\n");
  testing::writeFile(gog / "cgroup.subtree_control", "");
  testing::writeFile(gog / "client/cgroup.procs", "");
  // No cpu controller was handed down: the client group has no weight to lower.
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
  // Delegated, so the app may make the client's and the games' groups inside it.
  EXPECT_NE(std::find(command.begin(), command.end(), "--property=Delegate=yes"), command.end());
  EXPECT_TRUE(command[5].starts_with("--unit=ombrel-store-steam-")) << command[5];
  EXPECT_EQ(std::vector<std::string>(command.end() - 4, command.end()),
            (std::vector<std::string>{"--", "/runtimes/e/bin/wine", "steam.exe", "-silent"}));
  EXPECT_NE(UserScope::wrap("steam", "w", {})[5], command[5]) << "each scope has its own name";
}

TEST(UserScope, WithoutAUserManagerTheBandOnlyLogs) {
  testing::TempDataRoot root;
  // No session bus here: no user manager answers.
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  EXPECT_FALSE(UserScope::available());
  const auto band = storeClientBand(false);
  EXPECT_EQ(band->method(), "none");
  EXPECT_EQ(band->setBackground(12345, true), 0);
  EXPECT_EQ(storeClientBand(true)->method(), "scope-cpu-weight");
}

// A writable cgroup2 mount of this machine, where a test may make a delegated tree of its own.
std::optional<fs::path> writableCgroup2() {
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    fields >> device >> point >> type;
    if (type != "cgroup2") continue;
    const fs::path probe = fs::path(point) / ("ombrel-probe-" + std::to_string(::getpid()));
    if (::mkdir(probe.c_str(), 0755) != 0) continue;
    ::rmdir(probe.c_str());
    return fs::path(point);
  }
  return std::nullopt;
}

std::string cgroupOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cgroup");
  std::string line;
  while (std::getline(file, line))
    if (line.starts_with("0::")) return line.substr(3);
  return {};
}

TEST(ScopeBandLive, MovesTheGameOutOfTheClientsScopeInARealCgroupTree) {
  const std::optional<fs::path> mount = writableCgroup2();
  if (!mount) GTEST_SKIP() << "no writable cgroup2 mount on this machine to build a scope tree in";
  // A user manager's tree in miniature, with a client scope holding a client and its game.
  const std::string top = "ombrel-test-" + std::to_string(::getpid());
  const std::string unit = "/" + top + "/user@0.service/app.slice/ombrel-store-steam-t1.scope";
  const fs::path scope = *mount / fs::path(unit).relative_path();
  fs::create_directories(scope);
  Process client = Process::start(
      {.executable = "/bin/sleep", .arguments = {"30"}, .lifetime = ChildLifetime::endsWithApp});
  Process game = Process::start(
      {.executable = "/bin/sleep", .arguments = {"30"}, .lifetime = ChildLifetime::endsWithApp});
  const std::string home = cgroupOf(client.pid());
  for (pid_t pid : {client.pid(), game.pid()})
    testing::writeFile(scope / "cgroup.procs", std::to_string(pid) + "\n");
  struct CleanUp {
    fs::path mount, top;
    std::string home;
    std::vector<Process*> processes;
    ~CleanUp() {
      for (Process* process : processes) {
        testing::writeFile(mount / fs::path(home).relative_path() / "cgroup.procs",
                           std::to_string(process->pid()) + "\n");
        process->kill();
        process->wait();
      }
      // Deepest first: a cgroup goes only once it has no children.
      std::vector<fs::path> folders;
      for (auto it = fs::recursive_directory_iterator(mount / top);
           it != fs::recursive_directory_iterator(); ++it)
        if (it->is_directory()) folders.push_back(it->path());
      std::sort(folders.rbegin(), folders.rend());
      for (const fs::path& folder : folders) ::rmdir(folder.c_str());
      ::rmdir((mount / top).c_str());
    }
  } cleanUp{*mount, top, home, {&client, &game}};
  ASSERT_EQ(cgroupOf(client.pid()), unit);

  ScopePriorityBand band(*mount, [](pid_t pid) -> std::optional<std::string> {
    const std::string path = cgroupOf(pid);
    if (path.empty()) return std::nullopt;
    return path;
  });
  EXPECT_EQ(band.keepApart(game.pid()), 0);
  EXPECT_EQ(cgroupOf(game.pid()), unit + "/games");

  const int lowered = band.setBackground(client.pid(), true);
  EXPECT_EQ(cgroupOf(client.pid()), unit + "/client") << "the client left the scope itself";
  EXPECT_EQ(cgroupOf(game.pid()), unit + "/games");
  const std::string controllers = testing::readFile(scope / "cgroup.controllers");
  if (controllers.find("cpu") == std::string::npos) {
    std::cout << "[  NOTE    ] the cgroup2 mount hands no cpu controller down here (a hybrid "
                 "hierarchy), so the client group's weight is not checked\n";
    EXPECT_NE(lowered, 0);
    return;
  }
  ASSERT_EQ(lowered, 0);
  EXPECT_EQ(testing::readFile(scope / "client/cpu.weight"), "1\n");
  EXPECT_EQ(testing::readFile(scope / "games/cpu.weight"), "100\n");
  EXPECT_EQ(band.setBackground(client.pid(), false), 0);
  EXPECT_EQ(testing::readFile(scope / "client/cpu.weight"), "100\n");
}

}  // namespace
}  // namespace ombrel
