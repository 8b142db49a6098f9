#include "base/json_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/decoding_error.h"
#include "base/error.h"
#include "base/issue_code.h"
#include "base/log.h"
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
using testing::readFile;
using testing::writeFile;
using Step = JSONStore::FileStep;

// 2026-01-05 09:14:03 UTC.
const auto kFixedTime = std::chrono::system_clock::from_time_t(1767604443);

// A small record with the kinds of field the app's files hold.
struct Record {
  std::string title;
  Date added;
  std::vector<std::uint8_t> bookmark;

  bool operator==(const Record&) const = default;
};

json encodeRecord(const Record& record) {
  return json{{"title", record.title},
              {"added", JSONStore::encodeDate(record.added)},
              {"bookmark", JSONStore::encodeData(record.bookmark)}};
}

Record decodeRecord(const json& document) {
  if (!document.is_object() || !document.contains("title") || !document["title"].is_string()) {
    throw DecodingError("A record needs a title.");
  }
  return Record{document["title"].get<std::string>(), JSONStore::decodeDate(document.at("added")),
                JSONStore::decodeData(document.at("bookmark"))};
}

class JSONStoreTest : public ::testing::Test {
 protected:
  JSONStore store(const std::string& name = "library.json", JSONStore::Seams seams = {}) {
    if (!seams.now) seams.now = [] { return kFixedTime; };
    return JSONStore(dir / name, state, std::move(seams));
  }

  bool saveRefused(const JSONStore& s) {
    try {
      s.save(json{{"x", 1}});
      return false;
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.message(),
                s.url().filename().string() + " couldn’t be read, so Ombrel won’t replace it.");
      EXPECT_EQ(error.code(), std::nullopt);
      return true;
    }
  }

  // The store's event-log entries, without their time, level and category.
  std::vector<json> events() {
    std::vector<json> entries = testing::loggedEvents("state");
    for (json& entry : entries) {
      EXPECT_EQ(entry.at("lvl"), "error");
      entry.erase("lvl");
      entry.erase("cat");
    }
    return entries;
  }

  testing::TempDataRoot root;
  testing::TempDir dir;
  std::shared_ptr<JSONStoreState> state = std::make_shared<JSONStoreState>();
  testing::ScopedEnv zone{"TZ", "UTC"};
};

TEST_F(JSONStoreTest, MissingFileLoadsNothingEvenBesideABackupAndRecordsNothing) {
  writeFile(dir / "library.json.bak", R"({"x":1})");
  EXPECT_EQ(store().load(), std::nullopt);
  EXPECT_EQ(state->state(), JSONStoreState::State{});
  EXPECT_EQ(state->newlyLost(), std::nullopt);
  EXPECT_EQ(events(), std::vector<json>{});
}

TEST_F(JSONStoreTest, SavedRecordLoadsBackEqual) {
  Record record{"Hollow “Night”", Date{789012345.25}, {0x00, 0xff, 0x10, 0x80, 0x7f}};
  JSONStore s = store();
  s.save(record, encodeRecord);
  EXPECT_EQ(s.load(decodeRecord), record);
  EXPECT_EQ(JSONStore(dir / "library.json", state).load(decodeRecord), record);
}

TEST_F(JSONStoreTest, WrittenTextIsCompactWithSortedKeys) {
  json document = json::object();
  document["zeta"] = "a/b";
  document["alpha"] = json{{"y", 1}, {"b", json::array({2, 3})}};
  document["Mid"] = true;
  document["added"] = JSONStore::encodeDate(Date{1.5});
  document["bytes"] = JSONStore::encodeData(std::vector<std::uint8_t>{'h', 'i'});
  store().save(document);
  EXPECT_EQ(readFile(dir / "library.json"),
            R"({"Mid":true,"added":1.5,"alpha":{"b":[2,3],"y":1},"bytes":"aGk=","zeta":"a/b"})");
}

TEST_F(JSONStoreTest, SavesLeaveNoTemporaryFileBehind) {
  JSONStore s = store();
  for (int i = 0; i < 5; ++i) s.save(json{{"n", i}});
  EXPECT_EQ(testing::folderNames(dir.path()), (std::vector<std::string>{"library.json"}));
  EXPECT_EQ(s.load(), (json{{"n", 4}}));
}

TEST_F(JSONStoreTest, FirstSaveCreatesPrivateFoldersAndNoBackup) {
  JSONStore s(dir / "a" / "b" / "settings.json", state);
  s.save(json{{"v", 1}});
  EXPECT_EQ(readFile(dir / "a" / "b" / "settings.json"), R"({"v":1})");
  EXPECT_FALSE(fs::exists(s.backupURL()));
  for (const fs::path& folder : {dir / "a", dir / "a" / "b"}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
  }
}

TEST_F(JSONStoreTest, SaveFailsWhenAFileBlocksTheFolder) {
  writeFile(dir / "a", "not a folder");
  JSONStore s(dir / "a" / "settings.json", state);
  EXPECT_THROW(s.save(json{{"v", 1}}), std::system_error);
  EXPECT_EQ(state->state(), JSONStoreState::State{});
  // The failed save is logged with why, and nothing else is.
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0]["event"], "store.save-failed");
  EXPECT_EQ(events()[0]["error"], "Not a directory");
}

