/*
 * Runs BackupExclusion against a temporary data root and a fake marker that keeps its flags in
 * memory. The fixture makes five folders, and the tests compare the returned paths, the marker's
 * call count and the log with what a first and a second pass should leave. The log file lies in
 * the same temporary root, so its text can be read back after a refused flag.
 */
#include "base/backup_exclusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/paths.h"
#include "platform/system_log.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDataRoot;

// Remembers which folders were marked; folders named in `failing` refuse the flag.
class FakeMarker : public BackupExclusionMarking {
 public:
  // Matched against a folder's last path component, so "downloads" refuses root/downloads.
  std::set<std::string> failing;
  std::set<fs::path> excluded;
  int setCalls = 0;

  bool isExcluded(const fs::path& folder) override {
    std::scoped_lock lock(mutex);
    return excluded.count(folder) > 0;
  }
  void setExcluded(const fs::path& folder, bool flag) override {
    std::scoped_lock lock(mutex);
    // Counted before the refusal is decided, so attempts that throw are included.
    ++setCalls;
    if (failing.count(folder.filename().string()) > 0) {
      throw fs::filesystem_error("Could not set the flag", folder,
                                 std::make_error_code(std::errc::read_only_file_system));
    }
    if (flag) excluded.insert(folder);
  }

 private:
  std::mutex mutex;
};

class BackupExclusionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"runtimes", "downloads", "logs", "bottles", "games"}) {
      fs::create_directory(root / name);
    }
  }

  // Declared first and therefore destroyed last: the recording log is still in place while the
  // exclusion, marker and root are torn down.
  Shared<SystemLog>::Override systemLog =
      SystemLog::sharedHolder().override(std::make_shared<RecordingSystemLog>());
  TempDataRoot root;
  std::shared_ptr<FakeMarker> marker = std::make_shared<FakeMarker>();
  BackupExclusion exclusion{marker};
};

// The link and the plain file are left out, and bottles is a real folder that still has no place
// in the list.
TEST_F(BackupExclusionTest, TargetsAreRealCandidateFoldersInOrder) {
  fs::create_directory(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", root / "tmp");
  testing::writeFile(root / "art", "a plain file");
  EXPECT_EQ(exclusion.targets(root.path()),
            (std::vector<fs::path>{root / "runtimes", root / "downloads", root / "logs",
                                   root / "games"}));
}

TEST_F(BackupExclusionTest, EachFolderIsMarkedOncePerProcess) {
  marker->excluded.insert(root / "logs");
  EXPECT_EQ(exclusion.excludeFolders(root.path()),
            (std::vector<fs::path>{root / "runtimes", root / "downloads", root / "games"}));
  EXPECT_TRUE(exclusion.excludeFolders(root.path()).empty());
  // logs was flagged beforehand, so the first pass sets three of the four targets and the second
  // sets none.
  EXPECT_EQ(marker->setCalls, 3);
  EXPECT_EQ(marker->excluded.count(root / "bottles"), 0u);
}

TEST_F(BackupExclusionTest, AFailureIsLoggedOnceAndNotRetried) {
  marker->failing = {"downloads"};
  EXPECT_EQ(exclusion.excludeFolders(root.path()),
            (std::vector<fs::path>{root / "runtimes", root / "logs", root / "games"}));
  EXPECT_TRUE(exclusion.excludeFolders(root.path()).empty());
  // Four targets are tried once each, the refused one included; a retry in the second pass would
  // make it five.
  EXPECT_EQ(marker->setCalls, 4);

  std::string log = testing::readFile(root / "logs" / "ombrel.jsonl");
  ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(
      log.find(R"("lvl":"error","cat":"storage","event":"backup-exclusion.failed","error":")"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("Read-only file system"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("item":"downloads"})"), std::string::npos) << log;
}

}  // namespace
}  // namespace ombrel
