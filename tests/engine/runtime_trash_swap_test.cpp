// An engine pruned goes to the Trash from the runtimes folder held through its row: a link or
// a mount put in the runtimes folder's place after the prune looked at the engine never sends
// the player's folder of the same name to the Trash.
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

class RuntimeTrashSwapTest : public ::testing::TestWithParam<bool> {
 protected:
  testing::TempDataRoot root;
  testing::TempDir players;
  testing::TempDir held;
  std::shared_ptr<FakeTrash> trash = std::make_shared<FakeTrash>(held / "Trash");
  Shared<Trash>::Override useTrash = Trash::sharedHolder().override(trash);
};

TEST_P(RuntimeTrashSwapTest, ThePlayersFolderNeverReachesTheTrash) {
  const bool mount = GetParam();
  const fs::path runtimes = Paths::runtimes();
  testing::makeEngine(runtimes, "1.0");
  testing::makeEngine(runtimes, "2.0");
  testing::writeFile(players / "1.0/mine.sav", "the player's");
  const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
    bool swapped = false;
    RuntimeFolder folder(
        runtimes, RuntimeFolder::defaultMove,
        [&](const fs::path& item) {
          if (!swapped) {
            swapped = true;
            if (!mount) {
              fs::rename(runtimes, root.path() / "moved-away");
              fs::create_directory_symlink(players.path(), runtimes);
            } else if (::mount(players.path().c_str(), runtimes.c_str(), nullptr, MS_BIND,
                               nullptr) != 0) {
              throw std::runtime_error("no mount");
            }
          }
          RuntimeFolder::moveToTrash(item);
        },
        [](const fs::path&) { return false; });
    folder.prune({"2.0"});
    if (!swapped) return "the Trash was never asked";
    if (testing::readFile(players / "1.0/mine.sav") != "the player's")
      return "the player's folder moved";
    if (!trash->trashed().empty()) return "something went to the Trash";
    return "";
  });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(Seams, RuntimeTrashSwapTest, ::testing::Values(false, true),
                         [](const auto& each) {
                           return std::string(each.param ? "MountAtRuntimes" : "LinkAtRuntimes");
                         });

}  // namespace
}  // namespace ombrel