TEST_F(JSONStoreTest, FirstSaveOfARunKeepsThePreviousFileAsBackupLaterSavesDoNot) {
  writeFile(dir / "library.json", R"({"run":0})");
  JSONStore s = store();
  s.save(json{{"run", 1}});
  EXPECT_EQ(readFile(s.backupURL()), R"({"run":0})");
  s.save(json{{"run", 2}});
  EXPECT_EQ(readFile(s.backupURL()), R"({"run":0})");
  EXPECT_EQ(readFile(s.url()), R"({"run":2})");
  // Another store value for the same file shares the run's bookkeeping.
  store().save(json{{"run", 3}});
  EXPECT_EQ(readFile(s.backupURL()), R"({"run":0})");
}

TEST_F(JSONStoreTest, EncodingFailureReachesTheCallerAndWritesNothing) {
  writeFile(dir / "library.json", R"({"old":true})");
  EXPECT_THROW(store().save(json{{"bad", std::string("\xff\xfe")}}), json::exception);
  EXPECT_THROW(store().save(1, [](int) -> json { throw std::runtime_error("no"); }),
               std::runtime_error);
  EXPECT_EQ(readFile(dir / "library.json"), R"({"old":true})");
  EXPECT_FALSE(fs::exists(dir / "library.json.bak"));
}

// ---- Files that don't decode --------------------------------------------------------------

struct DamageCase {
  const char* label;
  const char* contents;
  std::optional<const char*> backup;
  bool restored;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.label; }

class JSONStoreDamageTest : public JSONStoreTest,
                            public ::testing::WithParamInterface<DamageCase> {};

TEST_P(JSONStoreDamageTest, QuarantinesTheBytesAndFallsBackToTheBackup) {
  const DamageCase& c = GetParam();
  writeFile(dir / "library.json", c.contents);
  if (c.backup) writeFile(dir / "library.json.bak", *c.backup);
  JSONStore s = store();

  std::optional<Record> loaded = s.load(decodeRecord);
  const std::string copy = "library-unreadable-20260105-091403.json";
  EXPECT_TRUE(fs::is_regular_file(dir / copy));
  EXPECT_EQ(readFile(dir / copy), c.contents);
  // The damaged file stays until the next save replaces it.
  EXPECT_EQ(readFile(dir / "library.json"), c.contents);

  if (c.restored) {
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->title, "from backup");
    EXPECT_EQ(state->newlyRestored(), (std::vector<fs::path>{s.url()}));
    EXPECT_EQ(state->newlyLost(), std::nullopt);
  } else {
    EXPECT_EQ(loaded, std::nullopt);
    EXPECT_EQ(state->newlyRestored(), std::nullopt);
    EXPECT_EQ(state->newlyLost(), (std::vector<JSONStoreState::LostFile>{{s.url(), copy}}));
  }
  EXPECT_TRUE(state->state().damaged.contains(s.url().string()));

  // A second load of the same damage neither copies nor reports again.
  s.load(decodeRecord);
  std::vector<json> logged = events();
  ASSERT_EQ(logged.size(), c.restored ? 2u : 1u);
  EXPECT_EQ(logged[0].at("event"), "store.unreadable");
  EXPECT_EQ(logged[0].at("file"), "library.json");
  EXPECT_EQ(logged[0].at("copy"), copy);
  EXPECT_TRUE(logged[0].at("error").is_string());
  EXPECT_FALSE(logged[0].contains("copied"));
  if (c.restored) {
    EXPECT_EQ(logged[1], (json{{"event", "store.restored-from-backup"}, {"file", "library.json"}}));
  }
  EXPECT_FALSE(saveRefused(s));
}

constexpr const char* kGoodBackup = R"({"title":"from backup","added":10,"bookmark":""})";

// Nesting past the limit is damage even where the record never looks.
const std::string kDeepUnderAnUnknownKey = R"({"title":"x","added":1,"bookmark":"","later":)" +
                                           std::string(300, '[') + std::string(300, ']') + "}";
