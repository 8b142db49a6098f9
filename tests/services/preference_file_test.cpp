/*
 * Exercises PreferenceFile, which keeps preferences as one JSON object on disk, against real files
 * in a temporary folder. A store also holds its values in memory, so the tests check what was
 * saved through the raw file or a second store on the same path. Hooks passed to the store make a
 * chosen step of a write, or a read, fail or linger. Sharing is tried with two stores in one
 * process, and with two child processes that a file lock releases together.
 */
#include "services/preference_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/file_handle.h"
#include "platform/own_file.h"
#include "platform/process.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/process_end.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The "ombrel" folder isn't made here, so a test that begins with a store also relies on the first
// write to create it.
class PreferenceFileTest : public ::testing::Test {
 protected:
  fs::path file() const { return folder / "ombrel" / "preferences.json"; }
  // Gives the bare names of the copies moved out of the way, matched by prefix because the end of
  // the name isn't fixed. Callers join them to the folder again.
  std::vector<std::string> setAside() const {
    std::vector<std::string> names;
    for (const std::string& name : testing::folderNames(folder / "ombrel"))
      if (name.starts_with("preferences.json.damaged-")) names.push_back(name);
    return names;
  }

  testing::TempDataRoot root;
  testing::TempDir folder;
};

TEST_F(PreferenceFileTest, ValuesOutliveTheStoreAndKeepTheirKind) {
  {
    PreferenceFile store(file());
    // A key that was never set reads as nullopt, which stays distinct from a stored false.
    EXPECT_EQ(store.object("ui.keepAwake"), std::nullopt);
    store.set(json(false), "ui.keepAwake");
    // The text "false" next to the boolean false: each must come back as the kind it was saved as.
    store.set(json("false"), "ui.discordStatus");
    store.set(json::array({"a", "b"}), "ui.dismissedTips");
    store.set(json(true), "ui.hideOnPlay");
    // Setting nullopt removes the key, so the next store must not find the true written just
    // before.
    store.set(std::nullopt, "ui.hideOnPlay");
  }
  const PreferenceFile again(file());
  EXPECT_EQ(again.object("ui.keepAwake"), json(false));
  EXPECT_EQ(again.object("ui.discordStatus"), json("false"));
  EXPECT_EQ(again.object("ui.dismissedTips"), json::array({"a", "b"}));
  EXPECT_EQ(again.object("ui.hideOnPlay"), std::nullopt);
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PreferenceFileTest, KeysOfOtherPartsAreKeptWhenOneKeyIsWritten) {
  testing::writeFile(file(), R"({"clips.enabled":true,"ui.menuBarMode":"always"})");
  PreferenceFile store(file());
  // The store was never told about clips.enabled, yet it must write it back. The comparison is on
  // parsed JSON, so spacing and key order don't matter.
  store.set(json("never"), "ui.menuBarMode");
  EXPECT_EQ(json::parse(testing::readFile(file())),
            json({{"clips.enabled", true}, {"ui.menuBarMode", "never"}}));
}

TEST_F(PreferenceFileTest, AnUnreadableFileLeavesTheDefaultsAndLosesNothing) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each case fails for its own reason. The second is valid JSON of the wrong kind, and the third
  // has balanced brackets nested 5000 deep. The last is a valid object whose eight bytes around
  // the text take it just past maxBytes.
  const std::vector<Case> cases{
      {"cut short", R"({"ui.hideOnPlay":tr)"},
      {"not an object", R"(["ui.hideOnPlay"])"},
      {"too deep", std::string(5000, '[') + std::string(5000, ']')},
      {"too large", "{\"k\":\"" + std::string(PreferenceFile::maxBytes, 'x') + "\"}"},
  };
  for (const Case& c : cases) {
    // Starts from an empty place, so that a copy set aside in the previous round isn't counted in
    // this one.
    fs::remove_all(folder / "ombrel");
    testing::writeFile(file(), c.bytes);
    PreferenceFile store(file());
    EXPECT_EQ(store.values(), json::object()) << c.what;
    // Set aside whole, so a write of a new value can't destroy what the file held.
    const std::vector<std::string> aside = setAside();
    ASSERT_EQ(aside.size(), 1u) << c.what;
    EXPECT_EQ(testing::readFile(folder / "ombrel" / aside.front()), c.bytes) << c.what;
    // The damaged file was moved, not copied, which leaves the name free for the write below.
    EXPECT_FALSE(fs::exists(file())) << c.what;
    store.set(json(true), "ui.hideOnPlay");
    EXPECT_EQ(PreferenceFile(file()).object("ui.hideOnPlay"), json(true)) << c.what;
  }
  EXPECT_GE(testing::loggedEvents("preferences", "damaged").size(), cases.size());
}

