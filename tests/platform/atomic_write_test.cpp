/*
 * Checks that a file is replaced whole or left as it was, with no temporary remaining beside it.
 * The write makes a temporary, fills and syncs it, renames it over the target and syncs the
 * folder. The failStep hook is asked before each step, so a test can make that step fail with an
 * errno or kill a child process there. Most tests then list the whole folder, so a stray temporary
 * shows up as an extra name. Others cover the clean-up of leftovers, the locks that protect live
 * writers, and writes through an open folder.
 */
#include "platform/atomic_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_handle.h"
#include "platform/mount_bounds.h"
#include "platform/process.h"
#include "support/child_process.h"
#include "support/process_end.h"
#include "support/test_support.h"

namespace ombrel {

namespace AtomicWrite {

// The names hold only letters because they also serve as parameterised test names, which
// GoogleTest limits to letters, digits and underscores.
static const char* stepName(Step step) {
  switch (step) {
    case Step::create:
      return "create";
    case Step::write:
      return "write";
    case Step::sync:
      return "sync";
    case Step::rename:
      return "rename";
    case Step::syncFolder:
      return "syncFolder";
  }
  // Reached only for a value outside the enum, such as a bad cast.
  return "unknown";
}

// A step shows as its name in test output, not as raw bytes.
[[maybe_unused]] static void PrintTo(Step step, std::ostream* out) { *out << stepName(step); }

}  // namespace AtomicWrite

namespace {

namespace fs = std::filesystem;
using AtomicWrite::Access;
using AtomicWrite::Existing;
using AtomicWrite::Step;
using testing::readFile;
using testing::writeFile;

// Lists what the writer itself would take for a temporary of this target. The match goes by name
// alone, so a folder or link with a fitting name is included.
std::vector<std::string> temporariesOf(const fs::path& folder, const std::string& target) {
  std::vector<std::string> names;
  for (const std::string& name : testing::folderNames(folder)) {
    if (AtomicWrite::isTemporaryName(name, target)) names.push_back(name);
  }
  return names;
}

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. It follows
// links, and a failed stat fails the test and gives 0.
mode_t modeOf(const fs::path& file) {
  struct stat facts {};
  EXPECT_EQ(::stat(file.c_str(), &facts), 0);
  return facts.st_mode & 07777;
}

// The mask can only be read by setting it, so it is set to 0 and put back at once. It belongs to
// the whole process: no other thread should be creating files meanwhile.
mode_t currentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Moves both the access and the modification time back by an hour, counted from now.
void ageFile(const fs::path& file) {
  struct timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(AtomicWriteTest, WritesANewFileAndReplacesAnOldOne) {
  testing::TempDir dir;
  const fs::path target = dir / "settings.json";
  AtomicWrite::write(target, "first");
  EXPECT_EQ(readFile(target), "first");
  AtomicWrite::write(target, "second, longer");
  EXPECT_EQ(readFile(target), "second, longer");
  // Empty contents are a valid write: the target stays, with size 0.
  AtomicWrite::write(target, "");
  EXPECT_EQ(fs::file_size(target), 0u);
  // The exact listing also shows that none of the three writes left a temporary.
  EXPECT_EQ(testing::folderNames(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(AtomicWriteTest, OwnerOnlyFilesGetMode0600AndOthersTheUsualMode) {
  testing::TempDir dir;
  AtomicWrite::write(dir / "private", "x", {.access = Access::ownerOnly});
  EXPECT_EQ(modeOf(dir / "private"), 0600u);
  AtomicWrite::write(dir / "shared", "x");
  // With a umask of 022, for example, 0666 becomes 0644.
  EXPECT_EQ(modeOf(dir / "shared"), 0666u & ~currentUmask());
  // The new file's mode is the one asked for, not the old file's.
  AtomicWrite::write(dir / "shared", "y", {.access = Access::ownerOnly});
  EXPECT_EQ(modeOf(dir / "shared"), 0600u);
}

TEST(AtomicWriteTest, RefusingAnExistingFileLeavesItAsItWas) {
  testing::TempDir dir;
  const fs::path target = dir / "copy.json";
  // Refusing matters only when the target exists; a first write goes through as usual.
  AtomicWrite::write(target, "new", {.existing = Existing::refuse});
  EXPECT_EQ(readFile(target), "new");
  try {
    AtomicWrite::write(target, "other", {.existing = Existing::refuse});
    FAIL() << "an existing file was replaced";
  } catch (const fs::filesystem_error& error) {
    // Callers can tell a refusal from other failures by this code.
    EXPECT_EQ(error.code(), std::errc::file_exists);
  }
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(testing::folderNames(dir.path()), std::vector<std::string>{"copy.json"});
}

TEST(AtomicWriteTest, AMissingFolderOrAFolderInTheWayFails) {
  testing::TempDir dir;
  try {
    AtomicWrite::write(dir / "missing" / "file", "x");
    FAIL() << "the write went through";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    // The error names the file the caller asked for, not the temporary beside it.
    EXPECT_EQ(error.path1(), dir / "missing" / "file");
  }
  // The folder has a child, so the rename cannot replace it. The failed write must leave both and
  // remove its own temporary.
  fs::create_directories(dir / "in-the-way" / "child");
  EXPECT_THROW(AtomicWrite::write(dir / "in-the-way", "x"), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(dir / "in-the-way" / "child"));
  EXPECT_EQ(testing::folderNames(dir.path()), std::vector<std::string>{"in-the-way"});
}

// The parameter is the step that fails.
class AtomicWriteStepTest : public ::testing::TestWithParam<Step> {};

TEST_P(AtomicWriteStepTest, AFailingStepKeepsTheOldFileAndLeavesNoTemporary) {
  testing::TempDir dir;
  const fs::path target = dir / "library.json";
  writeFile(target, "old");
  std::vector<Step> seen;
  // The hook gets the target's path, not the temporary's. A value other than 0 is taken as the
  // errno of a failed step.
  AtomicWrite::Options options{.failStep = [&](Step step, const fs::path& file) {
    EXPECT_EQ(file, target);
    seen.push_back(step);
    return step == GetParam() ? ENOSPC : 0;
  }};

  try {
    AtomicWrite::write(target, "new", options);
    FAIL() << "the write went through";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_space_on_device);
    EXPECT_EQ(error.path1(), target);
  }

  // Once renamed, the new file is whole even though the folder sync failed.
  EXPECT_EQ(readFile(target), GetParam() == Step::syncFolder ? "new" : "old");
  EXPECT_EQ(testing::folderNames(dir.path()), std::vector<std::string>{"library.json"});
  // The failing step is the last one asked about, so the write stops there and does not try later
  // steps.
  EXPECT_EQ(seen.back(), GetParam());
}

// Each step becomes a test of its own, named by stepName, so a failure shows which step broke.
INSTANTIATE_TEST_SUITE_P(EveryStep, AtomicWriteStepTest,
                         ::testing::Values(Step::create, Step::write, Step::sync, Step::rename,
                                           Step::syncFolder),
                         [](const auto& param) { return AtomicWrite::stepName(param.param); });

// A temporary is a dot, the target's name, another dot and exactly six letters or digits. The
// cases break one part at a time: five or seven characters, a "!", no leading dot, a wrong
// separator, another target.
TEST(AtomicWriteTest, TemporaryNamesAreTheTargetsOwn) {
  struct Case {
    std::string_view name;
    bool temporary;
  };
  const std::vector<Case> cases = {
      {".library.json.aZ09xQ", true},   {".library.json.aZ09x", false},
      {".library.json.aZ09xQQ", false}, {".library.json.aZ09x!", false},
      {"library.json.aZ09xQ", false},   {".library.jsonxaZ09xQ", false},
      {".other.json.aZ09xQ", false},    {".library.json.bak.aZ09xQ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AtomicWrite::isTemporaryName(c.name, "library.json"), c.temporary) << c.name;
  }
  // An empty target would fit the pattern, as the two dots would then stand side by side, but it
  // has no temporaries.
  EXPECT_FALSE(AtomicWrite::isTemporaryName("..aZ09xQ", ""));
}

// A write of OMBREL_TEST_FILE with OMBREL_TEST_BYTES bytes, killed with SIGKILL just before
// the step numbered in OMBREL_TEST_DYING.
OMBREL_CHILD_PROCESS(atomicWriteKilled) {
  const char* file = std::getenv("OMBREL_TEST_FILE");
  const char* bytes = std::getenv("OMBREL_TEST_BYTES");
  const char* dying = std::getenv("OMBREL_TEST_DYING");
  // A missing setting ends with 2, apart from the 1 of a writer that was not killed.
  if (file == nullptr || bytes == nullptr || dying == nullptr) return 2;
  const Step killedAt = static_cast<Step>(std::atoi(dying));
  AtomicWrite::Options options{.failStep = [killedAt](Step step, const fs::path&) {
    // SIGKILL runs no destructors or handlers, so the temporary stays as it was at this step,
    // while the kernel releases the writer's lock.
    if (step == killedAt) ::kill(::getpid(), SIGKILL);
    return 0;
  }};
  try {
    AtomicWrite::write(file, std::string(std::stoul(bytes), 'x'), options);
  } catch (...) {
  }
  // Reached only if the write returned or threw, so the parent sees an ordinary exit instead of a
  // signal.
  return 1;
}

// How a writer of `target` killed before `dying` ended, in a process of its own; none when it
// still ran after a minute.
std::optional<ExitStatus> killedWrite(const fs::path& target, std::size_t bytes, Step dying) {
  // The step travels as its number and is cast back in the child, which works because both sides
  // use the same enum.
  return testing::childEndsWithin("atomicWriteKilled", std::chrono::seconds(60),
                                  {{"OMBREL_TEST_FILE", target.string()},
                                   {"OMBREL_TEST_BYTES", std::to_string(bytes)},
                                   {"OMBREL_TEST_DYING", std::to_string(static_cast<int>(dying))}});
}

// A writer killed between writing and renaming leaves its temporary; the next write of the
// same file removes it.
TEST(AtomicWriteTest, TheNextWriteRemovesATemporaryLeftByAKilledWriter) {
  testing::TempDir dir;
  const fs::path target = dir / "record.json";
  writeFile(target, "old");

  // Killed just before the rename, the writer has already written and synced its bytes. The
  // leftover must therefore hold all 100000 of them while the target still reads "old".
  const std::optional<ExitStatus> ended = killedWrite(target, 100000, Step::rename);
  ASSERT_TRUE(ended) << "the killed writer still ran after a minute";
  ASSERT_EQ(*ended, ExitStatus::signalled(SIGKILL));

  const std::vector<std::string> leftovers = temporariesOf(dir.path(), "record.json");
  ASSERT_EQ(leftovers.size(), 1u);
  EXPECT_EQ(fs::file_size(dir / leftovers[0]), 100000u);
  EXPECT_EQ(readFile(target), "old");

  AtomicWrite::write(target, "new");
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(testing::folderNames(dir.path()), std::vector<std::string>{"record.json"});
}

TEST(AtomicWriteTest, OnlyStaleTemporariesOfTheSameFileAreRemoved) {
  testing::TempDir dir;
  const fs::path target = dir / "record.json";
  // Stale: unlocked, with bytes or old.
  writeFile(dir / ".record.json.Stale1", "half a record");
  writeFile(dir / ".record.json.Stale2", "");
  // Empty and an hour old. Fresh1 below is empty and new, and both must go, so age does not save
  // an empty leftover.
  ageFile(dir / ".record.json.Stale2");
  // Not this file's, or not a temporary at all.
  writeFile(dir / ".other.json.Other1", "x");
  // This is a temporary of record.json.bak. The next name has only five characters after the last
  // dot, so it is no temporary.
  writeFile(dir / ".record.json.bak.Back12", "x");
  writeFile(dir / ".record.json.short", "x");
  // "Folder", "Linked" and "Locked" all have six letters, so these names do fit the pattern. Only
  // their kind, or the lock, keeps them.
  fs::create_directories(dir / ".record.json.Folder");
  fs::create_symlink(dir / ".other.json.Other1", dir / ".record.json.Linked");
  // A write under way elsewhere holds its lock.
  writeFile(dir / ".record.json.Locked", "in progress");
  FileHandle live(::open((dir / ".record.json.Locked").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(live);
  // The lock belongs to this open file, not to the process, so the clean-up meets it as a conflict
  // even from the same process. It lasts until the handle closes.
  ASSERT_EQ(::flock(live.fd(), LOCK_EX), 0);
  // Left empty by a writer killed right after making it, a moment ago.
  writeFile(dir / ".record.json.Fresh1", "");

  AtomicWrite::write(target, "new");

  EXPECT_EQ(readFile(target), "new");
  // Stale1, Stale2 and Fresh1 are gone, and everything else stays.
  EXPECT_EQ(
      testing::folderNames(dir.path()),
      (std::vector<std::string>{".other.json.Other1", ".record.json.Folder", ".record.json.Linked",
                                ".record.json.Locked", ".record.json.bak.Back12",
                                ".record.json.short", "record.json"}));
  EXPECT_EQ(readFile(dir / ".record.json.Locked"), "in progress");
}

// What a killed writer leaves, by the step it died before: an empty temporary (killed once it
// made it) is as stale as a half-written one, and the very next write clears it.
TEST(AtomicWriteTest, TheNextWriteClearsWhatAWriterKilledAtAnyStepLeft) {
  testing::TempDir dir;
  const fs::path target = dir / "library.json";
  writeFile(dir / ".library.json.bak", "not a temporary");
  // The other two steps leave nothing to clear: before create there is no temporary yet, and
  // before syncFolder it has already been renamed to the target.
  for (const Step dying : {Step::write, Step::sync, Step::rename}) {
    // The round before ended with "new", so the old contents are put back.
    writeFile(target, "old");
    const std::optional<ExitStatus> ended = killedWrite(target, 4096, dying);
    ASSERT_TRUE(ended) << "the writer killed before " << stepName(dying) << " still ran";
    ASSERT_TRUE(ended->wasSignalled()) << "before " << stepName(dying);
    // Shows that the child really left something; otherwise the clean listing below would prove
    // nothing.
    ASSERT_EQ(temporariesOf(dir.path(), "library.json").size(), 1u) << "before " << stepName(dying);

    AtomicWrite::write(target, "new");

    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(testing::folderNames(dir.path()),
              (std::vector<std::string>{".library.json.bak", "library.json"}))
        << "killed before " << stepName(dying);
  }
}

// Clearing on its own, through the held folder (a start that may not write the file): only the
// temporaries of the named file, never a locked one, a link or a folder.
TEST(AtomicWriteTest, LeftoversAreClearedThroughTheHeldFolderWithoutAWrite) {
  testing::TempDir dir;
  writeFile(dir / "library.json", "kept");
  writeFile(dir / ".library.json.Half01", "half a library");
  writeFile(dir / ".library.json.Empty1", "");
  writeFile(dir / ".library.json.Live01", "in progress");
  FileHandle live(::open((dir / ".library.json.Live01").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(live);
  // Held until the test ends, as a live writer would hold it.
  ASSERT_EQ(::flock(live.fd(), LOCK_EX), 0);
  writeFile(dir / ".library.json.bak.Back12", "the backup's");
  writeFile(dir / "library.json.Other1", "no dot in front");
  fs::create_directories(dir / ".library.json.Folder");
  fs::create_symlink(dir / "library.json", dir / ".library.json.Linked");
  FileHandle folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);

  // Only Half01 and Empty1 may go. The target is neither rewritten nor needed for the clean-up
  // beyond its name.
  AtomicWrite::removeLeftoversAt(folder, "library.json");

  EXPECT_EQ(testing::folderNames(dir.path()),
            (std::vector<std::string>{".library.json.Folder", ".library.json.Linked",
                                      ".library.json.Live01", ".library.json.bak.Back12",
                                      "library.json", "library.json.Other1"}));
  EXPECT_EQ(readFile(dir / "library.json"), "kept");
}

// Writers and clean-ups of one file at once: a temporary cleared in the moment between its
// creation and its lock is noticed by its writer, so no write fails for it.
TEST(AtomicWriteTest, CleaningUpBesideLiveWritesNeverBreaksOne) {
  testing::TempDir dir;
  const fs::path target = dir / "record.json";
  FileHandle folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  std::atomic<bool> writing{true};
  std::atomic<int> failures{0};
  std::thread sweeper([&] {
    while (writing) AtomicWrite::removeLeftoversAt(folder, "record.json");
  });
  std::vector<std::thread> writers;
  // Three writers with 300 writes each make 900 chances to meet the sweeper.
  for (int w = 0; w < 3; ++w) {
    writers.emplace_back([&, w] {
      for (int n = 0; n < 300; ++n) {
        try {
          AtomicWrite::write(target, std::to_string(w) + ":" + std::to_string(n));
        } catch (const std::exception&) {
          // Counted here because an exception that left the thread would end the whole test
          // program.
          ++failures;
        }
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  // Cleared only after the writers are joined, so the sweeper runs beside all the writes. It must
  // come before the sweeper's join, which would otherwise never return.
  writing = false;
  sweeper.join();
  EXPECT_EQ(failures, 0);
  // Which writer's contents win is left open; only the listing is fixed.
  EXPECT_EQ(testing::folderNames(dir.path()), std::vector<std::string>{"record.json"});
}

TEST(AtomicWriteTest, AFailedWriteAlsoClearsStaleTemporaries) {
  testing::TempDir dir;
  writeFile(dir / ".record.json.Stale1", "half a record");
  AtomicWrite::Options options{
      .failStep = [](Step step, const fs::path&) { return step == Step::write ? EIO : 0; }};
  EXPECT_THROW(AtomicWrite::write(dir / "record.json", "new", options), fs::filesystem_error);
  // The failed write removed its own temporary as well as Stale1, and the target was never
  // created.
  EXPECT_EQ(testing::folderNames(dir.path()), std::vector<std::string>{});
}

// Writing through a held folder: a folder swapped for a link to another after it was opened is
// never written into, and a failing step still leaves no temporary in the held folder.
TEST(AtomicWriteTest, WritingAtAHeldFolderStaysInItWhenThePathIsSwapped) {
  testing::TempDir dir;
  fs::create_directory(dir / "keys");
  fs::create_directory(dir / "elsewhere");
  // The descriptor stays with the folder itself, so it still leads there after the rename below.
  FileHandle folder(::open((dir / "keys").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  fs::rename(dir / "keys", dir / "moved");
  // The old path now leads to the other folder, so a write that looked the path up again would
  // land there.
  fs::create_directory_symlink(dir / "elsewhere", dir / "keys");

  AtomicWrite::writeAt(folder, "item", "ours", {.access = Access::ownerOnly});
  EXPECT_EQ(readFile(dir / "moved" / "item"), "ours");
  EXPECT_EQ(modeOf(dir / "moved" / "item"), 0600u);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  // Replacing, refusing and failing must also work through the descriptor, not just a first write.
  AtomicWrite::writeAt(folder, "item", "again");
  EXPECT_EQ(readFile(dir / "moved" / "item"), "again");
  EXPECT_THROW(AtomicWrite::writeAt(folder, "item", "new", {.existing = Existing::refuse}),
               fs::filesystem_error);
  EXPECT_THROW(
      AtomicWrite::writeAt(
          folder, "item", "new",
          {.failStep = [](Step step, const fs::path&) { return step == Step::sync ? EIO : 0; }}),
      fs::filesystem_error);
  EXPECT_EQ(readFile(dir / "moved" / "item"), "again");
  EXPECT_EQ(testing::folderNames(dir / "moved"), std::vector<std::string>{"item"});
  // The name must be a single plain entry of the held folder. From "moved", the last one would
  // reach the other folder.
  for (const char* name : {"", ".", "..", "../elsewhere/item"})
    EXPECT_THROW(AtomicWrite::writeAt(folder, name, "x"), fs::filesystem_error) << name;
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

}  // namespace
}  // namespace ombrel