const std::string kDeeplyNested = std::string(5'000, '[') + std::string(5'000, ']');

INSTANTIATE_TEST_SUITE_P(
    Cases, JSONStoreDamageTest,
    ::testing::Values(
        DamageCase{"BrokenJSONWithGoodBackup", R"({"title":"cut off)", kGoodBackup, true},
        DamageCase{"WrongShapeWithGoodBackup", R"({"title":7})", kGoodBackup, true},
        DamageCase{"BadBase64WithGoodBackup", R"({"title":"x","added":1,"bookmark":"a!=="})",
                   kGoodBackup, true},
        DamageCase{"TrailingGarbageWithoutBackup", R"({"title":"x"} }")", std::nullopt, false},
        DamageCase{"EmptyFileWithBrokenBackup", "", "{", false},
        DamageCase{"BrokenWithWrongShapeBackup", "[", R"({"title":null})", false},
        DamageCase{"DeepUnderAnUnknownKeyWithGoodBackup", kDeepUnderAnUnknownKey.c_str(),
                   kGoodBackup, true},
        DamageCase{"DeeplyNestedWithoutBackup", kDeeplyNested.c_str(), std::nullopt, false},
        DamageCase{"DeeplyNestedBackup", "{", kDeeplyNested.c_str(), false}),
    [](const auto& param) { return std::string(param.param.label); });

TEST_F(JSONStoreTest, DeeplyNestedFileIsSetAsideAndTheBackupLoadsInstead) {
  // 20,000 nested arrays in 40 KB: copying such a document used to overflow the stack.
  const std::string deep = std::string(20'000, '[') + std::string(20'000, ']');
  JSONStore s = store("settings.json");
  writeFile(s.url(), deep);
  writeFile(s.backupURL(), R"({"schema":1})");

  EXPECT_EQ(s.load(), (json{{"schema", 1}}));
  const std::string copy = "settings-unreadable-20260105-091403.json";
  EXPECT_EQ(readFile(dir / copy), deep);
  EXPECT_EQ(readFile(s.url()), deep);
  EXPECT_EQ(state->newlyRestored(), (std::vector<fs::path>{s.url()}));
  std::vector<json> logged = events();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].at("event"), "store.unreadable");
  EXPECT_EQ(logged[0].at("copy"), copy);
  EXPECT_EQ(logged[0].at("error"), "The JSON nests deeper than 256 levels.");
  EXPECT_EQ(logged[1].at("event"), "store.restored-from-backup");
}

TEST_F(JSONStoreTest, RepeatedKeysKeepTheLastValueAndReachADecoderThatAsksForThem) {
  JSONStore s = store();
  writeFile(s.url(), R"({"title":"first","added":1,"title":"last","bookmark":""})");
  std::vector<std::string> seen;
  auto noting = [&seen](const json& document, const std::vector<std::string>& repeatedKeys) {
    seen = repeatedKeys;
    return decodeRecord(document);
  };

  EXPECT_EQ(s.load(), (json{{"title", "last"}, {"added", 1}, {"bookmark", ""}}));
  EXPECT_EQ(s.load(decodeRecord)->title, "last");
  std::optional<Record> loaded = s.load(noting);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->title, "last");
  EXPECT_EQ(seen, std::vector<std::string>{"title"});
  // Repetition alone is no damage to the store: the decoder decides.
  EXPECT_EQ(state->state(), JSONStoreState::State{});
  EXPECT_EQ(events(), std::vector<json>{});

  // A document restored from the backup reports its own repetitions.
  writeFile(s.url(), "{");
  writeFile(s.backupURL(), R"({"title":"b","added":1,"bookmark":"","added":2})");
  loaded = s.load(noting);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->added, Date{2});
  EXPECT_EQ(seen, std::vector<std::string>{"added"});
}

TEST_F(JSONStoreTest, SameDamageTwiceKeepsOneCopyNewDamageAnotherInTheSameSecond) {
  JSONStore s = store();
  writeFile(s.url(), "{broken");
  EXPECT_EQ(s.load(), std::nullopt);
  EXPECT_EQ(s.load(), std::nullopt);
  writeFile(s.url(), "[also broken");
  EXPECT_EQ(s.load(), std::nullopt);
  EXPECT_EQ(testing::folderNames(dir.path()),
            (std::vector<std::string>{"library-unreadable-20260105-091403-2.json",
                                      "library-unreadable-20260105-091403.json", "library.json"}));
  EXPECT_EQ(readFile(dir / "library-unreadable-20260105-091403-2.json"), "[also broken");
  std::vector<json> logged = events();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].at("copy"), "library-unreadable-20260105-091403.json");
  EXPECT_EQ(logged[1].at("copy"), "library-unreadable-20260105-091403-2.json");
  // The lost list names the copy of the latest damage.
  EXPECT_EQ(state->newlyLost(), (std::vector<JSONStoreState::LostFile>{
                                    {s.url(), "library-unreadable-20260105-091403-2.json"}}));
}

TEST_F(JSONStoreTest, QuarantineOfAFileWithoutExtensionHasNoTrailingPoint) {
  JSONStore s = store("ledger");
  writeFile(s.url(), "nope");
  EXPECT_EQ(s.load(), std::nullopt);
  EXPECT_EQ(readFile(dir / "ledger-unreadable-20260105-091403"), "nope");
}

TEST_F(JSONStoreTest, QuarantineNameFollowsTheLocalTimeZone) {
  if (!fs::exists("/usr/share/zoneinfo/Asia/Tokyo")) GTEST_SKIP() << "no time zone data";
  testing::ScopedEnv tokyo("TZ", "Asia/Tokyo");
  JSONStore s = store();
  writeFile(s.url(), "nope");
  s.load();
  EXPECT_TRUE(fs::exists(dir / "library-unreadable-20260105-181403.json"));
}

TEST_F(JSONStoreTest, RestoredFileIsRewrittenByTheNextSaveWhileItsBackupStays) {
  JSONStore s = store();
  writeFile(s.url(), "{broken");
  writeFile(s.backupURL(), R"({"good":1})");
  EXPECT_EQ(s.load(), (json{{"good", 1}}));
  s.save(json{{"good", 2}});
  s.save(json{{"good", 3}});
  EXPECT_EQ(readFile(s.url()), R"({"good":3})");
  EXPECT_EQ(readFile(s.backupURL()), R"({"good":1})");
}

