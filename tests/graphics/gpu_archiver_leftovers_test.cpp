/*
 * Exercises the sweep of leftover gpuarchiver folders on a temporary data root. The tests that
 * need files make their own folder, and the calls take the current time as an argument, so the age
 * rule is checked without sleeping. A new folder that can't go yet is noted in a JSON record; a
 * later removeStale takes the noted folders that are free and deletes the record once no name is
 * left in it. The last test covers the parser for mapped-file lines by itself.
 */
#include "graphics/gpu_archiver_leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/data_root.h"
#include "support/file_holder.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
namespace Leftovers = MetalArchiverLeftovers;
using Clock = Leftovers::Clock;

// The root has to stay declared first, because folder and record are built from it. Only the
// folder is created here; a record exists once a test or the code under test writes one.
struct Archiver {
  testing::TempDataRoot root;
  fs::path folder = root / "caches" / "com.apple.gpuarchiver";
  fs::path record = root / "gpuarchiver-leftovers.json";
  Archiver() { fs::create_directories(folder); }
  // The data file lies one level further down, so removing the folder has to be recursive.
  fs::path make(const std::string& name) {
    testing::writeFile(folder / name / "PersistentState" / "data", "x");
    return folder / name;
  }
};

// Far enough ahead that nothing made now counts as changed in the last 30 seconds.
Clock::time_point later() { return Clock::now() + std::chrono::seconds(40); }

TEST(GPUArchiverLeftovers, FolderNames) {
  // The accepted names sit at both ends of the length range, 1 and 32 hexadecimal digits.
  for (const char* name : {"gpuarchiver-0", "gpuarchiver-0123456789abcdef0123456789abcdef"}) {
    EXPECT_TRUE(Leftovers::isArchiverFolderName(name)) << name;
  }
  // Refused in turn: no digit at all, uppercase digits, 33 digits, a letter past f and another
  // prefix.
  for (const char* name :
       {"gpuarchiver-", "gpuarchiver-ABC", "gpuarchiver-0123456789abcdef0123456789abcdef0",
        "gpuarchiver-g", "other-1"}) {
    EXPECT_FALSE(Leftovers::isArchiverFolderName(name)) << name;
  }
}

TEST(GPUArchiverLeftovers, RecordDropsNamesThatAreNoArchiverFolders) {
  Archiver archiver;
  archiver.make("gpuarchiver-ABC");
  testing::writeFile(
      archiver.record,
      R"({"folders": ["gpuarchiver-ABC", "gpuarchiver-0123456789abcdef0123456789abcdef0", "gpuarchiver-1"]})");
  // Names are filtered as the record is read, so the ABC folder survives the sweep below although
  // the file lists it and it is old enough to go.
  EXPECT_EQ(Leftovers::readRecord(archiver.record), std::set<std::string>{"gpuarchiver-1"});
  EXPECT_TRUE(Leftovers::removeStale(archiver.folder, archiver.record, later()).empty());
  EXPECT_TRUE(fs::exists(archiver.folder / "gpuarchiver-ABC"));
  EXPECT_FALSE(fs::exists(archiver.record)) << "the missing noted folder leaves the record";
  EXPECT_TRUE(testing::loggedEvents("shaders", "gpuarchiver.removed").empty());
}

TEST(GPUArchiverLeftovers, ALinkedRootListsAndRemovesNothing) {
  Archiver archiver;
  archiver.make("gpuarchiver-1");
  const fs::path link = archiver.root / "linked";
  // The link leads to a folder that does hold gpuarchiver-1, so the empty answers below come from
  // refusing the link, not from finding nothing.
  fs::create_directory_symlink(archiver.folder, link);
  testing::writeFile(archiver.record, R"({"folders": ["gpuarchiver-1"]})");
  EXPECT_TRUE(Leftovers::folderNames(link).empty());
  EXPECT_TRUE(Leftovers::removeStale(link, archiver.record, later()).empty());
  EXPECT_TRUE(fs::exists(archiver.folder / "gpuarchiver-1"));
  EXPECT_TRUE(fs::exists(archiver.record)) << "the record stays";
}

