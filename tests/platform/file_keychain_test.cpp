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

// The store's folder swapped for a link to a folder of the same user while a call is under way:
// right after the store has opened and checked it, before it writes.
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

  // The folder opened as the app opens one of its own (a link in its place refused), and
  // swapped once it is open when swapAfterOpen_ is set.
  FileKeychain::FolderOpener opener() {
    return [this](std::error_code& error) {
      std::optional<FileHandle> opened = OwnFile::openFolderBelow(
          dir_.path(), "keychain", OwnFile::Create::yes, error, OwnFile::Mounts::refuse);
      if (opened && swapAfterOpen_) swap();
      return opened;
    };
  }

  testing::TempDir dir_;
  const KeychainItemName item_{"app.test.device", "v2"};
  bool swapAfterOpen_ = false;
  bool swapped_ = false;
};

TEST_F(FileKeychainFolder, AWriteStaysInTheFolderThatWasChecked) {
  FileKeychain store(folder(), opener());
  ASSERT_EQ(store.copyMatching(item_).status, KeychainStatus::itemNotFound);
  const fs::path file = *store.fileOf(item_);

  swapAfterOpen_ = true;
  EXPECT_EQ(store.add(item_, bytes("secret")), 0);
  ASSERT_TRUE(swapped_);
  EXPECT_TRUE(fs::is_empty(elsewhere())) << "the swapped-in folder was written into";
  EXPECT_EQ(readFile(moved() / file.filename()), "secret");
  // Afterwards the path is a link, and the store says it is unavailable rather than adopt it.
  swapAfterOpen_ = false;
  EXPECT_EQ(store.copyMatching(item_).status, KeychainStatus::notAvailable);
  EXPECT_EQ(store.add(item_, bytes("other")), KeychainStatus::notAvailable);
  EXPECT_TRUE(fs::is_empty(elsewhere()));
}

}  // namespace
}  // namespace ombrel