TEST_F(PreferenceFileTest, ALinkIsNotFollowedAndItsTargetIsNeverWritten) {
  const fs::path elsewhere = folder / "elsewhere.json";
  testing::writeFile(elsewhere, R"({"ui.hideOnPlay":true})");
  fs::create_directories(file().parent_path());
  fs::create_symlink(elsewhere, file());
  PreferenceFile store(file());
  // The target does hold this key, so nullopt shows that the link wasn't read through.
  EXPECT_EQ(store.object("ui.hideOnPlay"), std::nullopt);
  store.set(json(false), "ui.keepAwake");
  EXPECT_EQ(testing::readFile(elsewhere), R"({"ui.hideOnPlay":true})");
  // The write put an ordinary file where the link was, and the target kept its bytes.
  EXPECT_FALSE(fs::is_symlink(file()));
  EXPECT_EQ(PreferenceFile(file()).object("ui.keepAwake"), json(false));
}

TEST_F(PreferenceFileTest, AFailedWriteIsLoggedAndTheValueHoldsForTheRun) {
  // The hook is asked at the steps of a write and returns an errno to fail with, or 0 to go on.
  // Failing the rename stops the write just before the new file would take its name, so no file
  // appears.
  PreferenceFile store(file(), {.failStep = [](AtomicWrite::Step step, const fs::path&) {
                                  return step == AtomicWrite::Step::rename ? EIO : 0;
                                }});
  store.set(json(true), "ui.hideOnPlay");
  EXPECT_EQ(store.object("ui.hideOnPlay"), json(true));
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(testing::loggedEvents("preferences", "save-failed").size(), 1u);
}

// Two copies of the app on different data roots share the file: each write re-reads it and
// changes only its own keys, so neither loses the other's change.
TEST_F(PreferenceFileTest, TwoWritersOfOneFileKeepEachOthersChanges) {
  PreferenceFile first(file());
  PreferenceFile second(file());
  for (int round = 0; round < 20; ++round) {
    first.set(json(round), "ui.first");
    second.set(json(-round), "ui.second");
    // Removes the other writer's key in rounds 0, 5, 10 and 15; the next round sets it again.
    // Round 19 has no removal, so -19 is what remains at the end.
    if (round % 5 == 0) first.set(std::nullopt, "ui.second");
  }
  EXPECT_EQ(json::parse(testing::readFile(file())), json({{"ui.first", 19}, {"ui.second", -19}}));
  // second never set this key: it picked up 19 when its own last write read the file again.
  EXPECT_EQ(second.object("ui.first"), json(19));
  // A removal is a change of its key too, and reaches the other writer's next write.
  second.set(std::nullopt, "ui.first");
  first.set(json(true), "ui.third");
  EXPECT_EQ(json::parse(testing::readFile(file())), json({{"ui.second", -19}, {"ui.third", true}}));
}