TEST(GPUArchiverLeftovers, RecentChangesKeepAFolderAndOldOnesLetItGo) {
  Archiver archiver;
  archiver.make("gpuarchiver-a1");
  // With no earlier names and no time window, the folder counts as new and is noted.
  Leftovers::remember({}, std::nullopt, archiver.folder, archiver.record);
  EXPECT_EQ(Leftovers::readRecord(archiver.record), std::set<std::string>{"gpuarchiver-a1"});

  // Ten seconds ahead is still inside the 30-second limit, so both the folder and its note stay.
  EXPECT_TRUE(Leftovers::removeStale(archiver.folder, archiver.record,
                                     Clock::now() + std::chrono::seconds(10))
                  .empty());
  EXPECT_TRUE(fs::exists(archiver.folder / "gpuarchiver-a1"));
  EXPECT_EQ(Leftovers::readRecord(archiver.record), std::set<std::string>{"gpuarchiver-a1"});

  EXPECT_EQ(Leftovers::removeStale(archiver.folder, archiver.record, later()),
            std::vector<std::string>{"gpuarchiver-a1"});
  EXPECT_FALSE(fs::exists(archiver.folder / "gpuarchiver-a1"));
  EXPECT_FALSE(fs::exists(archiver.record));
  const auto logged = testing::loggedEvents("shaders", "gpuarchiver.removed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["folders"], 1);
  EXPECT_EQ(logged[0]["kept"], 0);
}

TEST(GPUArchiverLeftovers, AFolderAnotherProcessHoldsOpenStaysUntilItIsReleased) {
  Archiver archiver;
  const fs::path folder = archiver.make("gpuarchiver-b2");
  testing::FileHolder holder(folder / "PersistentState" / "data", testing::FileHolder::Hold::open);
  // The clock is past the age limit, so only the other process's open file can keep the folder.
  EXPECT_TRUE(
      Leftovers::removeNew({}, std::nullopt, archiver.folder, archiver.record, later()).empty());
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_EQ(Leftovers::readRecord(archiver.record), std::set<std::string>{"gpuarchiver-b2"})
      << "noted for a later sweep";
  holder.letGo();
  EXPECT_EQ(Leftovers::removeStale(archiver.folder, archiver.record, later()),
            std::vector<std::string>{"gpuarchiver-b2"});
  EXPECT_FALSE(fs::exists(folder));
}

TEST(GPUArchiverLeftovers, ALockedPersistentStateLockKeepsTheFolder) {
  Archiver archiver;
  const fs::path folder = archiver.make("gpuarchiver-c3");
  testing::writeFile(folder / "PersistentState-lock", "");
  {
    testing::FileHolder holder(folder / "PersistentState-lock", testing::FileHolder::Hold::flock);
    // The child's open descriptor alone already keeps it; the lock must keep it too once
    // only the lock is seen, so the open files are left out here.
    EXPECT_TRUE(Leftovers::isInUse(folder, std::set<OpenFiles::FileID>{}, later()));
  }
  // The inner scope has ended the holder, so the same folder at the same clock value is free once
  // the lock is gone.
  EXPECT_FALSE(Leftovers::isInUse(folder, std::set<OpenFiles::FileID>{}, later()));
}

TEST(GPUArchiverLeftovers, RemoveNewTakesOnlyFoldersThatWereNotThereBefore) {
  Archiver archiver;
  archiver.make("gpuarchiver-1");
  // Taken between the two make calls, so gpuarchiver-1 counts as there before and gpuarchiver-2 as
  // new.
  const std::set<std::string> before = Leftovers::folderNames(archiver.folder);
  archiver.make("gpuarchiver-2");
  EXPECT_EQ(Leftovers::newFolders(before, std::nullopt, archiver.folder),
            std::set<std::string>{"gpuarchiver-2"});
  EXPECT_EQ(Leftovers::removeNew(before, std::nullopt, archiver.folder, archiver.record, later()),
            std::vector<std::string>{"gpuarchiver-2"});
  EXPECT_TRUE(fs::exists(archiver.folder / "gpuarchiver-1"));
  // A window that ended before the folder was made leaves it out.
  archiver.make("gpuarchiver-3");
  const Leftovers::Window past{Clock::now() - std::chrono::hours(2),
                               Clock::now() - std::chrono::hours(1)};
  EXPECT_TRUE(Leftovers::newFolders(before, past, archiver.folder).empty());
  EXPECT_TRUE(
      Leftovers::removeNew({}, std::nullopt, std::nullopt, archiver.record, later()).empty());
}

TEST(OpenFiles, MapsLines) {
  // Only the first line gives a file: the second has inode 0 and no path, and the third can't be
  // parsed.
  const std::set<OpenFiles::FileID> files = OpenFiles::mappedFiles(
      "55d0c000-55d0d000 r--p 00000000 fd:01 1234   /usr/bin/cat\n"
      "7f00-7f01 rw-p 00000000 00:00 0 \n"
      "garbage\n");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->inode, 1234u);
}

}  // namespace
}  // namespace ombrel
