/*
 * Checks the folder of installed engines: what it lists, how its lock is taken, how recovery
 * settles leftovers and how a new engine replaces an old one. The fixture sets a RuntimeFolder
 * over a temporary data root with replaceable move, remove and in-use actions, so a test can make
 * one step fail. A swap moves the old copy to a backup, moves the incoming copy in, then removes
 * the backup; recovery settles what an interrupted swap left. The RuntimeMemo generation is read
 * before and after to see that it rises. Locks, users and mounts are tried with real processes
 * where one process can't show the effect.
 */
#include "engine/runtime_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "engine/runtime_memo.h"
#include "platform/clock.h"
#include "platform/file_dates.h"
#include "platform/file_lock.h"
#include "platform/process.h"
#include "runtimes_fixture.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/child_wait.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/mount_space.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDataRoot;
using testing::writeFile;

const std::string kUUID = "0F8FAD5B-D9CB-469F-A165-70867728950E";

std::vector<json> events(const std::string& name) { return testing::loggedEvents("engine", name); }

// The count includes the dot entries and the descriptor of the listing itself, so it means
// something only as a difference between two calls. The smart pointer closes the listing, or each
// call would raise the next count.
int openDescriptors() {
  int count = 0;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc/self/fd"), ::closedir);
  while (dir && ::readdir(dir.get()) != nullptr) ++count;
  return count;
}

// A data root with a runtimes folder, and a RuntimeFolder over it whose actions a test
// can replace.
class RuntimeFolderTest : public ::testing::Test {
 protected:
  RuntimeFolderTest() { fs::create_directories(runtimes); }

  // Makes an engine folder, or reuses one that exists, and returns its path. Leaving out the
  // manifest gives a folder that must not count as an engine.
  fs::path engine(const std::string& name, bool manifest = true) const {
    fs::path made = runtimes / name;
    fs::create_directories(made / "bin");
    if (manifest)
      writeFile(made / "runtime.json", R"({"version": ")" + name + R"(", "files": {}})");
    return made;
  }

  // Members are built in the order they are declared: runtimes needs root, and folder needs
  // runtimes. Moving one above what it uses would read an object that isn't built yet.
  TempDataRoot root;
  fs::path runtimes = root / "runtimes";
  bool inUse = false;
  // The remove action ignores the identity it is given and deletes by path. The in-use action
  // reads the flag at each call, so a test can set inUse after the folder is built.
  RuntimeFolder folder{runtimes, &RuntimeFolder::defaultMove,
                       [](const fs::path& item, const EntryIdentity&) { fs::remove_all(item); },
                       [this](const fs::path&) { return inUse; }};
};

TEST_F(RuntimeFolderTest, ALinkInTheFoldersPlaceLeavesThePlayersFilesAlone) {
  // The player's folder holds what recovery and a swap clean up: an interrupted install, a
  // backup whose version is there, and a backup whose version is missing.
  testing::TempDir players;
  // One of the names is the lock file's own, made here as a folder with a file in it, so that the
  // check also covers what lies at that name.
  for (const std::string& name : {".incoming-" + kUUID, ".old-1.0-" + kUUID, ".old-2.0-" + kUUID,
                                  std::string("1.0"), std::string(RuntimeFolder::lockFileName)})
    writeFile(players / name / "keep", "player's");
  const std::vector<std::string> before = testing::folderEntries(players.path());
  fs::remove_all(runtimes);
  fs::create_directory_symlink(players.path(), runtimes);

  // Recovery and listing do nothing here without an error, tryLock gives no value, and lock and
  // place throw. None of them may follow the link, since recovery would then delete the incoming
  // folder and a backup that belong to the player.
  folder.recoverLeftovers();
  EXPECT_TRUE(folder.installed().empty());
  EXPECT_THROW(folder.lock(), OmbrelError);
  EXPECT_EQ(folder.tryLock(), std::nullopt);
  EXPECT_THROW(folder.place(players / (".incoming-" + kUUID), runtimes / "1.0"), OmbrelError);
  EXPECT_EQ(testing::folderEntries(players.path()), before);
  for (const std::string& name : before) EXPECT_EQ(testing::readFile(players / name / "keep"), "player's");
}