// One writer of the next test: it says "r", waits for the test to let go of the lock on
// OMBREL_TEST_START, then sets 15 keys named from OMBREL_TEST_KEYS in OMBREL_TEST_FILE.
OMBREL_CHILD_PROCESS(preferenceFileWriter) {
  const char* start = std::getenv("OMBREL_TEST_START");
  const char* keys = std::getenv("OMBREL_TEST_KEYS");
  const char* file = std::getenv("OMBREL_TEST_FILE");
  // The exit code tells the test what happened: 2 for a setup that went wrong, 1 for a save that
  // failed, 0 for success.
  if (start == nullptr || keys == nullptr || file == nullptr) return 2;
  // Opened here rather than inherited, because a flock lock belongs to the open file: a descriptor
  // shared with the test would share its lock and not wait.
  const FileHandle gate(::open(start, O_RDONLY | O_CLOEXEC));
  if (!gate || ::write(STDOUT_FILENO, "r", 1) != 1) return 2;
  // A shared lock waits for the test's exclusive one but not for the other writer's, so both get
  // through together. A signal may interrupt the wait, in which case it is tried again.
  while (::flock(gate.fd(), LOCK_SH) != 0) {
    if (errno != EINTR) return 2;
  }
  // Each write lingers between its read of the file and its rename, so writers that didn't
  // take turns would write over each other's keys.
  AtomicWrite::Options slow;
  slow.failStep = [](AtomicWrite::Step step, const fs::path&) {
    if (step == AtomicWrite::Step::write) ::usleep(3000);
    return 0;
  };
  PreferenceFile store(file, slow);
  for (int i = 0; i < 15; ++i) store.set(json(i), keys + std::to_string(i));
  return store.saveFailure() ? 1 : 0;
}

