/*
 * Exercises the feed's saved state at two levels: the JSON text that FeedStateFile decodes and
 * encodes, and FeedStateStore, which keeps that text, a backup and the signed index in one folder.
 * The store tests lay out files first and then open a store, because opening is when damaged,
 * missing or outdated files are dealt with; a change afterwards shows what reaches the disk.
 * Failures and folder swaps are injected through the store's hooks, failStep and held, which run
 * in the middle of a save. Results are read back from the files, their modes, the logged events
 * and the shared bookkeeping.
 */
#include "feed/feed_state_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/base64.h"
#include "base/json_store.h"
#include "engine/feed_failure.h"
#include "feed/feed_state_file.h"
#include "feed_signer.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison or parse in the caller, not as an error here.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders, so a test can lay files before any store has made the feeds folder.
// The stream is a temporary: it is flushed and closed at the end of the statement, before a store
// opens the file.
void writeText(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The permission bits with setuid, setgid and sticky, without the file type. A failed stat is
// reported and gives 0, because info starts zeroed.
unsigned mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The copies or moved originals that a store set aside. With the error code, a folder that doesn't
// exist gives an empty list instead of throwing. Directory order is unspecified, so callers check
// the count before they use the first entry.
std::vector<fs::path> quarantined(const fs::path& folder) {
  std::vector<fs::path> copies;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with("state-unreadable-")) {
      copies.push_back(entry.path());
    }
  }
  return copies;
}

std::vector<std::string> eventNames() {
  std::vector<std::string> names;
  for (const json& entry : testing::loggedEvents("feed")) names.push_back(entry.at("evt"));
  return names;
}

// A fixed, valid salt. It makes two soundState() texts of one sequence number equal byte for byte,
// which the backup comparisons rely on.
const std::string salt16 = Base64::encoded(std::vector<std::uint8_t>(16, 7));

// ---------------------------------------------------------------- the file format

TEST(FeedStateFile, EmptyObjectReadsAsDefaultsAndWritesOnlyTheAlwaysKeys) {
  auto decoded = FeedStateFile::decode("{}");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->state.seq, 0);
  EXPECT_EQ(decoded->state.kid, 0);
  EXPECT_EQ(decoded->state.etag, std::nullopt);
  EXPECT_EQ(decoded->state.checkedAt, std::nullopt);
  // The document has no salt, so decoding makes one of 16 bytes.
  EXPECT_EQ(decoded->state.salt.size(), 16u);
  json written = json::parse(FeedStateFile::encode(decoded->state));
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  // nlohmann::json iterates object keys in sorted order, so the list is alphabetical. Optional
  // values that are unset, such as etag and checkedAt, leave no key behind.
  EXPECT_EQ(keys, (std::vector<std::string>{"failures", "kid", "records", "salt", "seq"}));
}

TEST(FeedStateFile, NonObjectsAreNotDocuments) {
  // Covers valid JSON of the wrong kind (an array, a number) as well as text that doesn't parse,
  // including an object cut off before its closing brace.
  for (const char* bytes : {"[]", "not json", "", "{\"seq\":1", "3"}) {
    EXPECT_EQ(FeedStateFile::decode(bytes), std::nullopt) << bytes;
  }
}

TEST(FeedStateFile, SaltIsKeptWhenValidBase64OfAnyLengthElseRenewed) {
  // "AQID" is Base64 for the bytes 1, 2, 3: shorter than the 16 bytes of a new salt, yet kept as
  // it is.
  auto kept = FeedStateFile::decode(R"({"salt":"AQID"})");
  EXPECT_EQ(kept->state.salt, (std::vector<std::uint8_t>{1, 2, 3}));
  for (const char* bytes : {R"({"salt":"***"})", R"({"salt":5})", "{}"}) {
    auto first = FeedStateFile::decode(bytes);
    auto second = FeedStateFile::decode(bytes);
    EXPECT_EQ(first->state.salt.size(), 16u) << bytes;
    // Two decodes of the same bytes give different salts, so a renewed salt lasts only if the
    // state is written back.
    EXPECT_NE(first->state.salt, second->state.salt) << bytes;
  }
}

// One record's JSON and what it must read as. The installedAt value is in seconds since the
// reference date.
struct RecordCase {
  const char* name;
  const char* record;
  bool disabled;
  bool failedHere;
  double installedAt;
};

class FeedStateRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(FeedStateRecords, EachKeyReadsOnItsOwn) {
  const RecordCase& c = GetParam();
  // The record sits under the same key as its "path"; a record whose path differs from its key is
  // not read at all.
  json document = {{"records", {{"engines/a", json::parse(c.record)}}}};
  auto decoded = FeedStateFile::decode(document.dump());
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->state.records.count("engines/a"), 1u);
  const FeedState::Record& record = decoded->state.records.at("engines/a");
  EXPECT_EQ(record.disabled, c.disabled);
  EXPECT_EQ(record.health.failedHere, c.failedHere);
  EXPECT_EQ(record.installedAt.secondsSinceReference, c.installedAt);
  json back = json::parse(FeedStateFile::encode(decoded->state));
  EXPECT_EQ(back["records"]["engines/a"]["installedAt"], c.installedAt);
  // Health is written out in full with its four keys, even where the record had none or held a
  // number instead.
  EXPECT_EQ(back["records"]["engines/a"]["health"].size(), 4u);
}

// One key of the wrong type doesn't cost the whole record. Unreadable values fall to the cautious
// side: "disabled":"no" is text, not a boolean, and reads as disabled, and a health of 3 reads as
// failed here. An install time given as text becomes a time far before the reference date.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeedStateRecords,
    ::testing::Values(
        RecordCase{"Plain", R"({"index":"i","path":"engines/a","installedAt":5})", false, false, 5},
        RecordCase{"DisabledAsText",
                   R"({"index":"i","path":"engines/a","installedAt":5,"disabled":"no"})", true,
                   false, 5},
        RecordCase{"HealthAsNumber",
                   R"({"index":"i","path":"engines/a","installedAt":5,"health":3})", false, true,
                   5},
        RecordCase{"InstalledAtAsText", R"({"index":"i","path":"engines/a","installedAt":"x"})",
                   false, false, -63114076800.0}),
    [](const auto& test) { return std::string(test.param.name); });

// Three ways for a record to be unreadable: no index, a path that is not text, and a path that
// differs from its key. Each is set aside as raw JSON rather than dropped.
TEST(FeedStateFile, UnreadRecordsAreKeptUntilTheKeyIsWrittenAgain) {
  json document = {{"records",
                    {{"engines/noindex", {{"path", "engines/noindex"}, {"odd", {1, 2}}}},
                     {"engines/numpath", {{"index", "i"}, {"path", 7}}},
                     {"engines/other", {{"index", "i"}, {"path", "engines/elsewhere"}}}}}};
  auto decoded = FeedStateFile::decode(document.dump());
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->state.records.empty());
  EXPECT_EQ(decoded->unreadRecords.size(), 3u);
  // The raw records go back in through the third argument, so a load and save keeps them
  // unchanged.
  json back = json::parse(FeedStateFile::encode(decoded->state, {}, decoded->unreadRecords));
  EXPECT_EQ(back["records"], document["records"]);

  FeedState::State state = decoded->state;
  // A readable record now exists under a key that also has an unread one. The new record wins, and
  // the old raw value is not written for that key.
  state.records["engines/numpath"] = {"idx", "engines/numpath", Date{1}, std::nullopt, false, {}};
  back = json::parse(FeedStateFile::encode(state, {}, decoded->unreadRecords));
  EXPECT_EQ(back["records"]["engines/numpath"]["index"], "idx");
}