TEST_F(JSONStoreTest, UnwritableQuarantineCopyProtectsTheFile) {
  JSONStore::Seams seams;
  seams.failStep = [&](Step step, const fs::path& target) {
    return step == Step::write && target.filename().string().starts_with("library-unreadable-")
               ? ENOSPC
               : 0;
  };
  JSONStore s = store("library.json", seams);
  writeFile(s.url(), "{broken");
  EXPECT_EQ(s.load(), std::nullopt);
  EXPECT_EQ(testing::folderNames(dir.path()), (std::vector<std::string>{"library.json"}));
  EXPECT_EQ(state->newlyLost(), (std::vector<JSONStoreState::LostFile>{{s.url(), std::nullopt}}));
  EXPECT_TRUE(saveRefused(s));
  EXPECT_EQ(readFile(s.url()), "{broken");
  // The report names the decoding error, not the failed write.
  std::vector<json> logged = events();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].at("event"), "store.unreadable");
  EXPECT_EQ(logged[0].at("copied"), false);
  EXPECT_FALSE(logged[0].contains("copy"));
  EXPECT_NE(logged[0].at("error").get<std::string>().find("parse error"), std::string::npos)
      << logged[0];
}

TEST_F(JSONStoreTest, ConcurrentLoadsOfOneBrokenFileWriteOneCopy) {
  JSONStore s = store();
  writeFile(s.url(), "{broken");
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { s.load(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(testing::folderNames(dir.path()),
            (std::vector<std::string>{"library-unreadable-20260105-091403.json", "library.json"}));
  EXPECT_FALSE(saveRefused(s));
}

// ---- Files that can't be read -------------------------------------------------------------

TEST_F(JSONStoreTest, UnreadableFileIsProtectedForTheRestOfTheRun) {
  JSONStore s = store();
  // A folder at the path: it exists, and reading it fails even as root.
  fs::create_directories(s.url());
  writeFile(s.backupURL(), R"({"ignored":true})");
  EXPECT_EQ(s.load(), std::nullopt);
  EXPECT_TRUE(saveRefused(s));
  EXPECT_TRUE(fs::is_directory(s.url()));
  EXPECT_EQ(state->newlyLost(), (std::vector<JSONStoreState::LostFile>{{s.url(), std::nullopt}}));

  fs::remove(s.url());
  writeFile(s.url(), R"({"readable":"again"})");
  EXPECT_EQ(s.load(), (json{{"readable", "again"}}));
  EXPECT_TRUE(saveRefused(s));
  EXPECT_EQ(readFile(s.url()), R"({"readable":"again"})");
  EXPECT_EQ(readFile(s.backupURL()), R"({"ignored":true})");

  // One report for the path, none for the refused saves.
  std::vector<json> logged = events();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].at("event"), "store.unreadable");
  EXPECT_EQ(logged[0].at("file"), "library.json");
  EXPECT_EQ(logged[0].at("copied"), false);
  EXPECT_TRUE(logged[0].at("error").is_string());
}

// A file that goes between being found and being read (moved to the Trash by the app's removal,
// deleted by the player, its folder moved) was missing, not unreadable: nothing is recorded
// and its path may be written again.
struct GoneCase {
  std::string name;
  // The store's file, under the data root or the test's folder.
  bool inDataRoot;
  std::string file;
  // What takes the file away, given the store's file and a folder outside.
  std::function<void(const fs::path& file, const fs::path& outside)> takeAway;
  // What lets the path be written again afterwards, when taking it away did not.
  std::function<void(const fs::path& file)> makeRoom{};
};

void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

class JSONStoreGoneTest : public JSONStoreTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(JSONStoreGoneTest, AFileGoneBeforeItsReadLoadsAsMissing) {
  const GoneCase& c = GetParam();
  const fs::path file = (c.inDataRoot ? root.path() : dir.path()) / c.file;
  writeFile(file, R"({"kept":"elsewhere"})");
  writeFile(fs::path(file) += ".bak", R"({"stale":true})");
  testing::TempDir outside;
  int reads = 0;
  JSONStore::Seams seams;
  seams.now = [] { return kFixedTime; };
  seams.beforeRead = [&](const fs::path& reading) {
    if (reading == file && reads++ == 0) c.takeAway(file, outside.path());
  };
  JSONStore s(file, state, seams);

  EXPECT_EQ(s.load(), std::nullopt);
  const JSONStoreState::State recorded = state->state();
  EXPECT_EQ(recorded.protectedPaths, std::set<std::string>{});
  EXPECT_EQ(recorded.lost, std::set<std::string>{});
  EXPECT_EQ(recorded.reported, std::set<std::string>{});
  EXPECT_EQ(recorded.damaged, std::set<std::string>{});
  EXPECT_TRUE(events().empty());
  if (c.makeRoom) c.makeRoom(file);
  EXPECT_FALSE(saveRefused(s));
  EXPECT_EQ(s.load(), (json{{"x", 1}}));
}

