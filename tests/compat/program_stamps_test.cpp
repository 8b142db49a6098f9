/*
 * Checks the record of each game's program size and modification time, from which a later look
 * tells whether the program was updated. A file is turned into a stamp, record() saves the stamp
 * under the game's id in one JSON file, and changed() compares a fresh stamp with the saved one.
 * The tests share a fixture that makes a program with a known size and time, and some pass a store
 * with hooks to count writes or make one fail. Reading is tested apart from that, on JSON values
 * given straight to decode().
 */
#include "compat/program_stamps.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/decoding_error.h"
#include "core/paths.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::readFile;
using testing::writeFile;

// Sets access and modification time alike. The last argument 0 means that a link is followed to
// its target. A failed ASSERT_EQ leaves only this helper, not the test that called it.
void setModified(const fs::path& file, std::int64_t seconds, std::int64_t nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class ProgramStampsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This state belongs to the whole process, so it is cleared before each test lest an earlier
    // one be felt here.
    JSONStoreState::sharedHolder().set(nullptr);
    program = root / "game.exe";
    writeFile(program, std::string(2048, 'x'));
    // Has to follow writeFile(), which would set the time to now. Size and time together give the
    // key "2048|1700000000500".
    setModified(program, 1'700'000'000, 500'000'000);
  }

  // Counts the record files written through the store.
  JSONStore countingStore() {
    // The hook is asked before a file step: 0 lets the step go on, and an error number makes it
    // fail. The rename that puts the record in place stands for one finished save, so counting it
    // counts saves. The hook holds this fixture's address, so the store must not outlive the test.
    JSONStore::Seams seams;
    seams.failStep = [this](JSONStore::FileStep step, const fs::path& target) {
      if (step == JSONStore::FileStep::rename && target.filename() == "played-programs.json") {
        ++writes;
      }
      return 0;
    };
    return JSONStore(Paths::playedPrograms(), JSONStoreState::shared(), seams);
  }

  testing::TempDataRoot root;
  fs::path program;
  std::atomic<int> writes{0};
};

// The time is kept in seconds but keyed in milliseconds: 1.5 becomes 1500.
TEST_F(ProgramStampsTest, StampKeyIsSizeAndWholeMilliseconds) {
  EXPECT_EQ((ProgramStamps::Stamp{2048, 1.5}.key()), "2048|1500");
  EXPECT_EQ((ProgramStamps::Stamp{0, 0}.key()), "0|0");
  auto stamp = ProgramStamps::stamp(program);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->key(), "2048|1700000000500");
}