// Counts must be whole numbers: 3.0 is taken as 3, while 1.5 and "x" are dropped without harming
// their neighbours. Keys the format doesn't know come back in decoded->unknown, and the caller has
// to hand them to encode() to keep them.
TEST(FeedStateFile, BadFailureCountsAreDroppedAndUnknownKeysSurvive) {
  auto decoded = FeedStateFile::decode(
      R"({"failures":{"aa":2,"bb":"x","cc":1.5,"dd":3.0},"later":{"z":1,"a":[true]},"n":5})");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->state.failures, (std::map<std::string, std::int64_t>{{"aa", 2}, {"dd", 3}}));
  std::string written = FeedStateFile::encode(decoded->state, decoded->unknown);
  // The nested object was read as z, a and is written as a, z: keys come out sorted and without
  // spaces, at every level checked here.
  EXPECT_NE(written.find(R"("later":{"a":[true],"z":1})"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("n":5)"), std::string::npos) << written;
  EXPECT_EQ(json::parse(written)["failures"], json({{"aa", 2}, {"dd", 3}}));
}

// A slash is written as \/, which JSON allows, so searching the text for a plain path finds
// nothing. Decoding gives back an equal state, salt included.
TEST(FeedStateFile, SlashesAreEscapedAndReadBack) {
  FeedState::State state = FeedStateFile::fresh();
  state.records["engines/a/b"] = {"x/y", "engines/a/b", Date{0}, std::nullopt, false, {}};
  std::string written = FeedStateFile::encode(state);
  EXPECT_NE(written.find(R"("engines\/a\/b")"), std::string::npos) << written;
  EXPECT_EQ(written.find("engines/a"), std::string::npos);
  EXPECT_EQ(FeedStateFile::decode(written)->state, state);
}

// ---------------------------------------------------------------- the store

class FeedStateStoreTest : public ::testing::Test {
 protected:
  fs::path feeds() const { return root / "feeds"; }
  fs::path stateFile() const { return feeds() / "state.json"; }
  fs::path backupFile() const { return feeds() / "state.json.bak"; }

  // A complete document that loads without any repair. Only the sequence number varies, so a test
  // can tell by it which file a state came from.
  std::string soundState(std::int64_t seq) const {
    return json{{"seq", seq},
                {"kid", 1},
                {"salt", salt16},
                {"records", json::object()},
                {"failures", json::object()}}
        .dump();
  }

  testing::TempDataRoot root;
  testing::ScopedEnv zone{"TZ", "UTC"};
  // Fresh for each test, so the set of restored paths starts empty. It must be declared before the
  // override that takes it, and after the folder: members are destroyed in reverse, so the
  // override ends first and the folder goes last.
  std::shared_ptr<JSONStoreState> bookkeeping = std::make_shared<JSONStoreState>();
  Shared<JSONStoreState>::Override bookkeepingOverride{JSONStoreState::sharedHolder(), bookkeeping};
};

TEST_F(FeedStateStoreTest, FirstCommitMakesTheFolderPrivateAndWritesNoBackup) {
  FeedStateStore store(feeds());
  // Opening a store over a missing folder creates nothing and logs nothing; the folder appears
  // with the first change.
  EXPECT_FALSE(fs::exists(feeds()));
  EXPECT_TRUE(eventNames().empty());
  store.change(false, [](FeedState::State& state) { state.seq = 3; });
  EXPECT_EQ(mode(feeds()), 0700u);
  EXPECT_EQ(mode(stateFile()), 0600u);
  // There was no earlier state file, so there is nothing to back up.
  EXPECT_FALSE(fs::exists(backupFile()));
  EXPECT_EQ(json::parse(readText(stateFile()))["seq"], 3);
  EXPECT_EQ(store.written(), 1);
  EXPECT_EQ(store.changes(), 1);
}

TEST_F(FeedStateStoreTest, BackupIsRefreshedOnceEachRun) {
  writeText(stateFile(), soundState(5));
  writeText(backupFile(), soundState(1));
  FeedStateStore store(feeds());
  store.change(false, [](FeedState::State& state) { state.seq = 6; });
  // The first change copies the state as it was found: 5 replaces the older 1 in the backup.
  EXPECT_EQ(json::parse(readText(backupFile()))["seq"], 5);
  EXPECT_EQ(mode(backupFile()), 0600u);
  store.change(false, [](FeedState::State& state) { state.seq = 7; });
  // The second change leaves the backup alone. It stays at 5, the state from before this run, and
  // doesn't follow to 6.
  EXPECT_EQ(json::parse(readText(backupFile()))["seq"], 5);
  EXPECT_EQ(json::parse(readText(stateFile()))["seq"], 7);
}

struct DamagedCase {
  const char* name;
  const char* bytes;
  bool backup;
};

class FeedStateDamaged : public FeedStateStoreTest,
                         public ::testing::WithParamInterface<DamagedCase> {};

// Two stores open the same damaged file without changing it. The damage is copied aside and logged
// once for both, but each store has to find a state of its own, so the restored or unreadable
// event appears twice.
TEST_P(FeedStateDamaged, IsCopiedAsideOnceAndTheBackupOrAFreshStateTakesOver) {
  const DamagedCase& c = GetParam();
  writeText(stateFile(), c.bytes);
  if (c.backup) writeText(backupFile(), soundState(9));
  FeedStateStore first(feeds());
  FeedStateStore second(feeds());
  std::vector<fs::path> copies = quarantined(feeds());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(readText(copies[0]), c.bytes);
  EXPECT_EQ(mode(copies[0]), 0600u);
  EXPECT_EQ(first.current().seq, c.backup ? 9 : 0);
  std::vector<json> damaged = testing::loggedEvents("feed", "state.damaged");
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(damaged[0]["copy"], copies[0].filename().string());
  if (c.backup) {
    auto restored = testing::loggedEvents("feed", "state.restored-from-backup");
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0]["reason"], "damaged");
    // A set of paths, so two restores of the same file leave one entry.
    EXPECT_EQ(bookkeeping->state().restored, std::set<std::string>{stateFile().string()});
  } else {
    auto unreadable = testing::loggedEvents("feed", "state.unreadable");
    ASSERT_EQ(unreadable.size(), 2u);
    EXPECT_EQ(unreadable[0]["backup"], false);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FeedStateDamaged,
                         ::testing::Values(DamagedCase{"ArrayWithBackup", "[1,2]", true},
                                           DamagedCase{"GarbageWithBackup", "{oops", true},
                                           DamagedCase{"GarbageAlone", "{oops", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FeedStateStoreTest, UnreadableStateUsesTheBackupAndIsMovedAsideNotOverwritten) {
  // A folder where the file should be: it exists but can't be read as a file, even by root.
  fs::create_directories(stateFile() / "kept");
  writeText(backupFile(), soundState(4));
  FeedStateStore store(feeds());
  EXPECT_EQ(store.current().seq, 4);
  // Opening only reads: the folder in the file's place stays where it is until a change needs that
  // name.
  EXPECT_TRUE(quarantined(feeds()).empty());
  auto restored = testing::loggedEvents("feed", "state.restored-from-backup");
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored[0]["reason"], "unreadable");
  EXPECT_EQ(bookkeeping->state().restored, std::set<std::string>{stateFile().string()});

  // The change starts from the backup's state. It moves the obstacle aside whole, with its
  // contents, and then writes the new file under the freed name.
  store.change(false, [](FeedState::State& state) { state.seq = 5; });
  std::vector<fs::path> aside = quarantined(feeds());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(fs::exists(aside[0] / "kept"));
  EXPECT_EQ(json::parse(readText(stateFile()))["seq"], 5);
  EXPECT_EQ(testing::loggedEvents("feed", "state.moved-aside").size(), 1u);
}

// With no backup the store starts afresh, but the obstacle is still moved aside rather than
// deleted when the first change is written.
TEST_F(FeedStateStoreTest, UnreadableStateWithoutBackupIsLoggedAndKept) {
  fs::create_directories(stateFile() / "kept");
  FeedStateStore store(feeds());
  ASSERT_EQ(testing::loggedEvents("feed", "state.unreadable").size(), 1u);
  store.change(false, [](FeedState::State& state) { state.seq = 2; });
  ASSERT_EQ(quarantined(feeds()).size(), 1u);
  EXPECT_TRUE(fs::exists(quarantined(feeds())[0] / "kept"));
}

TEST_F(FeedStateStoreTest, DamagedStateThatCannotBeCopiedAsideIsNeverWrittenOver) {
  writeText(stateFile(), "{oops");
  // The hook captures this by reference, so the test can end the failure later without opening a
  // new store. A non-zero result is the errno the step fails with, and 0 lets it go ahead.
  int fail = EIO;
  FeedStateStore store(
      feeds(), {.now = {}, .failStep = [&](AtomicWrite::Step step, const fs::path& path) {
                  // Only the rename that puts a quarantine copy in place fails; writing the state
                  // itself would work. An untouched state file therefore shows that the store held
                  // back on its own.
                  const bool aside = path.filename().string().starts_with(
                      FeedStateStore::quarantinePrefix);
                  return step == AtomicWrite::Step::rename && aside ? fail : 0;
                },
                 .held = {}});
  EXPECT_TRUE(quarantined(feeds()).empty());
  // The change tries again to set the damaged bytes aside and throws when that fails, before it
  // touches the state file. Otherwise the only copy of those bytes would be lost.
  EXPECT_THROW(store.change(false, [](FeedState::State& state) { state.seq = 3; }),
               std::filesystem::filesystem_error);
  EXPECT_EQ(readText(stateFile()), "{oops");
  EXPECT_EQ(store.written(), 0);

  // Once the move works the damaged bytes are kept beside the new state.
  fail = 0;
  store.change(false, [](FeedState::State& state) { state.seq = 3; });
  std::vector<fs::path> aside = quarantined(feeds());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readText(aside[0]), "{oops");
  EXPECT_EQ(json::parse(readText(stateFile()))["seq"], 3);
}