TEST_F(PreferenceFileTest, TwoProcessesWritingAtOnceLoseNoKey) {
  // Must equal the number of keys each child sets in its loop, since the final count is worked out
  // from it.
  constexpr int keys = 15;
  // Both writers start together once the test lets go of its lock on the gate.
  const fs::path gatePath = folder / "gate";
  testing::writeFile(gatePath, "");
  const FileHandle gate(::open(gatePath.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(gate);
  // Taken before any child starts, so none can pass the gate early.
  ASSERT_EQ(::flock(gate.fd(), LOCK_EX), 0);
  testing::ScopedEnv started("OMBREL_TEST_START", gatePath.string());
  testing::ScopedEnv named("OMBREL_TEST_FILE", file().string());
  testing::ChildOutput errors("The writers");
  std::vector<Process> writers;
  std::vector<int> readies;
  for (const char* name : {"ui.first.", "ui.second."}) {
    // Lives for one round of the loop, so each writer starts with its own key prefix while the
    // other two variables stay the same for both.
    testing::ScopedEnv prefix("OMBREL_TEST_KEYS", name);
    int ready[2];
    // Close-on-exec keeps these descriptors from leaking into the other child. With the test's
    // copy of the write end closed after the start, a writer that dies closes its pipe and ends
    // the wait at once.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    writers.push_back(Process::start({.executable = testing::thisProgram(),
                                      .arguments = testing::childArguments("preferenceFileWriter"),
                                      .standardOutput = ready[1],
                                      .standardError = errors.fd(),
                                      .lifetime = ChildLifetime::endsWithApp}));
    ::close(ready[1]);
    readies.push_back(ready[0]);
  }
  for (const int ready : readies) {
    pollfd said{ready, POLLIN, 0};
    char byte = 0;
    // A closed pipe also wakes poll, but read then returns 0, so a writer that died fails this
    // check. The wait is at most 60 seconds for each.
    EXPECT_TRUE(::poll(&said, 1, 60'000) == 1 && ::read(ready, &byte, 1) == 1)
        << "a writer never came to the gate";
    ::close(ready);
  }
  ASSERT_EQ(::flock(gate.fd(), LOCK_UN), 0);
  for (Process& writer : writers) {
    const std::optional<ExitStatus> ended = testing::endsWithin(writer, std::chrono::seconds(60));
    ASSERT_TRUE(ended) << "a writer still ran after a minute";
    EXPECT_EQ(*ended, ExitStatus::exited(0));
  }
  const json written = json::parse(testing::readFile(file()));
  // Two writers with 15 keys each make 30. If one had written over the other's change, some would
  // be missing.
  EXPECT_EQ(written.size(), 2u * keys) << written.dump();
}

TEST_F(PreferenceFileTest, ListsChangedByTwoWritersKeepBothWritersChanges) {
  {
    PreferenceFile seed(file());
    seed.set(json::array({"kept", "dropped"}), "ui.hidden");
  }
  PreferenceFile first(file());
  PreferenceFile second(file());
  first.set(json::array({"kept", "dropped", "first"}), "ui.hidden");
  // second still knows the list as "kept", "dropped", so its change is only the added "second".
  // That change is applied to the list now in the file, which is why "first" survives.
  second.set(json::array({"kept", "dropped", "second"}), "ui.hidden");
  EXPECT_EQ(json::parse(testing::readFile(file()))["ui.hidden"],
            json::array({"kept", "dropped", "first", "second"}));
  // A removal holds too, and an item the other writer never saw removed doesn't come back.
  first.set(json::array({"kept", "first"}), "ui.hidden");
  // second last saw "dropped" in the list, so passing it again is no change; only "third" is new.
  // Added to the file's "kept", "first", "second", it gives the four items expected.
  second.set(json::array({"kept", "dropped", "first", "second", "third"}), "ui.hidden");
  EXPECT_EQ(json::parse(testing::readFile(file()))["ui.hidden"],
            json::array({"kept", "first", "second", "third"}));
  // A list that takes the place of another kind of value is written as it is.
  first.set(json(3), "ui.count");
  second.set(json::array({1, 2}), "ui.count");
  EXPECT_EQ(json::parse(testing::readFile(file()))["ui.count"], json::array({1, 2}));
}

// A file that is there but can't be read (EACCES, EIO) is set aside like a damaged one: the next
// change never writes the defaults over what it holds.
TEST_F(PreferenceFileTest, AFileThatCantBeReadIsSetAsideBeforeAnyWrite) {
  const std::string held = R"({"ui.hideOnPlay":true,"ui.menuBarMode":"never"})";
  for (const int failure : {EACCES, EIO}) {
    SCOPED_TRACE(failure);
    fs::remove_all(folder / "ombrel");
    testing::writeFile(file(), held);
    // The file that is there can't be read; once it is set aside, reads go on as usual.
    int reads = 0;
    // Takes the place of the store's own reading: the first call reports the error and no text,
    // and later calls read the real file.
    PreferenceFile store(file(), {}, [&](const fs::path& path, std::error_code& error) {
      if (reads++ == 0) {
        error = std::error_code(failure, std::generic_category());
        return std::optional<std::string>();
      }
      return OwnFile::readText(path, PreferenceFile::maxBytes, error);
    });
    EXPECT_EQ(store.values(), json::object());
    store.set(json(false), "ui.keepAwake");
    const std::vector<std::string> aside = setAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(testing::readFile(folder / "ombrel" / aside.front()), held);
    // Only the new value is there: the old contents stay in the copy set aside and aren't merged
    // in.
    EXPECT_EQ(json::parse(testing::readFile(file())), json({{"ui.keepAwake", false}}));
    EXPECT_GE(reads, 1);
  }
}

TEST_F(PreferenceFileTest, AFailedWriteIsKeptForTheIssueUntilAWriteSucceeds) {
  bool failing = true;
  // The hook holds failing by reference, so changing the variable later changes what this same
  // store meets.
  PreferenceFile store(file(), {.failStep = [&](AtomicWrite::Step step, const fs::path&) {
                                  return failing && step == AtomicWrite::Step::rename ? EIO : 0;
                                }});
  EXPECT_FALSE(store.saveFailure());
  store.set(json(true), "ui.hideOnPlay");
  EXPECT_TRUE(store.saveFailure());
  failing = false;
  // Writes again with no new set(), so the value that failed to save must still be held by the
  // store.
  store.saveAgain();
  EXPECT_FALSE(store.saveFailure());
  EXPECT_EQ(PreferenceFile(file()).object("ui.hideOnPlay"), json(true));
}

TEST(PreferenceFilePlace, TheFileLiesInTheConfigHome) {
  testing::ScopedEnv config("XDG_CONFIG_HOME", "/tmp/somewhere");
  EXPECT_EQ(PreferenceFile::standardFile(), fs::path("/tmp/somewhere/ombrel/preferences.json"));
  // Replaces the value above. The XDG rules want an absolute path, so a relative one is passed
  // over; the fallback depends on the machine, and only its file name and being absolute are
  // checked.
  testing::ScopedEnv relative("XDG_CONFIG_HOME", "relative");
  EXPECT_EQ(PreferenceFile::standardFile().filename(), "preferences.json");
  EXPECT_TRUE(PreferenceFile::standardFile().is_absolute());
}

}  // namespace
}  // namespace ombrel
