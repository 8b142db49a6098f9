/*
 * Tests how the library store takes edits in memory and writes them to disk in the background.
 * Edits give a pending library that readers see at once, while a writer thread spaces out the
 * saves and backs off when they fail. The fixture replaces the clock and hooks into the file
 * steps, so a test can stop the writer at a chosen point, act, and let it go. Further tests cover
 * when a file already read may be reused, how a damaged file is handled, and the shared store. The
 * crash tests run this program as a child process and kill it during its saves.
 */
#include "library/library_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "library/library_collections.h"
#include "platform/atomic_write.h"
#include "platform/process.h"
#include "support/child_process.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// The smallest entry the tests need: the title equals the id, and launch method and number keep
// their defaults.
LibraryEntry entry(const std::string& id) {
  return LibraryEntry{.id = GameID{id}, .title = id, .bottle = BottleID::games()};
}

// Polls for something another thread brings about. It gives up after 5000 sleeps of a millisecond,
// at least five seconds, and returns false instead of failing, so callers have to assert the
// result.
template <class Predicate>
bool eventually(Predicate predicate) {
  for (int i = 0; i < 5000; ++i) {
    if (predicate()) return true;
    std::this_thread::sleep_for(1ms);
  }
  // One more try after the last sleep, so a change during that sleep still counts.
  return predicate();
}

// Counts the replacements of library.json and can fail them or hold them. A write is counted
// just before its rename: the file is there once the store is idle again.
struct WriteProbe {
  // Steps on other paths pass through uncounted. The path is filled in by makeStore, before a
  // store can take a step.
  std::filesystem::path url;
  // These fields are atomic because the writer thread and the test thread use them at the same
  // time.
  std::atomic<int> writes{0};
  std::atomic<int> failWith{0};
  std::atomic<bool> hold{false};
  // Set once the writer has reached the hold, which tells a test that the write is really parked.
  // It isn't cleared on release, so it marks the first hold of a probe and no later one.
  std::atomic<bool> held{false};

  // The returned hook refers to this probe, so the probe has to outlive the store. A result of
  // zero lets the step go on; any other value is the error number the step fails with.
  JSONStore::Seams seams() {
    return {.now = {},
            .failStep = [this](JSONStore::FileStep step, const std::filesystem::path& path) {
              if (step != JSONStore::FileStep::rename || path != url) return 0;
              while (hold) {
                held = true;
                std::this_thread::sleep_for(1ms);
              }
              // Read after the hold, so a test can park a write, choose an error and then release
              // it into that error. A failed rename isn't counted in `writes`.
              if (failWith != 0) return failWith.load();
              writes += 1;
              return 0;
            }};
  }
};

// A fake clock whose sleeps are recorded and, while `gate` is closed, wait for it.
struct SleepLog {
  FakeClock clock;
  std::mutex lock;
  std::condition_variable opened;
  // Open by default, so sleeps return at once and a test with long intervals doesn't spend real
  // time on them.
  bool gateOpen = true;
  std::vector<Clock::Duration> sleeps;

  SleepLog() {
    // The length is recorded before the wait, so a test can see a sleep that is still going on.
    // Waiting gives up the lock, which is what lets setGate and recorded run meanwhile.
    clock.onSleep = [this](Clock::Duration duration) {
      std::unique_lock guard(lock);
      sleeps.push_back(duration);
      opened.wait(guard, [&] { return gateOpen; });
    };
  }
  void setGate(bool open) {
    std::scoped_lock guard(lock);
    gateOpen = open;
    opened.notify_all();
  }
  // Returns a copy made under the lock, because the writer may add to the list at any moment.
  std::vector<Clock::Duration> recorded() {
    std::scoped_lock guard(lock);
    return sleeps;
  }
};

class LibraryStoreTest : public ::testing::Test {
 protected:
  // Lets the writer go before the store is destroyed: a failed assertion that returns with the
  // gate closed or a write held must fail the test, not leave its end waiting for ever.
  struct ReleaseThenDelete {
    // Raw pointers into the fixture. They stay valid because a store is a local of the test body,
    // while the probe and the sleep log are members that live until after it.
    WriteProbe* probe;
    SleepLog* sleeps;
    void operator()(LibraryStore* store) const {
      probe->hold = false;
      sleeps->setGate(true);
      delete store;
    }
  };
  using Store = std::unique_ptr<LibraryStore, ReleaseThenDelete>;