TEST_F(RuntimeFolderTest, LiveFolderIsTheDataRootsRuntimesFolder) {
  EXPECT_EQ(RuntimeFolder().url, Paths::runtimes());
  EXPECT_EQ(RuntimeFolder::engineURL("1.0"), runtimes / "1.0");
  EXPECT_FALSE(RuntimeFolder::isInstalled("1.0"));
  engine("1.0");
  EXPECT_TRUE(RuntimeFolder::isInstalled("1.0"));
}

// Each extra entry fails for one reason: no manifest, a leading dot (twice), a link even though it
// leads to a real engine, a plain file, and a manifest that is itself a folder.
TEST_F(RuntimeFolderTest, ListsOnlyRealEngineFolders) {
  engine("1.0");
  engine("no-manifest", false);
  engine(".incoming-" + kUUID);
  engine(".hidden");
  fs::create_directory_symlink(runtimes / "1.0", runtimes / "link");
  writeFile(runtimes / "2.0", "a file");
  fs::create_directories(runtimes / "folder-manifest/runtime.json");

  std::vector<RuntimeFolder::Installed> installed = folder.installed();
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed[0].version, "1.0");
  EXPECT_EQ(installed[0].url, runtimes / "1.0");
  EXPECT_EQ(RuntimeFolder::installedVersions(), std::vector<std::string>{"1.0"});
}