// 249'500'000 ns are 249.5 ms and round to 250, so the fraction is 0.25. 999'999'999 ns round to
// 1000 ms and carry into the next second, giving 1001.
TEST_F(ProgramStampsTest, ModificationTimesRoundHalfAwayFromZeroToMilliseconds) {
  struct Case {
    std::int64_t nanoseconds;
    double expectedFraction;
  };
  for (const Case& c : {Case{249'400'000, 0.249}, Case{249'600'000, 0.25}, Case{249'500'000, 0.25},
                        Case{0, 0.0}, Case{999'999'999, 1.0}}) {
    setModified(program, 1'000, c.nanoseconds);
    auto stamp = ProgramStamps::stamp(program);
    ASSERT_TRUE(stamp);
    EXPECT_DOUBLE_EQ(stamp->modified, 1'000 + c.expectedFraction) << c.nanoseconds;
  }
  // Before 1970 halves go away from zero too.
  EXPECT_DOUBLE_EQ(ProgramStamps::roundedToMilliseconds(-2, 999'500'000), -1.001);
  // Nanoseconds count forward even from a negative second. Here -1 s plus 0.5 ms is -999.5 ms,
  // which rounds to -1000; above, -2 s plus 999.5 ms is -1000.5 ms, which rounds to -1001.
  EXPECT_DOUBLE_EQ(ProgramStamps::roundedToMilliseconds(-1, 500'000), -1.0);
}

// An update replaces the target and leaves the link as it was, so a stamp of the link itself would
// miss it.
TEST_F(ProgramStampsTest, LinkedProgramIsStampedFromItsTarget) {
  fs::create_symlink(program, root / "link.exe");
  EXPECT_EQ(ProgramStamps::stamp(root / "link.exe"), ProgramStamps::stamp(program));
}

TEST_F(ProgramStampsTest, ThingsThatAreNoRegularFileHaveNoStamp) {
  fs::create_directory(root / "folder.exe");
  fs::create_symlink(root / "missing.exe", root / "dangling.exe");
  ASSERT_EQ(::mkfifo((root / "pipe.exe").c_str(), 0600), 0);
  for (const char* name : {"missing.exe", "folder.exe", "dangling.exe", "pipe.exe"}) {
    EXPECT_EQ(ProgramStamps::stamp(root / name), std::nullopt) << name;
  }
}

// Pins the exact bytes: keys in alphabetical order, no spaces, no newline at the end. A new file
// starts with schema 1.
TEST_F(ProgramStampsTest, RecordWritesSortedCompactFile) {
  ProgramStamps::record(program, "steam:620", ProgramStamps::store());
  EXPECT_EQ(readFile(Paths::playedPrograms()),
            R"({"games":{"steam:620":{"modified":1700000000.5,"size":2048}},"schema":1})");
}

// The second call finds an equal stamp and leaves the file alone. A time 100 seconds later makes
// the stamp differ, so the third call writes.
TEST_F(ProgramStampsTest, RecordingAnUnchangedProgramTwiceWritesOnce) {
  JSONStore store = countingStore();
  ProgramStamps::record(program, "steam:620", store);
  ProgramStamps::record(program, "steam:620", store);
  EXPECT_EQ(writes, 1);
  setModified(program, 1'700'000'100, 0);
  ProgramStamps::record(program, "steam:620", store);
  EXPECT_EQ(writes, 2);
}

TEST_F(ProgramStampsTest, ProgramThatCantBeStampedIsNotRecorded) {
  JSONStore store = countingStore();
  ProgramStamps::record(root / "missing.exe", "steam:620", store);
  EXPECT_EQ(writes, 0);
  EXPECT_FALSE(fs::exists(Paths::playedPrograms()));
}

TEST_F(ProgramStampsTest, ChangedOnlyAfterAnUpdateUntilTheNextRecording) {
  JSONStore store = ProgramStamps::store();
  EXPECT_FALSE(ProgramStamps::changed("steam:620", program, store)) << "never recorded";
  ProgramStamps::record(program, "steam:620", store);
  EXPECT_FALSE(ProgramStamps::changed("steam:620", program, store));

  writeFile(program, std::string(4096, 'y'));  // new size
  // Puts the old time back, so that only the size, 4096 instead of 2048, tells the two apart.
  setModified(program, 1'700'000'000, 500'000'000);
  EXPECT_TRUE(ProgramStamps::changed("steam:620", program, store));
  ProgramStamps::record(program, "steam:620", store);
  EXPECT_FALSE(ProgramStamps::changed("steam:620", program, store));

  // One millisecond is the smallest step that a stamp can show.
  setModified(program, 1'700'000'000, 501'000'000);  // new time only
  EXPECT_TRUE(ProgramStamps::changed("steam:620", program, store));
  // A program that can't be stamped counts as unchanged even though the game has a record, and so
  // does a game without one.
  EXPECT_FALSE(ProgramStamps::changed("steam:620", root / "missing.exe", store));
  EXPECT_FALSE(ProgramStamps::changed("other", program, store));
}

// A wrong schema falls back to 0 and a wrong games value to an empty map, while a bad entry costs
// only itself. Size has to be a whole number, so 10.5 is dropped; modified may be whole or a
// fraction. An unfamiliar schema such as 2 is kept.
TEST_F(ProgramStampsTest, ReadingIsLenientInsideAnObject) {
  struct Case {
    const char* name;
    json document;
    ProgramStamps expected;
  };
  const ProgramStamps::Stamp good{10, 1.5};
  const Case cases[] = {
      {"empty object", json::object(), {0, {}}},
      {"schema as text", {{"schema", "1"}, {"games", json::object()}}, {0, {}}},
      {"schema as fraction", {{"schema", 1.5}}, {0, {}}},
      {"games not an object", {{"schema", 1}, {"games", json::array()}}, {1, {}}},
      {"bad entries dropped, neighbours kept",
       {{"schema", 1},
        {"games",
         {{"a", {{"size", "10"}, {"modified", 1.5}}},
          {"b", {{"size", 10}, {"modified", 1.5}}},
          {"c", {{"size", 10}}},
          {"d", {{"size", 10.5}, {"modified", 1}}},
          {"e", {{"size", 10}, {"modified", "1"}}},
          {"f", 7}}}},
       {1, {{"b", good}}}},
      {"integer modified",
       {{"schema", 2}, {"games", {{"b", {{"size", 10}, {"modified", 2}}}}}},
       {2, {{"b", {10, 2.0}}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramStamps::decode(c.document), c.expected) << c.name;
  }
  // Leniency ends at the top level: without an object there is nothing to read fields from.
  EXPECT_THROW(ProgramStamps::decode(json::array()), DecodingError);
  EXPECT_THROW(ProgramStamps::decode(json(3)), DecodingError);
}

// An empty object is a valid record of schema 0, and recording doesn't raise it to the 1 that a
// new file gets.
TEST_F(ProgramStampsTest, RecordingIntoAnEmptyObjectKeepsItsSchema) {
  writeFile(Paths::playedPrograms(), "{}");
  ProgramStamps::record(program, "g", ProgramStamps::store());
  auto loaded = ProgramStamps::store().load(&ProgramStamps::decode);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->schema, 0);
  EXPECT_EQ(loaded->games.size(), 1u);
}

// decode() throws for this file, yet neither call lets the error out. The recording starts afresh,
// hence schema 1.
TEST_F(ProgramStampsTest, ATopLevelThatIsNoObjectCountsAsNoRecord) {
  writeFile(Paths::playedPrograms(), "[1,2]");
  EXPECT_FALSE(ProgramStamps::changed("g", program, ProgramStamps::store()));
  ProgramStamps::record(program, "g", ProgramStamps::store());
  auto loaded = ProgramStamps::store().load(&ProgramStamps::decode);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->schema, 1);
  EXPECT_EQ(loaded->games.count("g"), 1u);
}

TEST_F(ProgramStampsTest, FailedSaveIsSilent) {
  JSONStore::Seams seams;
  // Fails the write step as a full disk would; the other steps go on.
  seams.failStep = [](JSONStore::FileStep step, const fs::path&) {
    return step == JSONStore::FileStep::write ? ENOSPC : 0;
  };
  JSONStore store(Paths::playedPrograms(), JSONStoreState::shared(), seams);
  EXPECT_NO_THROW(ProgramStamps::record(program, "g", store));
  EXPECT_FALSE(ProgramStamps::changed("g", program, store));
}

// Recording reads the whole file, adds one entry and writes it back. If two threads read the same
// state, the later save would drop the other's entry. Each call also makes its own store, so the
// protection has to reach across store objects.
TEST_F(ProgramStampsTest, TwoThreadsRecordingDifferentGamesKeepBoth) {
  std::vector<fs::path> programs;
  for (int i = 0; i < 8; ++i) {
    programs.push_back(root / ("game" + std::to_string(i) + ".exe"));
    // Sizes run from 100 to 107, so the check at the end also notices an entry saved under the
    // wrong game.
    writeFile(programs.back(), std::string(100 + i, 'z'));
  }
  // Steps by two: 0 takes the even games and 1 the odd ones. The list is complete before the
  // threads start and is only read after that.
  auto recordHalf = [&](int first) {
    for (int i = first; i < 8; i += 2) {
      ProgramStamps::record(programs[i], "game" + std::to_string(i), ProgramStamps::store());
    }
  };
  std::thread a(recordHalf, 0);
  std::thread b(recordHalf, 1);
  a.join();
  b.join();
  auto loaded = ProgramStamps::store().load(&ProgramStamps::decode);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->games.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(loaded->games.at("game" + std::to_string(i)).size, 100 + i);
  }
}

}  // namespace
}  // namespace ombrel