  // Each store gets a file state of its own, so what one store knows of the file isn't passed to
  // the next. The probe and the sleep log are shared by all stores of a test, and their counts add
  // up across them.
  Store makeStore(std::chrono::nanoseconds interval = 1s) {
    probe.url = root / "library.json";
    return Store(new LibraryStore(probe.url,
                                  LibraryStore::Options{.interval = interval,
                                                        .clock = &sleeps.clock,
                                                        .state = std::make_shared<JSONStoreState>(),
                                                        .seams = probe.seams()}),
                 ReleaseThenDelete{&probe, &sleeps});
  }
  // Reads past the store, so pending edits don't show. A file that can't be loaded gives an empty
  // library, the same as a missing one.
  LibraryFile onDisk() {
    auto loaded = LibraryFile::load(JSONStore(probe.url, std::make_shared<JSONStoreState>()));
    return loaded ? loaded->file : LibraryFile{};
  }

  testing::TempDataRoot root;
  WriteProbe probe;
  SleepLog sleeps;
};

// With no earlier save there is no interval to wait out, so no sleep may be recorded.
TEST_F(LibraryStoreTest, FirstUpdateIsWrittenAtOnce) {
  auto store = makeStore();
  store->update([](LibraryFile& file) { file.entries.push_back(entry("a")); });
  ASSERT_TRUE(eventually([&] { return probe.writes == 1 && store->idle(); }));
  EXPECT_TRUE(sleeps.recorded().empty());
  EXPECT_EQ(onDisk().entries.size(), 1u);
  EXPECT_EQ(store->revision(), 1);
}

TEST_F(LibraryStoreTest, BurstOfUpdatesMakesOneWriteAfterTheRestOfTheInterval) {
  auto store = makeStore();
  store->update([](LibraryFile& file) { file.entries.push_back(entry("first")); });
  ASSERT_TRUE(eventually([&] { return probe.writes == 1 && store->idle(); }));
  // Half of the one-second interval has passed since the first write, so the writer should sleep
  // for the other 500 ms and no longer.
  sleeps.clock.advance(500ms);
  // Closed before the burst, so the writer can't wake between two of the ten updates and split
  // them over two writes. The revision still counts each of them: 1 + 10 = 11.
  sleeps.setGate(false);
  for (int i = 0; i < 10; ++i) {
    store->update(
        [i](LibraryFile& file) { file.entries.push_back(entry("burst" + std::to_string(i))); });
  }
  sleeps.setGate(true);
  ASSERT_TRUE(eventually([&] { return probe.writes == 2 && store->idle(); }));
  EXPECT_EQ(probe.writes, 2);
  EXPECT_EQ(sleeps.recorded(), std::vector<Clock::Duration>{500ms});
  EXPECT_EQ(onDisk().entries.size(), 11u);
  EXPECT_EQ(onDisk().entries.back().id.rawValue, "burst9");
  EXPECT_EQ(store->revision(), 11);
}

TEST_F(LibraryStoreTest, UnchangedUpdateNeitherCountsNorWrites) {
  auto store = makeStore();
  store->update([](LibraryFile&) {});
  // Gives the writer thread real time in which a wrong write would show up.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(store->revision(), 0);
  EXPECT_EQ(probe.writes, 0);
  EXPECT_FALSE(std::filesystem::exists(probe.url));
}

TEST_F(LibraryStoreTest, ChangeDuringAWriteStaysPendingAndIsWrittenAnIntervalLater) {
  auto store = makeStore();
  probe.hold = true;
  store->update([](LibraryFile& file) { file.entries.push_back(entry("a")); });
  ASSERT_TRUE(eventually([&] { return probe.held.load(); }));
  // The first write is parked at its rename with only a in it, so b can't be part of it. It must
  // be kept for a second write, one full interval later as the fake clock hasn't moved.
  store->update([](LibraryFile& file) { file.entries.push_back(entry("b")); });
  probe.hold = false;
  ASSERT_TRUE(eventually([&] { return probe.writes == 2 && store->idle(); }));
  EXPECT_EQ(sleeps.recorded(), std::vector<Clock::Duration>{1s});
  EXPECT_EQ(onDisk().entries.size(), 2u);
}

