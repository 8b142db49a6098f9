#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/keychain.h"
#include "platform/own_folder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The store's folder swapped for a link to a folder of the same user while a call is under way
// (here: while it reports a refused item, between its check of the folder and its write).
class FileKeychainFolder : public ::testing::Test {
 protected:
  FileKeychainFolder() {
    fs::create_directory(elsewhere());
    ::chmod(elsewhere().c_str(), 0700);
  }

  fs::path folder() const { return dir_ / "keychain"; }
  fs::path moved() const { return dir_ / "moved"; }
  fs::path elsewhere() const { return dir_ / "elsewhere"; }

  void swap() {
    if (swapped_) return;
    swapped_ = true;
    fs::rename(folder(), moved());
    fs::create_directory_symlink(elsewhere(), folder());
  }

  // The folder opened as the app opens one of its own: a link in its place refused.
  FileKeychain::FolderOpener opener() const {
    return [this](std::error_code& error) {
      return OwnFile::openFolderBelow(dir_.path(), "keychain", OwnFile::Create::yes, error,
                                      OwnFile::Mounts::refuse);
    };
  }

  FileKeychain swappingStore() {
    return FileKeychain(folder(), opener(), [this](const fs::path&, const std::string& why) {
      refusals_.push_back(why);
      swap();
    });
  }

  testing::TempDir dir_;
  const KeychainItemName item_{"app.test.device", "v2"};
  std::vector<std::string> refusals_;
  bool swapped_ = false;
};

TEST_F(FileKeychainFolder, AWriteStaysInTheFolderThatWasChecked) {
  FileKeychain store = swappingStore();
  ASSERT_EQ(store.copyMatching(item_).status, KeychainStatus::itemNotFound);
  const fs::path file = *store.fileOf(item_);
  // A link in the item's place is refused, and the swap happens while that is told.
  writeFile(dir_ / "outside.json", "{}");
  fs::create_symlink(dir_ / "outside.json", file);

  EXPECT_EQ(store.add(item_, bytes("secret")), 0);
  ASSERT_TRUE(swapped_);
  EXPECT_EQ(refusals_, std::vector<std::string>{"The file is a link."});
  EXPECT_TRUE(fs::is_empty(elsewhere())) << "the swapped-in folder was written into";
  EXPECT_EQ(readFile(moved() / file.filename()), "secret");
  EXPECT_EQ(readFile(dir_ / "outside.json"), "{}");
  // Afterwards the path is a link, and the store says it is unavailable rather than adopt it.
  EXPECT_EQ(store.copyMatching(item_).status, KeychainStatus::notAvailable);
}

TEST_F(FileKeychainFolder, AHardLinkedItemIsRefusedAndReplacedWithoutTouchingItsTwin) {
  FileKeychain store(folder(), opener(),
                     [this](const fs::path&, const std::string& why) { refusals_.push_back(why); });
  ASSERT_EQ(store.add(item_, bytes("ours")), 0);
  const fs::path file = *store.fileOf(item_);
  fs::remove(file);
  writeFile(dir_ / "twin.json", "planted");
  ::chmod((dir_ / "twin.json").c_str(), 0600);
  fs::create_hard_link(dir_ / "twin.json", file);

  EXPECT_EQ(store.copyMatching(item_).status, KeychainStatus::itemNotFound);
  EXPECT_EQ(refusals_, std::vector<std::string>{"The file has another name as well."});
  EXPECT_EQ(store.update(item_, bytes("new")), KeychainStatus::itemNotFound);
  EXPECT_EQ(store.add(item_, bytes("new")), 0);
  EXPECT_EQ(store.copyMatching(item_).data, bytes("new"));
  EXPECT_EQ(readFile(dir_ / "twin.json"), "planted");
}

}  // namespace
}  // namespace ombrel