TEST_F(RuntimeFolderTest, ListsNewestFirstThenByVersionText) {
  engine("b");
  engine("a");
  engine("c");
  std::vector<std::string> versions;
  for (const auto& installed : folder.installed()) versions.push_back(installed.version);
  // Not all file systems give a creation time, so the test takes the branch that fits the machine.
  // Equal dates fall back to the version text in descending order, which gives c, b, a.
  if (creationTime(runtimes / "a")) {
    // Made in the order b, a, c.
    EXPECT_EQ(versions, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(folder.installed()[0].date, Date::fromTimePoint(*creationTime(runtimes / "c")));
  } else {
    // No creation dates: all in the distant past, so by version text.
    EXPECT_EQ(versions, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(folder.installed()[0].date, RuntimeFolder::distantPast);
  }
}

TEST_F(RuntimeFolderTest, MissingFolderListsNothing) {
  // The three actions are null because listing needs none of them; a missing folder is an empty
  // list, not an error.
  RuntimeFolder missing(Paths::runtimes() / "nowhere", nullptr, nullptr, nullptr);
  EXPECT_TRUE(missing.installed().empty());
}

TEST_F(RuntimeFolderTest, LockFileIsPrivateAndExcludesOtherTakers) {
  RuntimeFolder::Lock held = folder.lock();
  struct stat info {};
  // The mode is masked to the permission bits, which must let the owner alone read and write the
  // file.
  ASSERT_EQ(::stat((runtimes / ".install.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Another open of the file in this process is another taker.
  EXPECT_FALSE(folder.tryLock().has_value());
  held.release();
  std::optional<RuntimeFolder::Lock> again = folder.tryLock();
  EXPECT_TRUE(again.has_value());
}

TEST_F(RuntimeFolderTest, ALockGoesWithItsHolder) {
  { RuntimeFolder::Lock held = folder.lock(); }
  EXPECT_TRUE(folder.tryLock().has_value());
}

TEST_F(RuntimeFolderTest, WaitsForAHeldLockPollingEvery200Milliseconds) {
  // The holder is kept in an optional so that the sleep callback can release it in the middle of
  // the wait.
  std::optional<RuntimeFolder::Lock> held = folder.lock();
  FakeClock clock;
  std::vector<Clock::Duration> sleeps;
  clock.onSleep = [&](Clock::Duration duration) {
    sleeps.push_back(duration);
    // Attempts one to three find the lock busy and each is followed by a sleep. The release during
    // the third sleep lets the fourth attempt succeed, so exactly three sleeps are recorded.
    if (sleeps.size() == 3) held->release();
  };
  RuntimeFolder::Lock taken = folder.lock({}, clock);
  EXPECT_EQ(sleeps, std::vector<Clock::Duration>(3, std::chrono::milliseconds(200)));
  EXPECT_GE(taken.fd(), 0);
}

TEST_F(RuntimeFolderTest, CancellingTheWaitClosesTheFile) {
  RuntimeFolder::Lock held = folder.lock();
  // Counted after the holder has opened its file, so that a difference at the end can come only
  // from the file the cancelled waiter opened. A waiter that left it open would lose one
  // descriptor with each cancelled wait.
  int before = openDescriptors();
  std::stop_source stop;
  FakeClock clock;
  int sleeps = 0;
  clock.onSleep = [&](Clock::Duration) {
    if (++sleeps == 2) stop.request_stop();
  };
  EXPECT_THROW(folder.lock(stop.get_token(), clock), CancellationError);
  EXPECT_EQ(sleeps, 2);
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(RuntimeFolderTest, UnopenableLockFileFailsWithTheSystemsReason) {
  // The parent folder doesn't exist, so the lock file can't be created. The same failure is an
  // error with the system's reason from lock, but just no value from tryLock.
  RuntimeFolder missing(Paths::runtimes() / "nowhere", nullptr, nullptr, nullptr);
  try {
    missing.lock();
    FAIL() << "the lock was taken";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Couldn’t open the engine folder (No such file or directory).");
    EXPECT_EQ(error.code(), IssueCode::engineUpdateFailed);
  }
  EXPECT_FALSE(missing.tryLock().has_value());
}

// A lock that fails with a chosen error for a number of attempts.
class FailingLocking final : public FileLocking {
 public:
  FailingLocking(int error, int times) : error_(error), times_(times) {}
  int tryExclusive(int fd) override {
    // The count goes down with each attempt; when it is used up, the real lock is tried. With a
    // count of 2, attempts one and two fail and the third reaches the system.
    if (times_-- > 0) return error_;
    return FlockFileLocking().tryExclusive(fd);
  }

 private:
  int error_;
  int times_;
};

TEST_F(RuntimeFolderTest, ALockFailureOtherThanBusyRefusesToGoOn) {
  // A thousand failures outlast both the lock call and the tryLock call at the end, so neither of
  // them reaches the real lock.
  auto locking =
      FileLocking::sharedHolder().override(std::make_shared<FailingLocking>(ENOLCK, 1000));
  int before = openDescriptors();
  FakeClock clock;
  int sleeps = 0;
  clock.onSleep = [&](Clock::Duration) { ++sleeps; };
  try {
    folder.lock({}, clock);
    FAIL() << "the work would have gone on unlocked";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(),
              "Couldn’t lock the engine folder (No locks available), so the engine wasn’t "
              "changed.");
    EXPECT_EQ(error.code(), IssueCode::engineUpdateFailed);
  }
  // An error that waiting can't cure must not be polled: it is thrown after the first attempt,
  // without a sleep, and the opened file is closed again.
  EXPECT_EQ(sleeps, 0);
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_FALSE(folder.tryLock().has_value());
}

TEST_F(RuntimeFolderTest, AnInterruptedAttemptIsTriedAgain) {
  // EINTR says nothing about who holds the lock, so it is treated like a busy lock: two
  // interrupted attempts, a sleep after each, then the real lock on the third.
  auto locking = FileLocking::sharedHolder().override(std::make_shared<FailingLocking>(EINTR, 2));
  FakeClock clock;
  int sleeps = 0;
  clock.onSleep = [&](Clock::Duration) { ++sleeps; };
  RuntimeFolder::Lock taken = folder.lock({}, clock);
  EXPECT_EQ(sleeps, 2);
}

// The other process of the test below: it takes the lock of the runtimes folder the environment
// names, says so on descriptor 3, and when descriptor 4 ends leaves the file named and lets go.
OMBREL_CHILD_PROCESS(holdRuntimesLock) {
  // The exit status tells the failures apart: 2 for a missing variable, 3 when the parent can't be
  // told, 0 when all went well.
  const char* runtimes = std::getenv("OMBREL_TEST_RUNTIMES");
  const char* released = std::getenv("OMBREL_TEST_RELEASED");
  if (runtimes == nullptr || released == nullptr) return 2;
  // This process has no fixture, so it builds its own RuntimeFolder on the folder it was given.
  const RuntimeFolder other{
      runtimes, &RuntimeFolder::defaultMove,
      [](const fs::path& item, const EntryIdentity&) { fs::remove_all(item); },
      [](const fs::path&) { return false; }};
  RuntimeFolder::Lock lock = other.lock();
  if (::write(3, "h", 1) != 1) return 3;
  char ignored;
  // The read returns 0 once the last write end of the pipe is closed. That also happens when the
  // parent dies, so the child isn't left holding the lock.
  while (::read(4, &ignored, 1) > 0) {
  }
  // The file has to be written before the release. The other way round, the parent could have the
  // lock before the file exists and report an overlap that never happened.
  writeFile(released, "");
  lock.release();
  return 0;
}

TEST_F(RuntimeFolderTest, TheLockSerialisesTwoProcesses) {
  const fs::path released = root / "child-released";
  int held[2];
  int go[2];
  // Close-on-exec keeps the child from inheriting pipe ends other than those passed to it on
  // purpose. If it had its own copy of go's write end, its read on descriptor 4 would never see
  // the end.
  ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
  std::vector<std::string> environment;
  for (char** each = environ; *each != nullptr; ++each) environment.emplace_back(*each);
  environment.push_back("OMBREL_TEST_RUNTIMES=" + runtimes.string());
  environment.push_back("OMBREL_TEST_RELEASED=" + released.string());
  std::vector<std::string> arguments{testing::thisProgram().string()};
  for (const std::string& argument : testing::childArguments("holdRuntimesLock"))
    arguments.push_back(argument);
  const testing::ChildOutput errors("The lock's other holder");
  testing::SpawnedChild child(
      testing::Spawn{.arguments = arguments,
                     .environment = environment,
                     .descriptors = {{errors.fd(), 2}, {held[1], 3}, {go[0], 4}}});
  ::close(held[1]);
  ::close(go[0]);
  // The parent has closed its copy of the write end, so a child that dies early shows up as the
  // end of the pipe instead of as silence.
  const std::optional<std::string> holding =
      testing::readWithin(held[0], std::chrono::seconds(60), 'h');
  ::close(held[0]);
  // FAIL returns from the test, so the write end of go is closed first; a child that is late but
  // still running can then finish.
  if (holding != "h") {
    ::close(go[1]);
    FAIL() << "the other process didn't say it held the lock within 60 s";
  }
  EXPECT_FALSE(folder.tryLock().has_value());
  ::close(go[1]);
  // The wait for the lock gives up at the bound, so a child that never lets go fails the test.
  std::stop_source giveUp;
  // This thread uses giveUp by reference, so giveUp is declared first and outlives it. On leaving
  // the test, the jthread asks its own token to stop and joins, so a passing test doesn't sit out
  // the 60 s.
  std::jthread bound([&giveUp](std::stop_token done) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock wait(mutex);
    // The predicate is constantly false, so the wait returns false both at the timeout and when a
    // stop is asked for. The second test tells them apart, and the lock is given up on only after
    // a true timeout.
    if (!never.wait_for(wait, done, std::chrono::seconds(60), [] { return false; }) &&
        !done.stop_requested())
      giveUp.request_stop();
  });
  try {
    RuntimeFolder::Lock lock = folder.lock(giveUp.get_token());
    // The child makes this file while it still holds the lock, so having the lock without the file
    // would mean two holders at once.
    EXPECT_TRUE(fs::exists(released)) << "the lock was had while the other process held it";
  } catch (const CancellationError&) {
    ADD_FAILURE() << "the other process held the lock past 60 s";
  }
  const std::optional<int> status = child.endsWithin(std::chrono::seconds(60));
  // This must end the test on a missing status, because the next line reads the value.
  ASSERT_TRUE(status) << "the other process didn't end within 60 s";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << testing::describeWaitStatus(*status);
}

TEST_F(RuntimeFolderTest, RecoveryRemovesIncomingFoldersAndSettlesBackups) {
  engine(".incoming-" + kUUID);
  engine("2.0");
  engine(".old-2.0-" + kUUID);  // the new copy made it: the backup goes
  engine(".old-1.0-" + kUUID);  // it didn't: the backup comes back
  engine(".old-" + kUUID);      // not a backup name
  engine("incoming-runtime");
  // Taken after the folders are made, so that a rise can't come from setting them up.
  std::int64_t generation = RuntimeMemo::generation();

  folder.recoverLeftovers();

  EXPECT_FALSE(fs::exists(runtimes / (".incoming-" + kUUID)));
  EXPECT_FALSE(fs::exists(runtimes / (".old-2.0-" + kUUID)));
  EXPECT_FALSE(fs::exists(runtimes / (".old-1.0-" + kUUID)));
  EXPECT_TRUE(fs::exists(runtimes / "1.0/runtime.json"));
  EXPECT_TRUE(fs::exists(runtimes / "2.0/runtime.json"));
  EXPECT_TRUE(fs::exists(runtimes / (".old-" + kUUID)));
  // The name lacks the leading dot, so it isn't an incoming folder and must stay.
  EXPECT_TRUE(fs::exists(runtimes / "incoming-runtime"));
  EXPECT_GT(RuntimeMemo::generation(), generation);

  std::vector<std::string> removed;
  for (const json& entry : events("leftover.removed")) removed.push_back(entry["name"]);
  // Folder entries come in no fixed order, so the names are sorted before they are compared.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{".incoming-" + kUUID, ".old-2.0-" + kUUID}));
  ASSERT_EQ(events("leftover.restored").size(), 1u);
  EXPECT_EQ(events("leftover.restored")[0]["version"], "1.0");
  EXPECT_EQ(events("leftover.restored")[0]["cat"], "engine");
}

// Read-only folders, as an archive may unpack them, inside an incoming folder and a backup.
void readOnlyTree(const fs::path& folder) {
  // The files are written before the modes change, because afterwards an ordinary user could add
  // nothing to these folders. Deleting an entry needs write permission on the folder that holds
  // it, so a plain recursive removal stops here.
  writeFile(folder / "share/wine/fonts/a.ttf", "font");
  writeFile(folder / "bin/tool", "tool");
  fs::permissions(folder / "share/wine/fonts", static_cast<fs::perms>(0555));
  fs::permissions(folder / "share/wine", static_cast<fs::perms>(0555));
  fs::permissions(folder / "bin", static_cast<fs::perms>(0500));
}

TEST_F(RuntimeFolderTest, LeftoversWithReadOnlyFoldersAreRemovedForAnOrdinaryUser) {
  // Root isn't held back by folder modes, so the test would prove nothing when run as root. The
  // trees are made inside the callback, so that they belong to the user who has to remove them.
  // The callback reports by its returned text and makes no assertions itself.
  const std::string answer = testing::asUnprivilegedUser(root.path(), [&]() -> std::string {
    readOnlyTree(engine(".incoming-" + kUUID));
    engine("2.0");
    readOnlyTree(engine(".old-2.0-" + kUUID));
    folder.recoverLeftovers();
    std::vector<std::string> left = testing::folderEntries(runtimes);
    if (left != std::vector<std::string>{"2.0"}) {
      std::string names;
      for (const std::string& name : left) names += name + " ";
      return "left: " + names;
    }
    return "";
  });
  EXPECT_EQ(answer, "");
}

TEST_F(RuntimeFolderTest, AReplacedEngineWithReadOnlyFoldersLeavesNoBackupForAnOrdinaryUser) {
  const std::string answer = testing::asUnprivilegedUser(root.path(), [&]() -> std::string {
    // The second round replaces the engine that the first one put in place, made read-only again,
    // and reuses the same incoming name, so a leftover of the first swap would show.
    for (int install = 0; install < 2; ++install) {
      fs::path old = engine("1.0");
      readOnlyTree(old);
      fs::path incoming = engine(".incoming-" + kUUID);
      folder.place(incoming, old);
    }
    std::vector<std::string> left = testing::folderEntries(runtimes);
    if (left != std::vector<std::string>{"1.0"}) return "left " + std::to_string(left.size());
    return "";
  });
  EXPECT_EQ(answer, "");
}

TEST_F(RuntimeFolderTest, ABackupThatCantBeRestoredStaysForTheNextRecovery) {
  engine(".old-1.0-" + kUUID);
  // Restoring a backup goes through the move action, so this makes the restore fail. The backup is
  // then the last copy of version 1.0 and must not be deleted; the failure is logged and recovery
  // returns normally.
  folder.move = [](const fs::path&, const fs::path&) {
    throw fs::filesystem_error("no", std::make_error_code(std::errc::permission_denied));
  };
  std::int64_t generation = RuntimeMemo::generation();
  folder.recoverLeftovers();
  EXPECT_TRUE(fs::exists(runtimes / (".old-1.0-" + kUUID)));
  ASSERT_EQ(events("leftover.restore-failed").size(), 1u);
  EXPECT_EQ(events("leftover.restore-failed")[0]["lvl"], "error");
  EXPECT_EQ(events("leftover.restore-failed")[0]["version"], "1.0");
  EXPECT_GT(RuntimeMemo::generation(), generation);
}

TEST_F(RuntimeFolderTest, RecoveryOfAnEmptyFolderStillInvalidates) {
  std::int64_t generation = RuntimeMemo::generation();
  folder.recoverLeftovers();
  // Recovery raises the generation exactly once even when it has nothing to clean up.
  EXPECT_EQ(RuntimeMemo::generation(), generation + 1);
}

struct BackupName {
  std::string name;
  // No value means that the name isn't a backup's, and recovery leaves such a folder alone.
  std::optional<std::string> version;
};

void PrintTo(const BackupName& backup, std::ostream* out) { *out << backup.name; }

class OldVersion : public ::testing::TestWithParam<BackupName> {};

TEST_P(OldVersion, ReadsTheVersionBeforeTheUUID) {
  EXPECT_EQ(RuntimeFolder::oldVersion(GetParam().name), GetParam().version);
}

// The version may hold hyphens itself, so the UUID has to be cut from the end:
// ".old-wine-8.0-rc1-" and the UUID give "wine-8.0-rc1". Either letter case is accepted. Refused
// are an empty or hidden version, a missing hyphen before the UUID, a UUID of 35 characters, a G
// among the hex digits and an X in a hyphen's place.
INSTANTIATE_TEST_SUITE_P(
    Names, OldVersion,
    ::testing::Values(BackupName{".old-1.0-" + kUUID, "1.0"},
                      BackupName{".old-wine-8.0-rc1-" + kUUID, "wine-8.0-rc1"},
                      BackupName{".old-1.0-0f8fad5b-d9cb-469f-a165-70867728950e", "1.0"},
                      BackupName{".old-x-" + kUUID, "x"}, BackupName{".old-" + kUUID, std::nullopt},
                      BackupName{".old--" + kUUID, std::nullopt},
                      BackupName{".old-.hidden-" + kUUID, std::nullopt},
                      BackupName{".old-1.0" + kUUID, std::nullopt},
                      BackupName{".old-1.0-0F8FAD5B-D9CB-469F-A165-70867728950", std::nullopt},
                      BackupName{".old-1.0-0F8FAD5B-D9CB-469F-A165-70867728950G", std::nullopt},
                      BackupName{".old-1.0-0F8FAD5BXD9CB-469F-A165-70867728950E", std::nullopt},
                      BackupName{"old-1.0-" + kUUID, std::nullopt},
                      BackupName{".incoming-" + kUUID, std::nullopt}));

TEST_F(RuntimeFolderTest, SwapOntoAMissingTargetMovesTheEngineIn) {
  fs::path incoming = engine(".incoming-" + kUUID);
  std::int64_t generation = RuntimeMemo::generation();
  folder.place(incoming, runtimes / "1.0");
  EXPECT_TRUE(fs::exists(runtimes / "1.0/runtime.json"));
  EXPECT_FALSE(fs::exists(incoming));
  // The iterator also returns names with a leading dot, so a count of one shows that neither a
  // backup nor the incoming folder is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(runtimes), fs::directory_iterator()), 1);
  EXPECT_GT(RuntimeMemo::generation(), generation);
}

TEST_F(RuntimeFolderTest, SwapReplacesTheOldCopyAndRemovesIt) {
  fs::path old = engine("1.0");
  writeFile(old / "bin/old", "");
  fs::path incoming = engine(".incoming-" + kUUID);
  writeFile(incoming / "bin/new", "");
  std::vector<std::pair<fs::path, fs::path>> moves;
  // Records each move and then really makes it, so the backup's name can be read after the backup
  // itself is gone.
  folder.move = [&](const fs::path& from, const fs::path& to) {
    moves.emplace_back(from, to);
    RuntimeFolder::defaultMove(from, to);
  };
  folder.place(incoming, old);
  EXPECT_TRUE(fs::exists(old / "bin/new"));
  EXPECT_FALSE(fs::exists(old / "bin/old"));
  // The first move takes the old copy to the backup and the second takes the incoming copy to the
  // target. Deleting the backup isn't a move.
  ASSERT_EQ(moves.size(), 2u);
  std::string backup = moves[0].second.filename().string();
  // The backup's name must be one that oldVersion can read; otherwise recovery after a crash
  // between the two moves couldn't tell which version to put back.
  EXPECT_EQ(RuntimeFolder::oldVersion(backup), "1.0") << backup;
  // A UUID in text form has 36 characters: 32 hex digits and 4 hyphens.
  std::string uuid = backup.substr(backup.size() - 36);
  EXPECT_EQ(std::count_if(uuid.begin(), uuid.end(), [](char c) { return c >= 'a' && c <= 'z'; }), 0)
      << "the backup's UUID is written in upper case";
  EXPECT_FALSE(fs::exists(moves[0].second));
  EXPECT_EQ(std::distance(fs::directory_iterator(runtimes), fs::directory_iterator()), 1);
}

TEST_F(RuntimeFolderTest, SwapRefusesAnEngineInUseAndMovesNothing) {
  engine("1.0");
  fs::path incoming = engine(".incoming-" + kUUID);
  // The target exists here, so there is an old copy that might be running; the refusal has to come
  // before the first move.
  inUse = true;
  try {
    folder.place(incoming, runtimes / "1.0");
    FAIL() << "an engine in use was replaced";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error, RuntimeFolder::engineInUseError());
    EXPECT_EQ(error.message(), "Quit the games and stores using this engine first.");
    EXPECT_EQ(error.code(), IssueCode::quitBeforeRepair);
  }
  EXPECT_TRUE(fs::exists(incoming));
  EXPECT_TRUE(fs::exists(runtimes / "1.0/runtime.json"));
}

TEST_F(RuntimeFolderTest, AFailedSwapPutsTheOldCopyBack) {
  fs::path old = engine("1.0");
  writeFile(old / "bin/old", "");
  fs::path incoming = engine(".incoming-" + kUUID);
  folder.move = [&](const fs::path& from, const fs::path& to) {
    // Fails just the move of the incoming copy. The old copy has gone to its backup by then, and
    // since moves from other paths still work, the backup can be moved back.
    if (from == incoming)
      throw fs::filesystem_error("no", std::make_error_code(std::errc::io_error));
    RuntimeFolder::defaultMove(from, to);
  };
  std::int64_t generation = RuntimeMemo::generation();
  try {
    folder.place(incoming, old);
    FAIL() << "the swap reported success";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Couldn’t put the new engine in place.");
    EXPECT_EQ(error.code(), IssueCode::engineUpdateFailed);
  }
  EXPECT_TRUE(fs::exists(old / "bin/old"));
  EXPECT_TRUE(fs::exists(incoming));
  // The generation rises although the swap failed, because the old engine was away from its place
  // for a moment.
  EXPECT_GT(RuntimeMemo::generation(), generation);
}

TEST_F(RuntimeFolderTest, ASwapWithoutAnInUseTestRefusesAndMovesNothing) {
  engine("1.0");
  fs::path incoming = engine(".incoming-" + kUUID);
  // With no way to ask, the swap can't know whether the engine runs, so it must refuse. It gives
  // the general error and not the one that tells the player to quit games.
  folder.enginesRunning = nullptr;
  try {
    folder.place(incoming, runtimes / "1.0");
    FAIL() << "an engine that might run was replaced";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Couldn’t put the new engine in place.");
    EXPECT_EQ(error.code(), IssueCode::engineUpdateFailed);
  }
  EXPECT_TRUE(fs::exists(incoming / "runtime.json"));
  EXPECT_TRUE(fs::exists(runtimes / "1.0/runtime.json"));
  EXPECT_EQ(testing::folderEntries(runtimes),
            (std::vector<std::string>{".incoming-" + kUUID, "1.0"}));
}

TEST_F(RuntimeFolderTest, ASwapThatCantMoveTheOldCopyAsideLeavesBothAlone) {
  fs::path old = engine("1.0");
  fs::path incoming = engine(".incoming-" + kUUID);
  // Here the very first move fails, the one that takes the old copy aside, so there is nothing to
  // undo and both folders stay as they were.
  folder.move = [](const fs::path&, const fs::path&) {
    throw fs::filesystem_error("no", std::make_error_code(std::errc::permission_denied));
  };
  EXPECT_THROW(folder.place(incoming, old), OmbrelError);
  EXPECT_TRUE(fs::exists(old / "runtime.json"));
  EXPECT_TRUE(fs::exists(incoming / "runtime.json"));
}

TEST_F(RuntimeFolderTest, DefaultMoveToAnotherVolumeCopiesTheWholeItemThenRemovesIt) {
  const fs::path incoming = engine(".incoming-" + kUUID);
  writeFile(incoming / "bin/wine", "#!/bin/sh\n");
  fs::permissions(incoming / "bin/wine", fs::perms::owner_all);
  writeFile(incoming / "lib/wine/x86_64-windows/kernel32.dll", "dll");
  fs::create_symlink("lib/wine", incoming / "wine-lib");
  testing::TempDir other;
  // A tmpfs over the other folder makes it a separate file system, where a plain rename fails with
  // EXDEV and the move has to copy. Without mount namespaces there is no answer and the test is
  // skipped.
  const std::optional<std::string> answer = testing::inMountSpace(
      {.mounts = {{.kind = testing::MountStep::Kind::tmpfs, .onto = other.path()}}},
      [&]() -> std::string {
        const fs::path to = other / "1.0";
        RuntimeFolder::defaultMove(incoming, to);
        // symlink_status looks at the entry itself, so even a dangling link left at the old path
        // would be noticed.
        if (fs::exists(fs::symlink_status(incoming))) return "left where it was";
        if (testing::readFile(to / "bin/wine") != "#!/bin/sh\n") return "bin/wine differs";
        if ((fs::status(to / "bin/wine").permissions() & fs::perms::owner_exec) == fs::perms::none)
          return "bin/wine lost its execute bit";
        if (testing::readFile(to / "lib/wine/x86_64-windows/kernel32.dll") != "dll")
          return "the dll differs";
        // The link must arrive as a link with its relative text unchanged. Following it would copy
        // the library a second time, and an absolute target would lead back to the removed folder.
        if (fs::read_symlink(to / "wine-lib") != "lib/wine") return "the link differs";
        if (testing::readFile(to / "runtime.json").empty()) return "no manifest";
        return "";
      });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
}

TEST_F(RuntimeFolderTest, DefaultMoveNeverReplacesAnItem) {
  writeFile(root / "a", "a");
  writeFile(root / "b", "b");
  // A plain POSIX rename would silently replace the file b, so the move has to refuse an existing
  // target. The later move to c shows that the source was still there and usable.
  EXPECT_THROW(RuntimeFolder::defaultMove(root / "a", root / "b"), fs::filesystem_error);
  EXPECT_EQ(testing::readFile(root / "b"), "b");
  RuntimeFolder::defaultMove(root / "a", root / "c");
  EXPECT_EQ(testing::readFile(root / "c"), "a");
  EXPECT_FALSE(fs::exists(root / "a"));
}

TEST_F(RuntimeFolderTest, AnEngineIsInUseWhileAProcessRunsOneOfItsPrograms) {
  fs::path folder1 = engine("1.0");
  // The copy gives the running process an executable path inside the engine folder; starting the
  // system's own sleep would not count as using the engine.
  fs::copy_file("/bin/sleep", folder1 / "bin/sleep");
  fs::permissions(folder1 / "bin/sleep", fs::perms::owner_all);
  fs::create_directory_symlink(folder1, root / "engine-link");
  EXPECT_FALSE(RuntimeFolder::processesUse(folder1));

  Process sleeper = Process::start({.executable = folder1 / "bin/sleep",
                                    .arguments = {"30"},
                                    .lifetime = ChildLifetime::endsWithApp});
  EXPECT_TRUE(RuntimeFolder::processesUse(folder1));
  // The link names the same folder by another path, so paths must be resolved before they are
  // compared.
  EXPECT_TRUE(RuntimeFolder::processesUse(root / "engine-link"));
  // The path of 1.0.1 begins with the text of 1.0, so this guards against comparing paths as plain
  // text without regard to where a folder name ends.
  EXPECT_FALSE(RuntimeFolder::processesUse(engine("1.0.1")));
  sleeper.kill();
  // A kill only sends the signal. Waiting makes sure the process has ended before the folder is
  // asked about again.
  sleeper.wait();
  EXPECT_FALSE(RuntimeFolder::processesUse(folder1));
  EXPECT_FALSE(RuntimeFolder::processesUse(runtimes / "missing"));
}

}  // namespace
}  // namespace ombrel