TEST_F(LibraryStoreTest, FailingDiskBacksOffToFiveMinutesAndRecovers) {
  auto store = makeStore();
  probe.failWith = EIO;
  store->update([](LibraryFile& file) { file.entries.push_back(entry("a")); });
  // Twelve sleeps are awaited though eleven are compared, so the compared ones are surely
  // complete. The writer keeps retrying until the gate closes, and the list may be longer.
  ASSERT_TRUE(eventually([&] { return sleeps.recorded().size() >= 12; }));
  EXPECT_TRUE(store->hasFailedSave());
  sleeps.setGate(false);
  probe.failWith = 0;
  const auto seen = sleeps.recorded();
  // The delay doubles from the one-second interval: 1, 2, 4 and on to 256. The next would be 512,
  // which is cut to 300 seconds, and it stays there.
  const std::vector<Clock::Duration> expected{1s,  2s,   4s,   8s,   16s, 32s,
                                              64s, 128s, 256s, 300s, 300s};
  EXPECT_EQ(std::vector<Clock::Duration>(seen.begin(), seen.begin() + 11), expected);
  sleeps.setGate(true);
  ASSERT_TRUE(eventually([&] { return probe.writes == 1; }));
  // Awaited separately, because the probe counts a write just before the rename, when the store
  // doesn't know yet that the save worked.
  ASSERT_TRUE(eventually([&] { return !store->hasFailedSave(); }));
  EXPECT_EQ(onDisk().entries.size(), 1u);
}

// The delay is the interval times two to the power of failures less one, at most 300 seconds: with
// 1s, 9 failures give 256s and 10 give 300s. Zero failures count like one. The huge counts check
// that the doubling can't overflow into a short or negative delay.
TEST(LibraryStoreRetry, DelayTable) {
  struct Case {
    std::int64_t failures;
    std::chrono::nanoseconds delay;
  };
  for (const Case& c : std::vector<Case>{{0, 1s},
                                         {1, 1s},
                                         {2, 2s},
                                         {9, 256s},
                                         {10, 300s},
                                         {17, 300s},
                                         {1'000'000, 300s},
                                         {INT64_MAX, 300s}}) {
    EXPECT_EQ(LibraryStore::retryDelay(1s, c.failures), c.delay) << c.failures;
  }
  // The doubling starts from the interval that is passed in: 10 ms, 20 ms, then 40 ms at the third
  // failure.
  EXPECT_EQ(LibraryStore::retryDelay(10ms, 3), 40ms);
}

TEST_F(LibraryStoreTest, FlushWritesPendingAndPassesFailureOn) {
  auto store = makeStore();
  // With nothing pending, a flush must neither throw nor create a file.
  EXPECT_NO_THROW(store->flush());
  EXPECT_EQ(probe.writes, 0);

  probe.hold = true;  // keeps the writer thread away while the test flushes
  store->update([](LibraryFile& file) { file.entries.push_back(entry("a")); });
  ASSERT_TRUE(eventually([&] { return probe.held.load(); }));
  // Chosen while the write is parked, so that this very write fails once it is released.
  probe.failWith = ENOSPC;
  probe.hold = false;
  ASSERT_TRUE(eventually([&] { return store->hasFailedSave(); }));
  // Stops the writer at its next sleep, so that a retry of its own can't clear the failure before
  // the checks below.
  sleeps.setGate(false);
  EXPECT_ANY_THROW(store->flush());
  EXPECT_TRUE(store->hasFailedSave());
  // The failure is kept for whoever tells the player.
  ASSERT_TRUE(store->saveFailure());
  EXPECT_THROW(std::rethrow_exception(store->saveFailure()), std::exception);
  // The failed save must not lose the edit: it stays pending and is still what a load returns.
  EXPECT_EQ(store->load().entries.size(), 1u);
  probe.failWith = 0;
  // The flush saves the kept edit on the test's own thread while the writer sleeps, and its
  // success clears both the flag and the stored exception.
  EXPECT_NO_THROW(store->flush());
  EXPECT_FALSE(store->hasFailedSave());
  EXPECT_FALSE(store->saveFailure());
  EXPECT_EQ(onDisk().entries.size(), 1u);
  sleeps.setGate(true);
}