INSTANTIATE_TEST_SUITE_P(
    WaysToGo, JSONStoreGoneTest,
    ::testing::Values(GoneCase{"MovedToTheTrash", true, "library.json",
                               [](const fs::path& file, const fs::path& outside) {
                                 fs::rename(file, outside / "1-library.json");
                               }},
                      GoneCase{"Deleted", false, "library.json",
                               [](const fs::path& file, const fs::path&) { fs::remove(file); }},
                      GoneCase{"ItsFolderMoved", false, "home/library.json",
                               [](const fs::path& file, const fs::path& outside) {
                                 fs::rename(file.parent_path(), outside / "home");
                                 fs::create_directories(file.parent_path());
                               }},
                      // The read then finds a file where a folder of the path was (ENOTDIR).
                      GoneCase{"AFileTookItsFoldersName", false, "home/library.json",
                               [](const fs::path& file, const fs::path& outside) {
                                 fs::rename(file.parent_path(), outside / "home");
                                 writeFile(file.parent_path(), "not a folder");
                               },
                               [](const fs::path& file) {
                                 fs::remove(file.parent_path());
                                 fs::create_directories(file.parent_path());
                               }}),
    [](const ::testing::TestParamInfo<GoneCase>& row) { return row.param.name; });

// ---- The two lists ------------------------------------------------------------------------

TEST_F(JSONStoreTest, RestoredListAnswersOnlyWhenItGrew) {
  EXPECT_EQ(state->newlyRestored(), std::nullopt);
  auto restore = [&](const std::string& name) {
    JSONStore s = store(name);
    writeFile(s.url(), "{broken");
    writeFile(s.backupURL(), "{}");
    ASSERT_EQ(s.load(), json::object());
  };
  restore("b.json");
  EXPECT_EQ(state->newlyRestored(), (std::vector<fs::path>{dir / "b.json"}));
  EXPECT_EQ(state->newlyRestored(), std::nullopt);
  restore("b.json");
  EXPECT_EQ(state->newlyRestored(), std::nullopt);
  restore("a.json");
  EXPECT_EQ(state->newlyRestored(), (std::vector<fs::path>{dir / "a.json", dir / "b.json"}));
  EXPECT_EQ(state->newlyRestored(), std::nullopt);
}

TEST_F(JSONStoreTest, LostListPairsEachPathWithItsCopyAndAnswersOnlyWhenItGrew) {
  JSONStore broken = store("b.json");
  writeFile(broken.url(), "{broken");
  broken.load();
  EXPECT_EQ(
      state->newlyLost(),
      (std::vector<JSONStoreState::LostFile>{{broken.url(), "b-unreadable-20260105-091403.json"}}));
  EXPECT_EQ(state->newlyLost(), std::nullopt);

  JSONStore unreadable = store("a.json");
  fs::create_directories(unreadable.url());
  unreadable.load();
  EXPECT_EQ(state->newlyLost(), (std::vector<JSONStoreState::LostFile>{
                                    {unreadable.url(), std::nullopt},
                                    {broken.url(), "b-unreadable-20260105-091403.json"}}));
  EXPECT_EQ(state->newlyLost(), std::nullopt);
}

// ---- Failures while writing ---------------------------------------------------------------

class JSONStoreStepTest : public JSONStoreTest, public ::testing::WithParamInterface<Step> {};

// The ".bak" refresh failing at any step keeps the old ".bak" whole, and the save still goes on.
TEST_P(JSONStoreStepTest, BackupRefreshFailureKeepsTheOldBackupWhole) {
  JSONStore::Seams seams;
  seams.failStep = [&](Step step, const fs::path& target) {
    return step == GetParam() && target == dir / "library.json.bak" ? EIO : 0;
  };
  JSONStore s = store("library.json", seams);
  writeFile(s.backupURL(), R"({"generation":0})");
  writeFile(s.url(), R"({"generation":1})");

  s.save(json{{"generation", 2}});

  EXPECT_EQ(readFile(s.url()), R"({"generation":2})");
  // Once renamed, the new ".bak" is whole even though the folder sync failed.
  EXPECT_EQ(readFile(s.backupURL()),
            GetParam() == Step::syncFolder ? R"({"generation":1})" : R"({"generation":0})");
  EXPECT_EQ(testing::folderNames(dir.path()),
            (std::vector<std::string>{"library.json", "library.json.bak"}));
  EXPECT_EQ(events(), std::vector<json>{});
}

TEST_P(JSONStoreStepTest, WriteFailureKeepsTheOldFileWholeAndReachesTheCaller) {
  JSONStore::Seams seams;
  seams.failStep = [&](Step step, const fs::path& target) {
    return step == GetParam() && target == dir / "library.json" ? ENOSPC : 0;
  };
  JSONStore s = store("library.json", seams);
  writeFile(s.url(), R"({"generation":1})");

  try {
    s.save(json{{"generation", 2}});
    FAIL() << "the save went through";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_space_on_device);
    EXPECT_EQ(issue_code::fromError(std::current_exception()), IssueCode::lowDiskInstall);
  }

  EXPECT_EQ(readFile(s.url()),
            GetParam() == Step::syncFolder ? R"({"generation":2})" : R"({"generation":1})");
  EXPECT_EQ(testing::folderNames(dir.path()),
            (std::vector<std::string>{"library.json", "library.json.bak"}));
  EXPECT_EQ(readFile(s.backupURL()), R"({"generation":1})");
  EXPECT_EQ(state->state().protectedPaths, std::set<std::string>{});
  std::vector<json> logged = events();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].at("event"), "store.save-failed");
  EXPECT_EQ(logged[0].at("file"), "library.json");
  EXPECT_NE(logged[0].at("error").get<std::string>().find("No space left on device"),
            std::string::npos)
      << logged[0];
}