// The feeds folder is a link to the player's folder from the start, or becomes one while a save
// is under way (between the backup's write and the state's).
class FeedStateFolderLinked : public FeedStateStoreTest,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(FeedStateFolderLinked, ThePlayersFilesAreNeverWritten) {
  const bool midWrite = GetParam();
  const fs::path player = root / "player";
  writeText(player / "state.json", "the player's state");
  writeText(player / "state.json.bak", "the player's backup");
  // Moves the real folder away and puts a link to the player's folder under its old name, so any
  // work that goes by path from here on lands in the player's files.
  const auto swap = [&] {
    fs::rename(feeds(), root / "feeds-held");
    fs::create_directory_symlink(player, feeds());
  };
  writeText(stateFile(), soundState(5));
  if (!midWrite) swap();
  // Already true when the link was laid before the store opened, which keeps the hook from
  // swapping a second time.
  bool swapped = !midWrite;
  FeedStateStore store(
      feeds(), {.now = {}, .failStep = [&](AtomicWrite::Step step, const fs::path& path) {
                  // The backup is the first file of a save, and the swap happens as it is being
                  // created. The state file that follows must still go to the folder the save
                  // began in.
                  if (!swapped && step == AtomicWrite::Step::create &&
                      path.filename() == "state.json.bak") {
                    swapped = true;
                    swap();
                  }
                  return 0;
                },
                 .held = {}});
  try {
    store.change(false, [](FeedState::State& state) { state.seq = 6; });
  } catch (const fs::filesystem_error&) {
    // Refusing the linked folder is one right answer; writing into it is the wrong one.
  }
  // Without this the test could pass because the swap never took place.
  ASSERT_TRUE(swapped);
  EXPECT_EQ(readText(player / "state.json"), "the player's state");
  EXPECT_EQ(readText(player / "state.json.bak"), "the player's backup");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(player)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Comparing names as well as contents catches a stray temporary file left in the player's
  // folder.
  EXPECT_EQ(names, (std::vector<std::string>{"state.json", "state.json.bak"}));
  // The save that was under way completes in the folder it had opened, now named feeds-held. When
  // the link was there from the start, no such save is expected.
  if (midWrite) {
    EXPECT_EQ(json::parse(readText(root / "feeds-held" / "state.json"))["seq"], 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FeedStateFolderLinked, ::testing::Values(false, true),
                         [](const auto& test) {
                           return std::string(test.param ? "MidWrite" : "Before");
                         });

TEST_F(FeedStateStoreTest, AFolderSwappedForALinkOnceHeldIsNeverWorkedThrough) {
  // One operation of the store, run while the folder is swapped right after the store has taken
  // hold of it.
  struct Case {
    const char* step;
    // Puts the feeds folder as the step finds it.
    std::function<void()> lay;
    std::function<void(FeedStateStore&)> run;
    // What the held folder holds afterwards: a name and its bytes ("seq 6" for the state).
    std::map<std::string, std::string> held;
    // Which of the step's holds of the folder the swap follows.
    int hold = 1;
  };
  const Case cases[] = {
      {"refreshing the backup", [&] { writeText(stateFile(), soundState(5)); },
       [](FeedStateStore& store) {
         store.change(false, [](FeedState::State& state) { state.seq = 6; });
       },
       {{"state.json.bak", soundState(5)}, {"state.json", "seq 6"}}},
      {"moving an unreadable state aside", [&] { fs::create_directories(stateFile() / "kept"); },
       [](FeedStateStore& store) {
         store.change(false, [](FeedState::State& state) { state.seq = 6; });
       },
       {{"state.json", "seq 6"}}},
      {"storing the index", [] {},
       [](FeedStateStore& store) {
         store.storeIndex(FeedIndex{.seq = 10, .kid = 2, .text = "signed", .engines = {}},
                          "\"e1\"", Date{100});
       },
       {{"index.fix1", "signed"}},
       2},
  };
  // Storing an index uses hold 2: the state is saved before the index text, so the swap waits for
  // the later hold, and index.fix1 must still end up in the held folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // After the first round this is a link; remove_all removes the link itself and doesn't follow
    // it. The held folder must go too, or the next rename would hit a folder that isn't empty.
    fs::remove_all(feeds());
    fs::remove_all(root / "feeds-held");
    fs::create_directories(feeds());
    c.lay();
    testing::TempDir player;
    writeText(player / "state.json", "the player's state");
    writeText(player / "state.json.bak", "the player's backup");
    writeText(player / "index.fix1", "the player's index");
    bool swapped = false;
    int holds = 0;
    FeedStateStore store(feeds(), {.now = {}, .failStep = {}, .held = [&] {
                                     // With hold 2 the first call counts 1 and returns, and the
                                     // second counts 2 and swaps. After that the hook does
                                     // nothing.
                                     if (swapped || ++holds < c.hold) return;
                                     swapped = true;
                                     fs::rename(feeds(), root / "feeds-held");
                                     fs::create_directory_symlink(player.path(), feeds());
                                   }});
    try {
      c.run(store);
    } catch (const std::exception&) {
      // A later hold refusing the link is sound; what matters is where the work went.
    }
    ASSERT_TRUE(swapped);
    EXPECT_EQ(testing::folderNames(player.path()),
              (std::vector<std::string>{"index.fix1", "state.json", "state.json.bak"}));
    EXPECT_EQ(readText(player / "state.json"), "the player's state");
    EXPECT_EQ(readText(player / "state.json.bak"), "the player's backup");
    EXPECT_EQ(readText(player / "index.fix1"), "the player's index");
    for (const auto& [name, bytes] : c.held) {
      const fs::path file = root / "feeds-held" / name;
      // The state is compared by its sequence number, because its full bytes can't be known
      // beforehand: a state begun afresh has a new salt. The other files are compared byte for
      // byte.
      if (bytes == "seq 6") {
        EXPECT_EQ(json::parse(readText(file))["seq"], 6) << name;
      } else {
        EXPECT_EQ(readText(file), bytes) << name;
      }
    }
  }
}

TEST_F(FeedStateStoreTest, FailedWriteChangesNothingAndUpdateLogsItsLabel) {
  writeText(stateFile(), soundState(5));
  int fail = 0;
  FeedStateStore store(
      feeds(), {.now = {}, .failStep = [&](AtomicWrite::Step step, const fs::path& path) {
                  return step == AtomicWrite::Step::write && path.filename() == "state.json" ? fail
                                                                                             : 0;
                },
                 .held = {}});
  // Set only after the store has opened, so that just the writes of state.json fail, with a full
  // disk.
  fail = ENOSPC;
  const FeedState::State before = store.current();
  EXPECT_THROW(store.change(false, [](FeedState::State& state) { state.seq = 8; }),
               std::filesystem::filesystem_error);
  // Where change() throws, update() catches the failure, logs it under the given label and still
  // returns true here. The one event below is therefore from update() alone.
  EXPECT_TRUE(store.update("failures", false, [](FeedState::State& state) { state.seq = 8; }));
  EXPECT_EQ(store.current(), before);
  EXPECT_EQ(store.written(), 0);
  EXPECT_EQ(store.changes(), 0);
  auto failed = testing::loggedEvents("feed", "state.save-failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["what"], "failures");
  fail = 0;
  store.change(false, [](FeedState::State& state) { state.kid = 2; });
  // The failed 8 must not linger in memory, or this unrelated change would carry it to disk.
  EXPECT_EQ(store.current().seq, 5);
  EXPECT_EQ(store.current().kid, 2);
}

TEST_F(FeedStateStoreTest, StoreIndexRefusesALowerSequenceAndRewritesOnAnEqualOne) {
  FeedStateStore store(feeds());
  FeedIndex index{.seq = 10, .kid = 2, .text = "first", .engines = {}};
  store.storeIndex(index, "\"e1\"", Date{100});
  EXPECT_EQ(readText(feeds() / "index.fix1"), "first");
  EXPECT_EQ(mode(feeds() / "index.fix1"), 0600u);
  // An equal sequence number is accepted and replaces text, tag and check time. That lets the same
  // index be stored again after a write that failed halfway.
  index.text = "again";
  store.storeIndex(index, "\"e2\"", Date{200});
  EXPECT_EQ(readText(feeds() / "index.fix1"), "again");
  const FeedState::State before = store.current();
  index.seq = 9;
  index.text = "older";
  // Caught by hand rather than with EXPECT_THROW, so that the kind of failure can be checked too.
  try {
    store.storeIndex(index, "\"e3\"", Date{300});
    ADD_FAILURE() << "a lower sequence was stored";
  } catch (const FeedFailureError& error) {
    EXPECT_EQ(error.failure(), FeedFailure::sequence);
  }
  // The refusal comes before anything is touched: state, tag, check time and stored text all stay
  // as the second call left them.
  EXPECT_EQ(store.current(), before);
  EXPECT_EQ(readText(feeds() / "index.fix1"), "again");
  EXPECT_EQ(before.etag, "\"e2\"");
  EXPECT_EQ(before.checkedAt, Date{200});
}

// What is left of the state when a check comes after the files were lost or damaged.
struct LostStateCase {
  const char* name;
  std::optional<std::string> state;
  std::optional<std::int64_t> backupSeq;
};

class FeedStateLost : public FeedStateStoreTest,
                      public ::testing::WithParamInterface<LostStateCase> {};

TEST_P(FeedStateLost, TheStoredIndexKeepsItsSequenceAgainstAnOlderSignedOne) {
  const LostStateCase& c = GetParam();
  const testing::IndexSigner signer{.kid = 3};
  const std::string stored = signer.sign(testing::indexPayload(3, 40));
  writeText(feeds() / "index.fix1", stored);
  if (c.state) writeText(stateFile(), *c.state);
  if (c.backupSeq) writeText(backupFile(), soundState(*c.backupSeq));
  FeedStateStore store(feeds());
  // On opening, the store also reads the sequence number and key id out of the stored index and
  // takes them when they are ahead. With a state at 7 and an index at 40 it starts at 40, so
  // losing the state file doesn't reopen the way to an index numbered 30.
  EXPECT_EQ(store.current().seq, 40);
  EXPECT_EQ(store.current().kid, 3);
  const FeedIndex older{.seq = 30, .kid = 3, .text = signer.sign(testing::indexPayload(3, 30)),
                        .engines = {}};
  try {
    store.storeIndex(older, "\"old\"", Date{100});
    ADD_FAILURE() << "an older index replaced the stored one";
  } catch (const FeedFailureError& error) {
    EXPECT_EQ(error.failure(), FeedFailure::sequence);
  }
  // Compared inside EXPECT_TRUE, so a failure prints the message and not two long signed texts.
  EXPECT_TRUE(readText(feeds() / "index.fix1") == stored) << "the stored index was replaced";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeedStateLost,
    ::testing::Values(LostStateCase{"Missing", std::nullopt, std::nullopt},
                      LostStateCase{"MissingWithAnOlderBackup", std::nullopt, 5},
                      LostStateCase{"DamagedAlone", "{oops", std::nullopt},
                      LostStateCase{"DamagedWithAnOlderBackup", "{oops", 5},
                      LostStateCase{"SoundButOlder", std::string("{\"seq\":7,\"kid\":1}"), 5}),
    [](const auto& test) { return std::string(test.param.name); });

// The stored index can only raise the sequence number. Text that is no index, or none at all, has
// no number to offer, and a readable index numbered 4 is behind the state's 12.
TEST_F(FeedStateStoreTest, AStoredIndexThatCannotBeReadLeavesTheStoredSequence) {
  const testing::IndexSigner signer{.kid = 3};
  for (const std::string& index :
       {std::string("not an index"), signer.sign(testing::indexPayload(3, 4)), std::string()}) {
    writeText(stateFile(), soundState(12));
    writeText(feeds() / "index.fix1", index);
    EXPECT_EQ(FeedStateStore(feeds()).current().seq, 12) << index;
  }
  fs::remove(feeds() / "index.fix1");
  // Opening a FIFO for reading normally blocks until something opens it for writing, so a plain
  // read here would hang the store's start.
  ASSERT_EQ(::mkfifo((feeds() / "index.fix1").c_str(), 0600), 0);
  // Read without waiting for a writer that never comes.
  EXPECT_EQ(FeedStateStore(feeds()).current().seq, 12);
}

TEST_F(FeedStateStoreTest, StoreIndexDropsTheEntityTagWhenTheIndexCannotBeWritten) {
  FeedStateStore store(
      feeds(), {.now = {}, .failStep = [](AtomicWrite::Step step, const fs::path& path) {
                  return step == AtomicWrite::Step::rename && path.filename() == "index.fix1" ? EIO
                                                                                              : 0;
                },
                 .held = {}});
  // The state is saved first and the index text second, so this failure falls between the two.
  EXPECT_THROW(store.storeIndex({.seq = 4, .kid = 1, .text = "t", .engines = {}}, "\"e\"", Date{1}),
               std::filesystem::filesystem_error);
  EXPECT_EQ(store.current().seq, 4);
  // The sequence number 4 stays, but the tag must not: with it, a server could answer that nothing
  // has changed while the index text is missing from disk. Storing number 4 again is still
  // allowed.
  EXPECT_EQ(store.current().etag, std::nullopt);
  EXPECT_EQ(json::parse(readText(stateFile())).contains("etag"), false);
}

TEST_F(FeedStateStoreTest, ForgetFailuresWritesOncePerBuild) {
  FeedStateStore store(feeds());
  store.change(false, [](FeedState::State& state) {
    state.failures["aa"] = 3;
    state.pausedUntil = Date{1e9};
  });
  store.forgetFailures("1.0 (5)");
  store.forgetFailures("1.0 (5)");
  // One write for the change and one for the first call. The second call finds the build already
  // recorded in failuresBuild and writes nothing.
  EXPECT_EQ(store.written(), 2);
  EXPECT_TRUE(store.current().failures.empty());
  EXPECT_EQ(store.current().pausedUntil, std::nullopt);
  EXPECT_EQ(store.current().failuresBuild, "1.0 (5)");
}

TEST_F(FeedStateStoreTest, StateSurvivesARestartAndRecordsInstalls) {
  FeedStateStore first(feeds());
  FeedItem item;
  item.path = "engines/x.tar.xz";
  first.markInstalled(item, {.seq = 1, .kid = 1, .text = "page", .engines = {}}, "receipt-1",
                      Date{42});
  // Opened while the first store still exists, so an equal state can only have come from the file.
  FeedStateStore second(feeds());
  EXPECT_EQ(second.current(), first.current());
  const FeedState::Record record = second.current().records.at("engines/x.tar.xz");
  EXPECT_EQ(record.index, "page");
  EXPECT_EQ(record.receipt, "receipt-1");
  auto copy = second.diagnosticCopy();
  ASSERT_TRUE(copy);
  // Neither the key nor the value may appear; the value "receipt-1" contains the word as well.
  EXPECT_EQ(copy->find("receipt"), std::string::npos) << *copy;
}

// Each change must read, alter and save the whole state as one step. The threads count under keys
// of their own, but they share one map, so a change built on an old copy would wipe out another
// thread's count.
TEST_F(FeedStateStoreTest, ConcurrentCommitsCountEveryWrite) {
  FeedStateStore store(feeds());
  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        store.change(false,
                     [&](FeedState::State& state) { state.failures[std::to_string(t)] += 1; });
        ++succeeded;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(store.changes(), succeeded.load());
  // 8 threads with 10 changes each give 80 writes: changes are not merged, even when they arrive
  // together.
  EXPECT_EQ(store.written(), 80);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(store.current().failures.at(std::to_string(t)), 10);
  // A newly opened store reads the same counts, so the last write on disk held every thread's
  // changes.
  EXPECT_EQ(FeedStateStore(feeds()).current().failures, store.current().failures);
}

}  // namespace
}  // namespace ombrel