TEST_F(LibraryStoreTest, LoadGivesThePendingLibraryOverTheFile) {
  auto store = makeStore();
  store->update([](LibraryFile& file) { file.entries.push_back(entry("a")); });
  ASSERT_TRUE(eventually([&] { return probe.writes == 1 && store->idle(); }));
  // The second edit has to wait out the interval and stops at the closed gate, and the error would
  // keep it off the disk even if it got further. So the store holds two games while the file has
  // one.
  sleeps.setGate(false);
  probe.failWith = EIO;
  store->update([](LibraryFile& file) { file.entries.push_back(entry("b")); });
  EXPECT_EQ(store->load().entries.size(), 2u);
  EXPECT_EQ(onDisk().entries.size(), 1u);
  probe.failWith = 0;
  sleeps.setGate(true);
}

TEST_F(LibraryStoreTest, MissingFileLoadsAsAnEmptyLibrary) {
  auto store = makeStore();
  EXPECT_EQ(store->load(), LibraryFile{});
  // A library made without a file still carries schema number 1.
  EXPECT_EQ(store->load().schema, 1);
}

// Writes library.json under the given ids as a new file in its place, as a save does.
void replaceLibrary(const std::filesystem::path& url, const std::vector<std::string>& ids) {
  LibraryFile file;
  for (const std::string& id : ids) file.entries.push_back(entry(id));
  const std::filesystem::path next = url.string() + ".next";
  // The stream is a temporary that ends with the statement, so the text is flushed and the file
  // closed before the rename puts it in place.
  std::ofstream(next) << nlohmann::json(file).dump();
  std::filesystem::rename(next, url);
}

std::vector<std::string> idsOf(const LibraryFile& file) {
  std::vector<std::string> ids;
  for (const LibraryEntry& game : file.entries) ids.push_back(game.id.rawValue);
  return ids;
}

// An edit runs on one copy and hands that very library to the writer and to its caller; a
// library handed out earlier never changes under its holder.
TEST_F(LibraryStoreTest, AnEditSharesTheLibraryItLeavesAndKeepsWhatItHandedOut) {
  auto store = makeStore();
  // The first write is held at its rename, so the edits below stay pending.
  probe.hold = true;
  // The cases run in order on one store, each building on the library the previous one left. Index
  // 0 in the later cases is the game the first one adds.
  struct Case {
    const char* name;
    std::function<void(LibraryFile&)> change;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"adds a game", [](LibraryFile& file) { file.entries.push_back(entry("a")); }, true},
      {"changes nothing", [](LibraryFile&) {}, false},
      {"changes a title and back",
       [](LibraryFile& file) {
         // Whether an edit counts is decided by comparing the library before and after, not by
         // whether something was assigned on the way.
         file.entries[0].title = "changed";
         file.entries[0].title = "a";
       },
       false},
      {"renames a game", [](LibraryFile& file) { file.entries[0].title = "renamed"; }, true},
      {"adds another", [](LibraryFile& file) { file.entries.push_back(entry("b")); }, true},
  };
  std::shared_ptr<const LibraryFile> last;
  for (const Case& c : cases) {
    const std::shared_ptr<const LibraryFile> before = store->current();
    // A full copy by value, taken to show later that the library behind `before` wasn't altered by
    // the edit.
    const LibraryFile held = *before;
    const std::int64_t revision = store->revision();
    const LibraryStore::Edit edit = store->edit(c.change);
    EXPECT_EQ(edit.changed, c.changed) << c.name;
    EXPECT_EQ(store->revision(), revision + (c.changed ? 1 : 0)) << c.name;
    if (c.changed) {
      EXPECT_NE(*edit.file, held) << c.name;
      EXPECT_EQ(store->current(), edit.file) << c.name;
    } else if (last) {
      // An edit without effect has to hand back the very same object, not just an equal one. This
      // is asked once an earlier edit has left a library to share.
      EXPECT_EQ(edit.file, before) << c.name;
    }
    EXPECT_EQ(*before, held) << c.name;
    EXPECT_EQ(store->load(), *edit.file) << c.name;
    last = edit.file;
  }
  // Waits until the first write is really parked before letting it go. After that the store still
  // has to write the later edits, so the test waits for it to be idle.
  ASSERT_TRUE(eventually([&] { return probe.held.load(); }));
  probe.hold = false;
  ASSERT_TRUE(eventually([&] { return store->idle(); }));
  EXPECT_EQ(onDisk(), *last);
  EXPECT_EQ(idsOf(*last), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(last->entries[0].title, "renamed");
}