std::string stepName(Step step) {
  switch (step) {
    case Step::create:
      return "Create";
    case Step::write:
      return "Write";
    case Step::sync:
      return "Sync";
    case Step::rename:
      return "Rename";
    case Step::syncFolder:
      return "SyncFolder";
  }
  return "Unknown";
}

}  // namespace

// Where failure messages find it: beside the step's own type.
namespace AtomicWrite {
static void PrintTo(Step step, std::ostream* out) { *out << stepName(step); }
}  // namespace AtomicWrite

namespace {

INSTANTIATE_TEST_SUITE_P(EveryStep, JSONStoreStepTest,
                         ::testing::Values(Step::create, Step::write, Step::sync, Step::rename,
                                           Step::syncFolder),
                         [](const auto& param) { return stepName(param.param); });

// ---- Threads ------------------------------------------------------------------------------

TEST_F(JSONStoreTest, StoresOnDifferentFilesSaveConcurrently) {
  constexpr int kSaves = 100;
  std::vector<std::string> names{"one.json", "two.json"};
  std::vector<std::thread> threads;
  for (const std::string& name : names) {
    threads.emplace_back([&, name] {
      JSONStore s = store(name);
      for (int i = 0; i < kSaves; ++i) s.save(json{{"file", name}, {"n", i}});
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& name : names) {
    EXPECT_EQ(store(name).load(), (json{{"file", name}, {"n", kSaves - 1}}));
  }
  EXPECT_EQ(testing::folderNames(dir.path()), (std::vector<std::string>{"one.json", "two.json"}));
}

TEST_F(JSONStoreTest, RepeatedSavesOfOneFileAlwaysLeaveAWholeFile) {
  constexpr int kThreads = 4;
  constexpr int kSaves = 50;
  JSONStore s = store();
  writeFile(s.url(), R"({"writer":-1,"n":-1})");
  // The first save of the run refreshes ".bak"; later ones race only on the file itself.
  s.save(json{{"writer", -1}, {"n", 0}});
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kSaves; ++i) {
        s.save(json{{"writer", t}, {"n", i}, {"pad", std::string(4096, 'x')}});
        // A reader between saves always sees one whole document.
        std::optional<json> seen = s.load();
        ASSERT_TRUE(seen);
        ASSERT_TRUE(seen->contains("writer"));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::optional<json> last = s.load();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->at("n"), kSaves - 1);
  EXPECT_EQ(readFile(s.backupURL()), R"({"writer":-1,"n":-1})");
  EXPECT_EQ(state->state().damaged, std::set<std::string>{});
  EXPECT_EQ(testing::folderNames(dir.path()),
            (std::vector<std::string>{"library.json", "library.json.bak"}));
}

// ---- Leftovers of killed saves -----------------------------------------------------------

// The temporaries of the data root's file and of its ".bak", by their names.
std::vector<std::string> leftoversOf(const fs::path& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& each : testing::folderNames(folder))
    if (AtomicWrite::isTemporaryName(each, name) ||
        AtomicWrite::isTemporaryName(each, name + ".bak"))
      found.push_back(each);
  return found;
}

// The first byte a child writes to the pipe, or none when nothing comes within the bound.
std::optional<char> firstByteWithin(int fd, std::chrono::milliseconds limit) {
  pollfd ready{fd, POLLIN, 0};
  char byte = 0;
  if (::poll(&ready, 1, static_cast<int>(limit.count())) == 1 && ::read(fd, &byte, 1) == 1)
    return byte;
  return std::nullopt;
}

// The child of killedSave: the file (OMBREL_TEST_FILE) saved, killed with SIGKILL just before
// the step numbered in OMBREL_TEST_DYING of the write of OMBREL_TEST_KILLED_IN.
OMBREL_CHILD_PROCESS(jsonStoreKilledSave) {
  const char* file = std::getenv("OMBREL_TEST_FILE");
  const char* killedIn = std::getenv("OMBREL_TEST_KILLED_IN");
  const char* dying = std::getenv("OMBREL_TEST_DYING");
  if (file == nullptr || killedIn == nullptr || dying == nullptr) return 2;
  const Step step = static_cast<Step>(std::atoi(dying));
  const JSONStore killed(file, std::make_shared<JSONStoreState>(),
                         {.now = {}, .failStep = [&](Step at, const fs::path& writing) {
                            if (at == step && writing == killedIn) ::kill(::getpid(), SIGKILL);
                            return 0;
                          }});
  try {
    killed.save(json{{"killed", true}});
  } catch (...) {
  }
  return 1;
}

// One save of the file in a child of its own, the first of its run (so it refreshes ".bak"),
// killed with SIGKILL just before `dying` of the write of `killedIn`.
void killedSave(const fs::path& file, const fs::path& killedIn, Step dying) {
  const std::optional<ExitStatus> ended =
      testing::childEndsWithin("jsonStoreKilledSave", std::chrono::seconds(60),
                               {{"OMBREL_TEST_FILE", file.string()},
                                {"OMBREL_TEST_KILLED_IN", killedIn.string()},
                                {"OMBREL_TEST_DYING", std::to_string(static_cast<int>(dying))}});
  ASSERT_TRUE(ended) << "the killed save still ran after a minute";
  ASSERT_EQ(*ended, ExitStatus::signalled(SIGKILL));
}

// Saves of settings.json and library.json killed at each step of the file's write and of its
// ".bak"'s: the first save of the next run clears every temporary they left, also when the
// file it finds is damaged (so the run keeps the old ".bak" and never writes it), and nothing
// of other files goes.
TEST_F(JSONStoreTest, TheNextRunsFirstSaveClearsWhatKilledSavesLeft) {
  for (const char* each : {"settings.json", "library.json"}) {
    const std::string name = each;
    for (const bool damaged : {false, true}) {
      SCOPED_TRACE(name + (damaged ? ", found damaged" : ""));
      const fs::path file = root / name;
      writeFile(file, R"({"run":0})");
      for (const fs::path& killedIn : {file, fs::path(file.string() + ".bak")}) {
        for (const Step dying : {Step::write, Step::sync, Step::rename})
          killedSave(file, killedIn, dying);
      }
      const std::vector<std::string> others = {"." + name + ".notes", name + ".AbCd12",
                                               ".other.json.AbCd12"};
      for (const std::string& other : others) writeFile(root / other, "someone else's");
      // Each killed write cleared the one before it: the last of the file's and of its ".bak"'s.
      ASSERT_EQ(leftoversOf(root.path(), name).size(), 2u);
      if (damaged) writeFile(file, "{ damaged");

      const JSONStore next(file, std::make_shared<JSONStoreState>());
      // Found damaged, so the run reads the ".bak" and keeps it as it is.
      if (damaged) {
        EXPECT_EQ(next.load(), (json{{"run", 0}}));
      }
      next.save(json{{"run", 1}});
      EXPECT_EQ(leftoversOf(root.path(), name), std::vector<std::string>{});
      for (const std::string& other : others) {
        EXPECT_EQ(readFile(root / other), "someone else's") << other;
        fs::remove(root / other);
      }
    }
  }
}

// The child of the next test: a save of OMBREL_TEST_FILE that starts `cat` on its standard
// output's pipe just before its rename, and is then killed with SIGKILL.
OMBREL_CHILD_PROCESS(jsonStoreStartsAProgram) {
  const char* named = std::getenv("OMBREL_TEST_FILE");
  if (named == nullptr) return 2;
  const fs::path file = named;
  const JSONStore killed(
      file, std::make_shared<JSONStoreState>(),
      {.now = {}, .failStep = [&](Step step, const fs::path& writing) {
         if (step != Step::rename || writing != file) return 0;
         // `cat` lives until the test closes its end of the pipe.
         posix_spawn_file_actions_t actions;
         posix_spawn_file_actions_init(&actions);
         posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDIN_FILENO);
         posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
         char cat[] = "cat";
         char* arguments[] = {cat, nullptr};
         pid_t program = 0;
         if (posix_spawnp(&program, "cat", &actions, nullptr, arguments, environ) != 0) ::_exit(2);
         ::kill(::getpid(), SIGKILL);
         return 0;
       }});
  try {
    killed.save(json{{"killed", true}});
  } catch (...) {
  }
  return 1;
}

