// An engine pruned goes to the Trash from the runtimes folder held through its row, and only
// as the entry the prune listed: a link or a mount put in the runtimes folder's place, or the
// player's folder moved in at the engine's own name, after the prune looked at the engine never
// sends the player's folder of the same name to the Trash.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/paths.h"
#include "engine/runtime_folder.h"
#include "platform/trash.h"
#include "runtimes_fixture.h"
#include "support/data_root.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

enum class RuntimeSwap { link, mount, entry };

class RuntimeTrashSwapTest : public ::testing::TestWithParam<RuntimeSwap> {
 protected:
  testing::TempDataRoot root;
  testing::TempDir players;
  testing::TempDir held;
  std::shared_ptr<FakeTrash> trash = std::make_shared<FakeTrash>(held / "Trash");
  Shared<Trash>::Override useTrash = Trash::sharedHolder().override(trash);
};

TEST_P(RuntimeTrashSwapTest, ThePlayersFolderNeverReachesTheTrash) {
  const RuntimeSwap swap = GetParam();
  const fs::path runtimes = Paths::runtimes();
  testing::makeEngine(runtimes, "1.0");
  testing::makeEngine(runtimes, "2.0");
  testing::writeFile(players / "1.0/mine.sav", "the player's");
  const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
    bool swapped = false;
    RuntimeFolder folder(
        runtimes, RuntimeFolder::defaultMove,
        [&](const fs::path& item, const EntryIdentity& listed) {
          if (!swapped) {
            swapped = true;
            if (swap == RuntimeSwap::entry) {
              fs::rename(runtimes / "1.0", root.path() / "moved-away");
              fs::rename(players / "1.0", runtimes / "1.0");
            } else if (swap == RuntimeSwap::link) {
              fs::rename(runtimes, root.path() / "moved-away");
              fs::create_directory_symlink(players.path(), runtimes);
            } else if (::mount(players.path().c_str(), runtimes.c_str(), nullptr, MS_BIND,
                               nullptr) != 0) {
              throw std::runtime_error("no mount");
            }
          }
          RuntimeFolder::moveToTrash(item, listed);
        },
        [](const fs::path&) { return false; });
    folder.prune({"2.0"});
    if (!swapped) return "the Trash was never asked";
    const fs::path mine = swap == RuntimeSwap::entry ? runtimes / "1.0" : players / "1.0";
    if (testing::readFile(mine / "mine.sav") != "the player's")
      return "the player's folder moved";
    if (!trash->trashed().empty()) return "something went to the Trash";
    return "";
  });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(Seams, RuntimeTrashSwapTest,
                         ::testing::Values(RuntimeSwap::link, RuntimeSwap::mount,
                                           RuntimeSwap::entry),
                         [](const auto& each) {
                           return std::string(each.param == RuntimeSwap::link    ? "LinkAtRuntimes"
                                              : each.param == RuntimeSwap::mount ? "MountAtRuntimes"
                                                                : "TheEngineItself");
                         });

}  // namespace
}  // namespace ombrel