TEST_F(LibraryStoreTest, APreloadedLibraryIsTakenOnlyWhileTheFileIsTheOneRead) {
  using Ids = std::vector<std::string>;
  struct Case {
    const char* name;
    // Null means that there is no file when the preload runs. A file that appears afterwards must
    // still be loaded, so a remembered absence mustn't be taken as the answer.
    std::optional<Ids> before;
    // Done between the preload and the first load.
    std::function<void(const std::filesystem::path&)> meanwhile;
    Ids first;
  };
  const std::vector<Case> cases = {
      {"unchanged", Ids{"a", "b"}, {}, {"a", "b"}},
      {"replaced", Ids{"a"}, [](const auto& url) { replaceLibrary(url, {"c"}); }, {"c"}},
      {"made", std::nullopt, [](const auto& url) { replaceLibrary(url, {"d"}); }, {"d"}},
      {"removed", Ids{"a"}, [](const auto& url) { std::filesystem::remove(url); }, {}},
      {"rewritten in place", Ids{"a"},
       [](const auto& url) {
         // The existing file is written over rather than swapped for a new one. The change has to
         // be noticed all the same; here the length changes too, from one entry to two.
         LibraryFile file;
         file.entries = {entry("e"), entry("f")};
         std::ofstream(url, std::ios::trunc) << nlohmann::json(file).dump();
       },
       {"e", "f"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Clears what the previous case left, so that a case without a starting file really has none.
    std::filesystem::remove(root / "library.json");
    if (test.before) replaceLibrary(root / "library.json", *test.before);
    auto store = makeStore();
    store->preload();
    if (test.meanwhile) test.meanwhile(probe.url);
    EXPECT_EQ(idsOf(store->load()), test.first);
    // Only the first load takes it: later ones read the file as it is then.
    replaceLibrary(probe.url, {"later"});
    EXPECT_EQ(idsOf(store->load()), Ids{"later"});
  }
}

TEST_F(LibraryStoreTest, APreloadedLibraryGivesWayToAPendingChangeAndToItsWrite) {
  replaceLibrary(root / "library.json", {"a"});
  auto store = makeStore();
  store->preload();
  // The edit starts from the library in the file, so the result holds a and b. Neither the load
  // before the write nor the one after it may fall back to the preloaded library with a alone.
  store->update([](LibraryFile& file) { file.entries.push_back(entry("b")); });
  EXPECT_EQ(idsOf(store->load()), (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(eventually([&] { return probe.writes == 1 && store->idle(); }));
  EXPECT_EQ(idsOf(store->load()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(LibraryStoreTest, AFileStillTheOneLastReadIsNotReadAgain) {
  using Ids = std::vector<std::string>;
  const std::filesystem::path url = root / "library.json";
  struct Case {
    const char* name;
    bool preloaded;
    // Done between the first load and the second.
    std::function<void()> meanwhile;
    Ids second;
    // Reads over the whole case, with the preload counted as one: preload, load and load again of
    // an unchanged file come to a single read. Any change in between, removal included, costs a
    // second one.
    std::int64_t reads;
  };
  const std::vector<Case> cases = {
      {"unchanged", false, {}, {"a", "b"}, 1},
      {"unchanged after the read-ahead", true, {}, {"a", "b"}, 1},
      {"replaced", false, [&] { replaceLibrary(url, {"c"}); }, {"c"}, 2},
      {"replaced after the read-ahead", true, [&] { replaceLibrary(url, {"c"}); }, {"c"}, 2},
      {"rewritten in place", false,
       [&] {
         LibraryFile file;
         file.entries = {entry("e"), entry("f"), entry("g")};
         std::ofstream(url, std::ios::trunc) << nlohmann::json(file).dump();
       },
       {"e", "f", "g"}, 2},
      {"removed", false, [&] { std::filesystem::remove(url); }, {}, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::filesystem::remove(url);
    replaceLibrary(url, {"a", "b"});
    // A new store for each case, so the read count starts from zero.
    auto store = makeStore();
    if (test.preloaded) store->preload();
    EXPECT_EQ(idsOf(store->load()), (Ids{"a", "b"}));
    if (test.meanwhile) test.meanwhile();
    EXPECT_EQ(idsOf(store->load()), test.second);
    EXPECT_EQ(store->fileReads(), test.reads);
  }
}

TEST_F(LibraryStoreTest, AReadThatDroppedItemsAndTheFileAWriteLeftAreReadAgain) {
  const std::filesystem::path url = root / "library.json";
  // An entry the app can't start is dropped, logged and kept aside on every read.
  nlohmann::json lossy = nlohmann::json(LibraryFile{.entries = {entry("a"), entry("b")}});
  // Gives b a launch kind that doesn't load, so each load returns only a. Because the result holds
  // less than the file, it isn't reused, and two loads make two reads.
  lossy["entries"][1]["launch"] = {{"kind", "cloud"}, {"url", "https://play.example.com/"}};
  std::ofstream(url) << lossy.dump();
  auto store = makeStore();
  EXPECT_EQ(idsOf(store->load()), std::vector<std::string>{"a"});
  EXPECT_EQ(idsOf(store->load()), std::vector<std::string>{"a"});
  EXPECT_EQ(store->fileReads(), 2);

  // A write makes a new file: the next read takes it from disk.
  replaceLibrary(url, {"a"});
  EXPECT_EQ(idsOf(store->load()), std::vector<std::string>{"a"});
  store->update([](LibraryFile& file) { file.entries.push_back(entry("b")); });
  ASSERT_TRUE(eventually([&] { return probe.writes == 1 && store->idle(); }));
  EXPECT_EQ(idsOf(store->load()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(idsOf(store->load()), (std::vector<std::string>{"a", "b"}));
  // Two reads of the file with the dropped entry, one of the replaced file and one after the
  // store's own write make 4. The last load finds the file unchanged and adds none.
  EXPECT_EQ(store->fileReads(), 4);
}

TEST_F(LibraryStoreTest, APreloadOfADamagedFileEndsAsAPlainLoadDoes) {
  const std::filesystem::path url = root / "library.json";
  for (const bool preloaded : {false, true}) {
    SCOPED_TRACE(preloaded ? "preloaded" : "plain");
    // The same folder serves both rounds, so everything the first round left is removed, whatever
    // was set aside from the damaged file included.
    for (const auto& item : std::filesystem::directory_iterator(root.path()))
      std::filesystem::remove_all(item.path());
    replaceLibrary(url, {"kept"});
    std::filesystem::copy_file(url, url.string() + ".bak");
    // Cuts the JSON off in the middle. The whole copy beside it, under the .bak name, is what the
    // load must come back with, preloaded or not.
    std::ofstream(url, std::ios::trunc) << "{\"entries\": [";
    auto store = makeStore();
    if (preloaded) store->preload();
    EXPECT_EQ(idsOf(store->load()), std::vector<std::string>{"kept"});
    EXPECT_EQ(idsOf(onDisk()), std::vector<std::string>{"kept"});
  }
}

// Tests give each test a data root of its own in one process; the shared store and
// collections must follow it rather than keep the first test's files.
TEST(SharedLibraryFiles, FollowANewDataRootAndKeepAnOverride) {
  testing::TempDataRoot first;
  const std::shared_ptr<LibraryStore> firstStore = LibraryStore::shared();
  EXPECT_EQ(firstStore->url(), first / "library.json");
  // Stored under the first data root. If the shared collections weren't made anew for the second
  // root, the favourite would still show there.
  LibraryCollections::shared()->setFavorite("steam:10", true);
  {
    testing::TempDataRoot second;
    EXPECT_EQ(LibraryStore::shared()->url(), second / "library.json");
    EXPECT_FALSE(LibraryCollections::shared()->isFavorite("steam:10"));
    auto own = std::make_shared<LibraryStore>(second / "own.json");
    // The override lasts as long as this object. A third data root is opened while it is alive,
    // and the shared store must remain the one put in place instead of following the new root.
    const auto scope = LibraryStore::sharedHolder().override(own);
    testing::TempDataRoot third;
    EXPECT_EQ(LibraryStore::shared(), own) << "a store put in place stays in place";
  }
}

TEST(RemoveFromYourGames, KeepsArtworkOnlyChoices) {
  struct Case {
    const char* name;
    std::optional<PersonalChoices> before;
    std::optional<PersonalChoices> after;
  };
  // Removing a game drops a record that says nothing else, but one with artwork is kept with its
  // flag turned off, so the player's picture isn't lost.
  const PersonalChoices art{.inYourGames = true, .artwork = ArtChoice{}};
  PersonalChoices artAfter = art;
  artAfter.inYourGames = false;
  for (const Case& c :
       std::vector<Case>{{"none", std::nullopt, std::nullopt},
                         {"only in your games", PersonalChoices{true, {}}, std::nullopt},
                         {"with artwork", art, artAfter}}) {
    LibraryFile file;
    // The id a is there twice: both entries must go, which leaves b alone.
    file.entries = {entry("a"), entry("b"), entry("a")};
    if (c.before) file.personal["a"] = *c.before;
    removeFromYourGames(file, "a");
    ASSERT_EQ(file.entries.size(), 1u) << c.name;
    EXPECT_TRUE(file.tombstones.empty()) << c.name;
    const auto found = file.personal.find("a");
    // A missing record is turned into null, so that "no record" and "a record with these values"
    // can be compared in one step.
    EXPECT_EQ(found == file.personal.end() ? std::nullopt : std::optional(found->second), c.after)
        << c.name;
  }
}

// The child of the crash test: adds one entry after another and reports, on standard
// output, the count of every library it saw completely written.
OMBREL_CHILD_PROCESS(libraryStoreWriter) {
  const char* path = std::getenv("OMBREL_TEST_LIBRARY");
  if (path == nullptr) return 2;
  LibraryStore store(path, LibraryStore::Options{.interval = 1ms});
  // The numbering goes on from the entries already on disk, so across restarts n stays equal to
  // the number of entries. The parent relies on this when it compares a reported n with the size
  // of the file.
  const std::size_t start = store.load().entries.size();
  // Never ends by itself; the parent kills it.
  for (std::size_t n = start + 1;; ++n) {
    store.update(
        [n](LibraryFile& file) { file.entries.push_back(entry("game-" + std::to_string(n))); });
    // Flushing one time in three leaves the other updates to the writer thread, so a kill can land
    // with edits pending or during a background write.
    if (n % 3 == 0) {
      store.flush();
      // Reported after the flush has returned. The other way round, the parent could expect a
      // library that never reached the disk.
      const std::string line = std::to_string(n) + "\n";
      // Written straight to the descriptor, with no buffer in the process that a kill could throw
      // away.
      if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) return 3;
    }
  }
}

// The child of the leftovers test: one save of library.json, killed just before the step
// OMBREL_TEST_DYING names ("write": its temporary made and still empty; "rename": written whole).
OMBREL_CHILD_PROCESS(libraryStoreKilledSave) {
  const char* path = std::getenv("OMBREL_TEST_LIBRARY");
  const char* dying = std::getenv("OMBREL_TEST_DYING");
  if (path == nullptr || dying == nullptr) return 2;
  // Any value other than "write" selects the rename.
  const JSONStore::FileStep step =
      std::string_view(dying) == "write" ? JSONStore::FileStep::write : JSONStore::FileStep::rename;
  LibraryStore store(
      path, LibraryStore::Options{
                .interval = 1ms,
                .seams = {.now = {}, .failStep = [&](JSONStore::FileStep at, const std::filesystem::path& file) {
                            // The path is checked too, so a save of another file doesn't set it
                            // off. SIGKILL can't be caught, so no destructor or cleanup runs and
                            // the temporary stays behind.
                            if (at == step && file == path) ::kill(::getpid(), SIGKILL);
                            return 0;
                          }}});
  store.update([](LibraryFile& file) { file.entries.push_back(entry("killed")); });
  // Forces the save on this thread if the writer hasn't begun it yet. Exit code 3 would mean that
  // the process lived through its save.
  store.flush();
  return 3;
}

// What killed saves leave, with names of other files beside them: the next start clears the
// saves' own temporaries, and so does the next save, and nothing else goes.
TEST(LibraryStoreLeftovers, TheNextStartOrSaveClearsWhatKilledSavesLeft) {
  for (const bool saving : {false, true}) {
    SCOPED_TRACE(saving ? "the next save" : "the next start");
    testing::TempDataRoot root;
    const std::filesystem::path url = root / "library.json";
    testing::writeFile(url, R"({"entries":[]})");
    testing::ScopedEnv library("OMBREL_TEST_LIBRARY", url.string());
    // Three saves die one after another. A later child may clear what an earlier one left when it
    // starts, so just one leftover is required below, and the last child provides it.
    for (const char* dying : {"write", "rename", "write"}) {
      testing::ScopedEnv step("OMBREL_TEST_DYING", dying);
      Process child =
          Process::start({.executable = testing::thisProgram(),
                          .arguments = testing::childArguments("libraryStoreKilledSave"),
                          .lifetime = ChildLifetime::endsWithApp});
      child.wait();
    }
    // Close to a temporary's name without being one of this file: another file's temporary, a
    // dotted name with a different ending, and one without the leading dot. They stand in the
    // order in which the folder's names are compared with them.
    const std::vector<std::string> others = {".games.json.AbCd12", ".library.json.notes",
                                             "library.json", "library.json.AbCd12"};
    for (const std::string& name : others)
      if (name != "library.json") testing::writeFile(root / name, "someone else's");
    std::vector<std::string> temporaries;
    for (const std::string& name : testing::folderNames(root.path()))
      if (AtomicWrite::isTemporaryName(name, "library.json")) temporaries.push_back(name);
    // Without this check the test would also pass when the killed saves had left nothing.
    ASSERT_GE(temporaries.size(), 1u) << "the killed saves left nothing to clear";

    {
      // In a block of its own, so the store is destroyed and its writer gone before the folder is
      // listed.
      LibraryStore store(
          url, LibraryStore::Options{.interval = 1ms, .state = std::make_shared<JSONStoreState>()});
      if (saving) {
        store.update([](LibraryFile& file) { file.entries.push_back(entry("saved")); });
        store.flush();
      }
    }
    std::vector<std::string> left;
    // The log folder and the backup can come from the run itself, so they don't count as
    // leftovers.
    for (const std::string& name : testing::folderNames(root.path()))
      if (name != "logs" && name != "library.json.bak") left.push_back(name);
    EXPECT_EQ(left, others);
  }
}

TEST(LibraryStoreCrash, SigkillNeverLeavesLessThanTheLastCompleteWrite) {
  testing::TempDataRoot root;
  const auto url = root / "library.json";
  testing::ScopedEnv library("OMBREL_TEST_LIBRARY", url.string());
  // The fixed seed repeats the same row of waits on each run. Where in the child's work a kill
  // lands still depends on timing.
  std::mt19937 random(20261227);
  std::uniform_int_distribution<int> wait(0, 30);
  // Carried over from round to round, as is the file: later rounds build on the library the killed
  // children left, and its size may never fall below the best report so far.
  std::size_t lastComplete = 0;
  for (int round = 0; round < 40; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Process child = Process::start({.executable = testing::thisProgram(),
                                    .arguments = testing::childArguments("libraryStoreWriter"),
                                    .standardOutput = fds[1],
                                    .lifetime = ChildLifetime::endsWithApp});
    ::close(fds[1]);
    // The kill lands at a random moment once the child writes (slow starts under sanitizers
    // would otherwise kill it before its first write).
    std::string output;
    char buffer[4096];
    // Waits for one whole line, which proves that the child has completed a save. If the child
    // ends early, the read returns zero or less and the loop stops instead of hanging.
    while (output.find('\n') == std::string::npos) {
      const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      output.append(buffer, static_cast<std::size_t>(got));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(wait(random)));
    ::kill(child.pid(), SIGKILL);
    child.wait();
    // Takes in the reports the child made before it died. The parent has closed its own write end,
    // so with the child gone the read returns zero and the loop ends.
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
      output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    for (std::size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos;
         at = end + 1) {
      // Only text up to a newline is counted, so a report cut off at the end is ignored: "3\n6\n"
      // gives 6, and a trailing "9" without its newline adds nothing.
      lastComplete = std::max<std::size_t>(lastComplete, std::stoul(output.substr(at, end - at)));
    }
    auto loaded = LibraryFile::load(JSONStore(url, std::make_shared<JSONStoreState>()));
    const std::size_t count = loaded ? loaded->file.entries.size() : 0;
    // The file may hold more than was reported, because the child also writes between reports:
    // after a report of 6, finding 7 or 8 entries is fine and 5 is not.
    ASSERT_GE(count, lastComplete) << "round " << round;
    // Until a save has been reported the file may be missing, which counts as zero entries. From
    // the first report on it must load after every kill.
    if (lastComplete > 0) {
      ASSERT_TRUE(loaded.has_value());
    }
  }
  // If no round had reported a save, the comparisons above would all have been with zero and
  // proved nothing.
  EXPECT_GT(lastComplete, 0u);
}

}  // namespace
}  // namespace ombrel