// A program the app starts while a save is under way (a file manager that lives on) inherits
// none of the save's descriptors, so the temporary of a save killed meanwhile is not held
// live by it and the next save clears it.
TEST_F(JSONStoreTest, AProgramStartedMidSaveDoesntKeepAKilledSavesTemporary) {
  const fs::path file = root / "settings.json";
  writeFile(file, R"({"run":0})");
  int stays[2];
  ASSERT_EQ(::pipe2(stays, O_CLOEXEC), 0);
  testing::ScopedEnv named("OMBREL_TEST_FILE", file.string());
  // The pipe's reading end reaches the child as its standard output, for `cat` to read. `cat`
  // lives on after the child as a program the app starts does, so no watcher ends the child.
  testing::ChildOutput errors("The save that starts a program");
  Process child = Process::start(
      testing::diesWithThisThread({.executable = testing::thisProgram(),
                                   .arguments = testing::childArguments("jsonStoreStartsAProgram"),
                                   .standardOutput = stays[0],
                                   .standardError = errors.fd()}));
  ::close(stays[0]);
  const std::optional<ExitStatus> ended = testing::endsWithin(child, std::chrono::seconds(60));
  ASSERT_TRUE(ended) << "the killed save still ran after a minute";
  ASSERT_EQ(*ended, ExitStatus::signalled(SIGKILL)) << "the program never started";
  ASSERT_EQ(leftoversOf(root.path(), "settings.json").size(), 1u);
  // The spawn returns once `cat`'s exec has begun, a moment before the exec lets go of the
  // descriptors it doesn't keep: a byte `cat` took from the pipe says it runs its own code.
  ASSERT_EQ(::write(stays[1], "x", 1), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int unread = 1;
  while (::ioctl(stays[1], FIONREAD, &unread) == 0 && unread > 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(unread, 0) << "the program started mid-save read nothing in a minute";

  JSONStore(file, std::make_shared<JSONStoreState>()).save(json{{"run", 1}});
  EXPECT_EQ(leftoversOf(root.path(), "settings.json"), std::vector<std::string>{});
  ::close(stays[1]);
}

// The child of the next test: saves of OMBREL_TEST_FILE and OMBREL_TEST_SECOND_FILE, one
// after the other until it is killed, each the first of its run; it writes "s" once both were
// saved once.
OMBREL_CHILD_PROCESS(jsonStoreSavesForever) {
  const char* first = std::getenv("OMBREL_TEST_FILE");
  const char* second = std::getenv("OMBREL_TEST_SECOND_FILE");
  if (first == nullptr || second == nullptr) return 2;
  const std::vector<fs::path> files = {first, second};
  for (int n = 0;; ++n) {
    for (const fs::path& file : files) {
      try {
        JSONStore(file, std::make_shared<JSONStoreState>()).save(json{{"n", n}});
      } catch (...) {
      }
    }
    if (n == 0 && ::write(STDOUT_FILENO, "s", 1) != 1) return 3;
  }
}

// Many saves of both files killed at random moments, each the first of its run: a later save
// of each leaves none of their temporaries.
TEST_F(JSONStoreTest, ManyKilledSavesLeaveNothingAfterTheNextSave) {
  const std::vector<fs::path> files = {root / "settings.json", root / "library.json"};
  for (const fs::path& file : files) writeFile(file, R"({"run":0})");
  testing::ScopedEnv first("OMBREL_TEST_FILE", files[0].string());
  testing::ScopedEnv second("OMBREL_TEST_SECOND_FILE", files[1].string());
  std::mt19937 random(20270101);
  std::uniform_int_distribution<int> wait(0, 2000);
  testing::ChildOutput errors("The saves");
  for (int round = 0; round < 200; ++round) {
    int started[2];
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    Process child = Process::start({.executable = testing::thisProgram(),
                                    .arguments = testing::childArguments("jsonStoreSavesForever"),
                                    .standardOutput = started[1],
                                    .standardError = errors.fd(),
                                    .lifetime = ChildLifetime::endsWithApp});
    ::close(started[1]);
    const std::optional<char> said = firstByteWithin(started[0], std::chrono::seconds(60));
    ::close(started[0]);
    ASSERT_EQ(said, 's') << "round " << round << ": the saves never began";
    std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
    child.kill();
    ASSERT_TRUE(testing::endsWithin(child, std::chrono::seconds(60)))
        << "round " << round << ": the saves went on after SIGKILL";
  }
  for (const fs::path& file : files) {
    JSONStore(file, std::make_shared<JSONStoreState>()).save(json{{"run", 1}});
    EXPECT_EQ(leftoversOf(root.path(), file.filename().string()), std::vector<std::string>{})
        << file.filename();
  }
}

// ---- Field forms --------------------------------------------------------------------------

TEST(JSONStoreFields, Base64FollowsTheStandardAlphabetWithPadding) {
  const std::vector<std::pair<std::string, std::string>> cases{{"", ""},
                                                               {"f", "Zg=="},
                                                               {"fo", "Zm8="},
                                                               {"foo", "Zm9v"},
                                                               {"foob", "Zm9vYg=="},
                                                               {"fooba", "Zm9vYmE="},
                                                               {"foobar", "Zm9vYmFy"},
                                                               {"\xfb\xff\xbf", "+/+/"}};
  for (const auto& [plain, encoded] : cases) {
    std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(JSONStore::encodeData(bytes), json(encoded)) << encoded;
    EXPECT_EQ(JSONStore::decodeData(json(encoded)), bytes) << encoded;
  }
}

// Records written elsewhere may leave stray bits after the last byte; they still read.
TEST(JSONStoreFields, Base64WithStrayTrailingBitsStillReads) {
  const std::vector<std::pair<std::string, std::string>> cases{{"Zh==", "f"}, {"Zm9=", "fo"}};
  for (const auto& [encoded, plain] : cases) {
    EXPECT_EQ(JSONStore::decodeData(json(encoded)),
              std::vector<std::uint8_t>(plain.begin(), plain.end()))
        << encoded;
  }
}

TEST(JSONStoreFields, MalformedFieldsAreRejected) {
  for (const char* text : {"Zg=", "Zg", "Z===", "Zg==Zg==", "Zm9v!", "Zm 9", "=Zg=", "Zm=v"}) {
    EXPECT_THROW(JSONStore::decodeData(json(text)), DecodingError) << text;
  }
  EXPECT_THROW(JSONStore::decodeData(json(5)), DecodingError);
  EXPECT_THROW(JSONStore::decodeDate(json("2026-01-05")), DecodingError);
  EXPECT_THROW(JSONStore::decodeDate(json(nullptr)), DecodingError);
  EXPECT_EQ(JSONStore::decodeDate(json(42)), Date{42});
  EXPECT_EQ(JSONStore::decodeDate(json(-0.5)), Date{-0.5});
}

}  // namespace
}  // namespace ombrel
