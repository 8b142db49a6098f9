/*
 * Exercises a game library stored as one JSON document, in three groups. The load tests put real
 * files in a temporary directory, load them through a store with a frozen clock, and check what
 * survived, what was reported as dropped, which copy was kept aside and which events were logged.
 * The document tests skip the disk and compare the parsed library with the exact text written
 * back. The operation tests build a library in memory and check that entries, settings, personal
 * choices and tombstones all end up under the id at the end of an alias chain. Expected drop lists
 * are compared as whole vectors, so their order and wording count.
 */
#include "core/library_file.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/decoding_error.h"
#include "base/json_store.h"
#include "base/log.h"
#include "core/paths.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::readFile;
using testing::writeFile;

// 2026-01-05 09:14:03 UTC.
const auto kFixedTime = std::chrono::system_clock::from_time_t(1767604443);

// Fixtures are read from the source tree, so a test that changes one must first write its text
// into its own temporary directory.
fs::path fixture(const char* name) {
  return testing::sourceDir() / "tests/fixtures/library" / name;
}

// Only the id and the app id vary, so two entries built from the same arguments compare equal.
// Tests that fold several entries into one id use the app id to tell which of them survived.
LibraryEntry steamEntry(const std::string& id, std::int64_t appID) {
  return LibraryEntry{.id = GameID{id},
                      .title = id,
                      .origin = Origin::steam,
                      .bottle = BottleID::steam(),
                      .launch = LaunchMethod::steam(appID),
                      .addedAt = Date{700'000'000}};
}

// Ids come back in file order with duplicates kept, so comparing the result also checks order and
// repeats.
std::vector<std::string> ids(const LibraryFile& file) {
  std::vector<std::string> result;
  for (const LibraryEntry& entry : file.entries) result.push_back(entry.id.rawValue);
  return result;
}

// True when the keys of every object in the text stand in sorted order.
bool keysSorted(const nlohmann::ordered_json& value) {
  // The parameter has to be ordered_json, which keeps keys in the order of the text. Plain json
  // holds objects in a sorted map, so parsing into it would sort the keys and this check could not
  // fail.
  if (value.is_object()) {
    std::string previous;
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      // The flag is needed because an empty string is a legal key: compared with the empty
      // starting value of previous, it would fail the strict less-than even when it rightly comes
      // first.
      if (!first && !(previous < key)) return false;
      first = false;
      previous = key;
      if (!keysSorted(item)) return false;
    }
  }
  if (value.is_array()) {
    // The order of array elements is not judged. They are only searched for objects, whose keys
    // must be sorted in turn.
    return std::all_of(value.begin(), value.end(),
                       [](const auto& item) { return keysSorted(item); });
  }
  return true;
}

// Gives each test its own directory, store state and frozen time. A test writes library.json into
// dir, loads it through store(), then looks at the result, the copies beside the file and the
// logged events. The fixed clock and the UTC zone together make copy names predictable: kFixedTime
// becomes 20260105-091403 even where a name is formatted in local time.
class LibraryFileLoadTest : public ::testing::Test {
 protected:
  // Each call builds a new store on the same path, but all of them share state, so a later check
  // can see what an earlier load recorded there.
  JSONStore store() {
    return JSONStore(dir / "library.json", state, JSONStore::Seams{[] { return kFixedTime; }, {}});
  }

  // Finds copies by name prefix alone, so it counts those made by the store as well as those made
  // by the library load. Directory iteration has no defined order, hence the sort before anything
  // is compared.
  std::vector<std::string> copiesBeside() {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir.path())) {
      std::string name = item.path().filename().string();
      if (name.starts_with("library-unreadable-")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The library's event-log entries, without their time.
  std::vector<json> events() { return testing::loggedEvents("library"); }

  testing::TempDataRoot root;
  testing::TempDir dir;
  std::shared_ptr<JSONStoreState> state = std::make_shared<JSONStoreState>();
  testing::ScopedEnv zone{"TZ", "UTC"};
};

// Two kinds of loss appear here. An entry that can't be read at all is named by index and id, with
// the reason. A single bad value inside an otherwise good item is named by its path only, and the
// rest of that item stays. The lines follow the sections: entries, settings, tombstones.
const std::vector<std::string> kFixtureDrops = {
    R"(entries[1] "bnet:pro": A library entry has no launch method.)",
    R"(entries[2] "user:0f8e3c5a-3b7e-4c7e-9a55-2d1f0c6e9b11": Unknown launch method cloud)",
    R"(settings["steam:620"].frameRateLimit)",
    "tombstones[1]: not a game id text",
};

TEST_F(LibraryFileLoadTest, DamagedFileLosesOnlyTheDamagedItemsAndIsKeptAsideAndLogged) {
  const std::string original = readFile(fixture("damaged-library.json"));
  ASSERT_FALSE(original.empty());
  writeFile(dir / "library.json", original);

  // The empty second seam leaves the real copying in place. Only the clock is replaced, so that
  // the copy's name can be written out below.
  std::optional<LibraryFile::Loaded> loaded =
      LibraryFile::load(store(), {[] { return kFixedTime; }, {}});
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->dropped, kFixtureDrops);

  const LibraryFile& file = loaded->file;
  EXPECT_EQ(file.schema, 1);
  EXPECT_EQ(ids(file),
            (std::vector<std::string>{"steam:620", "user:7d2b6c1e-55aa-4d0b-8f1e-0a9c3e2b4d66"}));
  const LibraryEntry& portal = file.entries[0];
  EXPECT_EQ(portal.installDir,
            HostPath::inBottle("drive_c/Program Files (x86)/Steam/steamapps/common/Portal 2"));
  EXPECT_EQ(portal.compat->verdict, CompatVerdict::slower);
  EXPECT_EQ(portal.compat->antiCheats, std::vector<AntiCheat>{AntiCheat::vac()});
  // This is 12 × 1024³, more than 32 bits can hold, so a size narrowed on the way in would show up
  // here.
  EXPECT_EQ(portal.sizeBytes, 12'884'901'888);
  EXPECT_EQ(portal.artwork, ArtChoice::steam(620));
  const LibraryEntry& adventure = file.entries[1];
  // The launch method is a variant and this checks the active alternative by position. Reordering
  // the alternatives changes the index and fails the test even if reading still works.
  EXPECT_EQ(adventure.launch.value.index(), 2u);
  EXPECT_TRUE(adventure.hidden);

  // Describes the same game whose frameRateLimit is in the drop list. The limit stays unset here
  // while the other three values are expected, which shows that one bad value doesn't cost the
  // game its remaining settings.
  GameSettings portalSettings;
  portalSettings.rawMouse = true;
  portalSettings.upscaling = Upscaling::quality;
  portalSettings.environment = StringMap{{"DXVK_HUD", "fps"}};
  EXPECT_EQ(file.settings.at("steam:620"), portalSettings);
  EXPECT_EQ(file.settings.size(), 2u);
  EXPECT_EQ(file.aliases.size(), 2u);
  EXPECT_EQ(file.tombstones, (std::set<std::string>{"steam:400", "user:removed"}));
  EXPECT_EQ(file.personal.at("steam:620"), (PersonalChoices{true, ArtChoice::label()}));
  EXPECT_EQ(file.personal.at("epic:fortnite"), (PersonalChoices{false, ArtChoice::steam(1)}));

  // The file as it was read is kept beside it, byte for byte, before anything writes it.
  EXPECT_EQ(loaded->copy, "library-unreadable-20260105-091403.json");
  EXPECT_EQ(copiesBeside(), std::vector<std::string>{"library-unreadable-20260105-091403.json"});
  EXPECT_EQ(readFile(dir / "library-unreadable-20260105-091403.json"), original);
  // Loading leaves library.json as it was, damaged items included. They leave the file only when
  // the library is saved further down.
  EXPECT_EQ(readFile(dir / "library.json"), original);

  std::vector<json> logged = events();
  // All four losses of one load go into a single event, with the count and the joined list as
  // fields, rather than one event per item.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].at("lvl"), "error");
  EXPECT_EQ(logged[0].at("event"), "library.items-dropped");
  EXPECT_EQ(logged[0].at("file"), "library.json");
  EXPECT_EQ(logged[0].at("copy"), "library-unreadable-20260105-091403.json");
  EXPECT_EQ(logged[0].at("count"), 4);
  const std::string list = logged[0].at("dropped").get<std::string>();
  EXPECT_NE(list.find("Unknown launch method cloud"), std::string::npos) << list;
  EXPECT_NE(list.find("frameRateLimit"), std::string::npos) << list;

  // The same bytes read again are not copied a second time.
  std::optional<LibraryFile::Loaded> again =
      LibraryFile::load(store(), {[] { return kFixedTime + std::chrono::hours(1); }, {}});
  // The clock stood an hour later for this load, so a fresh copy would have been named
  // 20260105-101403. Getting the first name back shows that the bytes were matched with the
  // existing copy.
  ASSERT_TRUE(again);
  EXPECT_EQ(again->copy, "library-unreadable-20260105-091403.json");
  EXPECT_EQ(copiesBeside().size(), 1u);

  // Written back, the file reads with nothing more to drop, and no further copy is made.
  store().save(json(file));
  // No seams are passed, so the real clock applies. That is harmless here because a load that
  // drops nothing makes no copy and needs no name.
  std::optional<LibraryFile::Loaded> rewritten = LibraryFile::load(store());
  ASSERT_TRUE(rewritten);
  EXPECT_TRUE(rewritten->dropped.empty());
  EXPECT_EQ(rewritten->copy, std::nullopt);
  EXPECT_EQ(rewritten->file, file);
  EXPECT_EQ(copiesBeside().size(), 1u);
  // The first load and the repeated one logged an event each, even though the repeat made no new
  // copy. The load after saving added none.
  EXPECT_EQ(events().size(), 2u);
}

TEST_F(LibraryFileLoadTest, CleanFileLoadsWithoutCopyOrLog) {
  LibraryFile file{.entries = {steamEntry("steam:1", 1)}};
  store().save(json(file));
  std::optional<LibraryFile::Loaded> loaded = LibraryFile::load(store());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->file, file);
  EXPECT_TRUE(loaded->dropped.empty());
  EXPECT_TRUE(copiesBeside().empty());
  EXPECT_TRUE(events().empty());
}

TEST_F(LibraryFileLoadTest, MissingFileLoadsNothing) {
  // A missing file gives no value at all rather than an empty library, so a caller can tell the
  // two apart.
  EXPECT_EQ(LibraryFile::load(store()), std::nullopt);
  EXPECT_TRUE(copiesBeside().empty());
}

TEST_F(LibraryFileLoadTest, ItemsDroppedFromTheBackupKeepTheBackupsBytes) {
  // The file itself doesn't parse (the store keeps it aside); its backup has a bad tombstone.
  const std::string backup = R"({"schema":1,"tombstones":["a",false]})";
  writeFile(dir / "library.json", "{\"schema\":");
  writeFile(dir / "library.json.bak", backup);
  std::optional<LibraryFile::Loaded> loaded =
      LibraryFile::load(store(), {[] { return kFixedTime; }, {}});
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->dropped, std::vector<std::string>{"tombstones[1]: not a game id text"});
  EXPECT_EQ(loaded->file.tombstones, std::set<std::string>{"a"});
  // The store and the library load both run at kFixedTime and both want the same copy name for
  // different bytes, so one of them has to take a numbered name. The test therefore follows the
  // name that load returned instead of spelling one out.
  ASSERT_TRUE(loaded->copy);
  EXPECT_EQ(readFile(dir / *loaded->copy), backup);
  EXPECT_EQ(copiesBeside().size(), 2u);  // the store's copy of the broken file, and ours
}

TEST_F(LibraryFileLoadTest, ACopyThatCannotBeWrittenIsLoggedAsNotCopied) {
  // This is valid JSON, so the store accepts it. Only the library reader objects, because the
  // schema is text, and that makes it a small way to cause exactly one dropped item.
  writeFile(dir / "library.json", R"({"schema":"1"})");
  std::vector<fs::path> attempted;
  LibraryFile::LoadSeams seams{[] { return kFixedTime; },
                               [&](const fs::path& target) {
                                 // The hook receives the target path and answers with an error
                                 // number, here a full disk. Recording the path lets the test see
                                 // which names were tried.
                                 attempted.push_back(target);
                                 return ENOSPC;
                               }};
  std::optional<LibraryFile::Loaded> loaded = LibraryFile::load(store(), seams);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->dropped, std::vector<std::string>{"schema: not an integer"});
  EXPECT_EQ(loaded->copy, std::nullopt);
  // One attempt only: a failed write is not tried again under a numbered name. Numbers are for
  // names already taken, not for errors.
  EXPECT_EQ(attempted, std::vector<fs::path>{dir / "library-unreadable-20260105-091403.json"});
  EXPECT_TRUE(copiesBeside().empty());
  std::vector<json> logged = events();
  ASSERT_EQ(logged.size(), 1u);
  // A failed copy doesn't fail the load. The event then has copied set to false and an error text
  // that names the target, and it leaves out the copy field, so nobody is sent to a file that
  // isn't there.
  EXPECT_EQ(logged[0].at("copied"), false);
  EXPECT_NE(logged[0].at("error").get<std::string>().find("library-unreadable-"),
            std::string::npos);
  EXPECT_FALSE(logged[0].contains("copy"));
}

TEST_F(LibraryFileLoadTest, CopyNamesTakenByOtherFilesGetANumber) {
  writeFile(dir / "library.json", R"({"schema":"1"})");
  writeFile(dir / "library-unreadable-20260105-091403.json", "other bytes");
  // The plain name is held by a file with different bytes and the -2 name by a directory. Neither
  // may be reused or overwritten, so the first free name is -3.
  fs::create_directory(dir / "library-unreadable-20260105-091403-2.json");
  std::optional<LibraryFile::Loaded> loaded =
      LibraryFile::load(store(), {[] { return kFixedTime; }, {}});
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->copy, "library-unreadable-20260105-091403-3.json");
  EXPECT_EQ(readFile(dir / "library-unreadable-20260105-091403.json"), "other bytes");
  EXPECT_EQ(readFile(dir / "library-unreadable-20260105-091403-3.json"), R"({"schema":"1"})");
}

TEST_F(LibraryFileLoadTest, RepeatedKeysAreDroppedItemsSoTheFileIsKeptAsideAndLogged) {
  const std::string original =
      R"({"schema":1,"entries":[{"id":"steam:620","title":"Portal 2","addedAt":0,)"
      R"("launch":{"kind":"steam","appID":620}}],)"
      R"("settings":{"steam:620":{"rawMouse":true},"steam:620":{"voice":true}},)"
      R"("entries":[{"id":"steam:400","title":"Portal","addedAt":0,)"
      R"("launch":{"kind":"steam","appID":400}}]})";
  writeFile(dir / "library.json", original);

  std::optional<LibraryFile::Loaded> loaded =
      LibraryFile::load(store(), {[] { return kFixedTime; }, {}});
  ASSERT_TRUE(loaded);
  // As a plain reader would, the last value stands; what it hid is named.
  EXPECT_EQ(loaded->dropped,
            (std::vector<std::string>{
                R"(settings["steam:620"]: repeated, so its earlier value was left out)",
                "entries: repeated, so its earlier value was left out"}));
  // The later entries array replaces the earlier one as a whole; the two are not merged. The game
  // steam:620 is therefore gone from the entries, although its settings remain.
  EXPECT_EQ(ids(loaded->file), std::vector<std::string>{"steam:400"});
  GameSettings voice;
  voice.voice = true;
  // The same holds inside settings: the last object for steam:620 stands alone, so rawMouse from
  // the earlier one is not carried over.
  EXPECT_EQ(loaded->file.settings, (std::map<std::string, GameSettings>{{"steam:620", voice}}));

  // The earlier values survive in the copy of the file as it was read.
  EXPECT_EQ(loaded->copy, "library-unreadable-20260105-091403.json");
  EXPECT_EQ(readFile(dir / "library-unreadable-20260105-091403.json"), original);
  std::vector<json> logged = events();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].at("event"), "library.items-dropped");
  EXPECT_EQ(logged[0].at("count"), 2);
  EXPECT_EQ(logged[0].at("copy"), "library-unreadable-20260105-091403.json");
  // The store itself saw no damage.
  EXPECT_TRUE(testing::loggedEvents("state").empty());

  // The writer puts out each key once, so the saved file has no repeats left and the next load has
  // nothing to report.
  store().save(json(loaded->file));
  std::optional<LibraryFile::Loaded> rewritten = LibraryFile::load(store());
  ASSERT_TRUE(rewritten);
  EXPECT_TRUE(rewritten->dropped.empty());
  EXPECT_EQ(rewritten->file, loaded->file);
}

TEST_F(LibraryFileLoadTest, DeepNestingUnderAnUnknownKeyIsDamageAndTheBackupLoads) {
  // 100,000 nested arrays where the reader never looks; copying them aside as lost data used
  // to overflow the stack.
  const std::string deep = R"({"schema":1,"entries":[],"later":)" + std::string(100'000, '[') +
                           std::string(100'000, ']') + "}";
  LibraryFile backup{.entries = {steamEntry("steam:620", 620)}};
  writeFile(dir / "library.json", deep);
  writeFile(dir / "library.json.bak", json(backup).dump());

  std::optional<LibraryFile::Loaded> loaded =
      LibraryFile::load(store(), {[] { return kFixedTime; }, {}});
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->file, backup);
  EXPECT_TRUE(loaded->dropped.empty());
  // The damage was found by the store, below the library reader. The reader only saw the clean
  // backup, so it dropped nothing and made no copy of its own; the copy in the directory is the
  // store's.
  EXPECT_EQ(loaded->copy, std::nullopt);
  // The store set the deep file aside, byte for byte, as it does any damaged file.
  EXPECT_EQ(copiesBeside(), std::vector<std::string>{"library-unreadable-20260105-091403.json"});
  EXPECT_EQ(readFile(dir / "library-unreadable-20260105-091403.json"), deep);
  EXPECT_EQ(state->newlyRestored(), (std::vector<fs::path>{dir / "library.json"}));
  std::vector<json> logged = testing::loggedEvents("state");
  // These events are logged under "state" and not under "library", which stays empty. The order
  // matters too: the file is first reported unreadable, and only then restored from its backup.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].at("event"), "store.unreadable");
  EXPECT_EQ(logged[0].at("error"), "The JSON nests deeper than 256 levels.");
  EXPECT_EQ(logged[1].at("event"), "store.restored-from-backup");
  EXPECT_TRUE(events().empty());

  // Without a backup nothing loads, and the file is reported lost with its copy.
  fs::remove(dir / "library.json.bak");
  // The shared state already holds the restore from the load above. A new one contains only the
  // outcome of this load. The store built here has no fixed clock either, so the old copy name in
  // the lost-file record shows that the store, too, reuses a copy with the same bytes.
  auto fresh = std::make_shared<JSONStoreState>();
  EXPECT_EQ(LibraryFile::load(JSONStore(dir / "library.json", fresh)), std::nullopt);
  EXPECT_EQ(fresh->newlyLost(),
            (std::vector<JSONStoreState::LostFile>{
                {dir / "library.json", "library-unreadable-20260105-091403.json"}}));
}

// ---- Reading and writing the document -----------------------------------------------------

TEST(LibraryFileTest, FixtureRoundTripIsStableAndSorted) {
  // Starts from the damaged fixture, so the first reading has already lost its bad items. From
  // then on nothing may change: reading the written text drops nothing, and writing it again gives
  // the same bytes.
  LibraryFile::Reading reading =
      LibraryFile::read(json::parse(readFile(fixture("damaged-library.json"))));
  const std::string written = json(reading.file).dump();
  EXPECT_TRUE(keysSorted(nlohmann::ordered_json::parse(written))) << written;
  EXPECT_EQ(written.find('\n'), std::string::npos);
  EXPECT_EQ(written.find("\\/"), std::string::npos);

  LibraryFile::Reading again = LibraryFile::read(json::parse(written));
  EXPECT_TRUE(again.dropped.empty()) << json(again.dropped).dump();
  EXPECT_EQ(again.file, reading.file);
  EXPECT_EQ(json(again.file).dump(), written);
}

// One document and what reading it must give. The written text is compared byte for byte, so it
// needs sorted keys and no spaces. The name becomes part of the test's name, so GoogleTest wants
// it unique and made of letters, digits or underscores.
struct ReadCase {
  const char* name;
  const char* json;
  const char* written;  // the file written back
  std::vector<std::string> dropped;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it, a failure would print the struct's raw bytes instead of the case name.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class LibraryFileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LibraryFileReadTest, ReadsItemByItem) {
  LibraryFile::Reading reading = LibraryFile::read(json::parse(GetParam().json));
  EXPECT_EQ(json(reading.file).dump(), GetParam().written);
  EXPECT_EQ(reading.dropped, GetParam().dropped);
  // Converting with get must give the same library as read. The difference is that get has nowhere
  // to put the list of dropped items.
  EXPECT_EQ(json::parse(GetParam().json).get<LibraryFile>(), reading.file);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, LibraryFileReadTest,
    ::testing::Values(
        ReadCase{"EmptyObject",
                 "{}",
                 R"({"aliases":{},"entries":[],"schema":0,"settings":{},"tombstones":[]})",
                 {}},
        ReadCase{"SchemaAsText",
                 R"({"schema":"1"})",
                 R"({"aliases":{},"entries":[],"schema":0,"settings":{},"tombstones":[]})",
                 {"schema: not an integer"}},
        ReadCase{"LargerSchemaKept",
                 R"({"schema":7,"personal":{}})",
                 R"({"aliases":{},"entries":[],"schema":7,"settings":{},"tombstones":[]})",
                 {}},
        ReadCase{"EntriesAsObject",
                 R"({"entries":{"id":"a"},"settings":{"a":{"voice":true}},"aliases":{"b":"a"},)"
                 R"("tombstones":["c"],"personal":{"a":{"inYourGames":true}}})",
                 R"({"aliases":{"b":"a"},"entries":[],"personal":{"a":{"inYourGames":true}},)"
                 R"("schema":0,"settings":{"a":{"voice":true}},"tombstones":["c"]})",
                 {"entries: not a JSON array"}},
        ReadCase{"SettingsValueAsText",
                 R"({"settings":{"a":"fast","b":{"gameMode":false}}})",
                 R"({"aliases":{},"entries":[],"schema":0,"settings":{"b":{"gameMode":false}},)"
                 R"("tombstones":[]})",
                 {R"(settings["a"]: Game settings must be a JSON object.)"}},
        ReadCase{"AliasTargetAsNumber",
                 R"({"aliases":{"a":"b","c":3}})",
                 R"({"aliases":{"a":"b"},"entries":[],"schema":0,"settings":{},"tombstones":[]})",
                 {R"(aliases["c"]: not a game id text)"}},
        ReadCase{"TombstonesRepeatAndANumber",
                 R"({"tombstones":["b","a",1,"b"]})",
                 R"({"aliases":{},"entries":[],"schema":0,"settings":{},"tombstones":["a","b"]})",
                 {"tombstones[2]: not a game id text"}},
        ReadCase{"PersonalWithUnknownArtwork",
                 R"({"personal":{"a":{"inYourGames":true,"artwork":{"kind":"poster"}},"b":3}})",
                 R"({"aliases":{},"entries":[],"personal":{"a":{"inYourGames":true}},)"
                 R"("schema":0,"settings":{},"tombstones":[]})",
                 {R"(personal["a"].artwork)",
                  R"(personal["b"]: Personal choices must be a JSON object.)"}},
        ReadCase{"NullSectionsAreAbsent",
                 R"({"schema":null,"entries":null,"settings":null,"aliases":null,)"
                 R"("tombstones":null,"personal":null,"later":null})",
                 R"({"aliases":{},"entries":[],"schema":0,"settings":{},"tombstones":[]})",
                 {}},
        ReadCase{"UnknownKeysAreDroppedAndReported",
                 R"({"schema":1,"collections":["x"],"entries":[{"id":"steam:1","title":"A",)"
                 R"("addedAt":0,"launch":{"kind":"steam","appID":1},"rating":5}]})",
                 R"({"aliases":{},"entries":[{"addedAt":0.0,"bottle":"steam","hidden":false,)"
                 R"("id":"steam:1","inYourGames":false,"launch":{"appID":1,"kind":"steam"},)"
                 R"("origin":"steam","processNames":[],"title":"A"}],"schema":1,"settings":{},)"
                 R"("tombstones":[]})",
                 {"entries[0].rating", "collections: not kept by this version"}},
        ReadCase{"EntryValueThatCannotBeRead",
                 R"({"entries":[{"id":"steam:1","title":"A","addedAt":0,"bottle":"../x",)"
                 R"("launch":{"kind":"steam","appID":1},"installDir":{"inBottle":"/etc"}}]})",
                 R"({"aliases":{},"entries":[{"addedAt":0.0,"bottle":"steam","hidden":false,)"
                 R"("id":"steam:1","inYourGames":false,"launch":{"appID":1,"kind":"steam"},)"
                 R"("origin":"steam","processNames":[],"title":"A"}],"schema":0,"settings":{},)"
                 R"("tombstones":[]})",
                 {"entries[0].bottle", "entries[0].installDir"}},
        ReadCase{
            "WholeNumbersWrittenWithAFraction",
            R"({"schema":1.0,"entries":[{"id":"steam:620","title":"A","addedAt":0,)"
            R"("launch":{"kind":"steam","appID":620.0},"steamAppID":6.2e2,"sizeBytes":1e3,)"
            R"("number":3.0,"artwork":{"kind":"steam","appID":620.0}}],)"
            R"("settings":{"steam:620":{"frameRateLimit":60.0,"cpuLimit":2.0}}})",
            R"({"aliases":{},"entries":[{"addedAt":0.0,"artwork":{"appID":620,"kind":"steam"},)"
            R"("bottle":"steam","hidden":false,"id":"steam:620","inYourGames":false,)"
            R"("launch":{"appID":620,"kind":"steam"},"number":3,"origin":"steam",)"
            R"("processNames":[],"sizeBytes":1000,"steamAppID":620,"title":"A"}],"schema":1,)"
            R"("settings":{"steam:620":{"cpuLimit":2,"frameRateLimit":60}},"tombstones":[]})",
            {}},
        ReadCase{"FractionsAreNoWholeNumbers",
                 R"({"entries":[{"id":"steam:1","launch":{"kind":"steam","appID":1.5}},)"
                 R"({"id":"steam:2","addedAt":0,"launch":{"kind":"steam","appID":2},)"
                 R"("steamAppID":2.5,"sizeBytes":9007199254740992.0}]})",
                 R"({"aliases":{},"entries":[{"addedAt":0.0,"bottle":"steam","hidden":false,)"
                 R"("id":"steam:2","inYourGames":false,"launch":{"appID":2,"kind":"steam"},)"
                 R"("origin":"steam","processNames":[],"title":"steam:2"}],"schema":0,)"
                 R"("settings":{},"tombstones":[]})",
                 {R"(entries[0] "steam:1": A Steam launch has no app id.)", "entries[1].sizeBytes",
                  "entries[1].steamAppID"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LibraryFileTest, OnlyAnObjectIsALibrary) {
  // Damage inside an object costs only the damaged parts, but a document of another type has no
  // parts to keep, so reading throws instead of returning an empty library.
  for (const char* text : {"[]", "null", "\"library\"", "1"}) {
    EXPECT_THROW(LibraryFile::read(json::parse(text)), DecodingError) << text;
  }
}

TEST(LibraryFileTest, OfThreeEntriesOneWithoutLaunchIsDropped) {
  LibraryFile file = json::parse(R"({"entries":[
      {"id":"a","launch":{"kind":"steam","appID":1}},
      {"id":"b"},
      {"id":"c","launch":{"kind":"battlenet","code":"Pro"}}]})")
                         .get<LibraryFile>();
  // Entries "a" and "c" have neither title nor addedAt and are still kept. Only the missing launch
  // method makes "b" unreadable.
  EXPECT_EQ(ids(file), (std::vector<std::string>{"a", "c"}));
}

// A library of thousands of games: each damaged item is reported where it stands, in order,
// and every other game is kept in order, wherever the damaged ones fall.
TEST(LibraryFileTest, BigLibrariesReadEveryItemInOrder) {
  struct Case {
    std::size_t games;
    std::set<std::size_t> damaged;
  };
  // Damage sits at both ends and around the half and quarter marks (1250, 2500 and 3750 of 5000),
  // with sizes just below, at and above round numbers. A reader that handles the array in pieces
  // would lose or reorder items at just these seams.
  const std::vector<Case> cases = {
      {3, {1}},
      {1023, {0, 511, 512, 1022}},
      {1024, {0, 511, 512, 513, 1023}},
      {5000, {0, 1249, 1250, 1251, 2499, 2500, 3749, 3750, 4999}},
      {5001, {1250, 1251, 2501, 3751, 5000}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.games);
    json entries = json::array();
    std::vector<std::string> kept;
    std::vector<std::string> expected;
    // With 3 games and index 1 damaged, game-1 is kept but reported for its unknown key, since 0 %
    // 7 is 0. Then game-2 is dropped whole and game-3 is kept silently. The expected places are
    // entries[0].unknownKey, entries[1] "game-2" and, after all entries, tombstones.
    for (std::size_t n = 0; n < test.games; ++n) {
      const std::string id = "game-" + std::to_string(n + 1);
      json item = json(steamEntry(id, static_cast<std::int64_t>(n + 1)));
      if (test.damaged.contains(n)) {
        item.erase("launch");
        expected.push_back(fmt::format("entries[{}] \"{}\"", n, id));
      } else {
        if (n % 7 == 0) item["unknownKey"] = n;
        if (n % 7 == 0) expected.push_back(fmt::format("entries[{}].unknownKey", n));
        kept.push_back(id);
      }
      entries.push_back(std::move(item));
    }
    const LibraryFile::Reading reading =
        LibraryFile::read(json{{"schema", 1}, {"entries", entries}, {"tombstones", 5}});
    EXPECT_EQ(ids(reading.file), kept);
    expected.push_back("tombstones");
    std::vector<std::string> places;
    // Cuts the reason off and leaves the place. Lines without a colon stay whole, because find
    // then returns npos. This works only because the ids here contain no colon; with an id like
    // "steam:1" the cut would fall inside the id.
    for (const std::string& line : reading.dropped) places.push_back(line.substr(0, line.find(':')));
    EXPECT_EQ(places, expected);
  }
}

TEST(LibraryFileTest, LenientHoldsNothingForAnItemThatCannotBeRead) {
  // Lenient turns an item that can't be read into an empty value instead of letting the error out,
  // so one bad item need not end the reading of its container.
  EXPECT_EQ(json("../x").get<Lenient<BottleID>>().value, std::nullopt);
  EXPECT_EQ(json(7).get<Lenient<std::string>>().value, std::nullopt);
  EXPECT_EQ(json("steam").get<Lenient<BottleID>>().value, BottleID::steam());
  EXPECT_EQ(json::parse(R"({"id":"x"})").get<Lenient<LibraryEntry>>().value, std::nullopt);
}

// ---- Operations ---------------------------------------------------------------------------

TEST(LibraryFileTest, AliasWalksEndAtChainsEndsAndBeforeLoops) {
  LibraryFile file;
  file.aliases = {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"x", "y"}, {"y", "x"},
                  {"s", "s"}, {"p", "q"}, {"q", "r"}, {"r", "q"}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a", "d"}, {"c", "d"}, {"d", "d"}, {"unknown", "unknown"}, {"x", "y"}, {"y", "x"},
      {"s", "s"}, {"p", "r"}, {"", ""}};
  // A walk stops before it would reach an id it has already passed. From "p" it goes to "q" and
  // "r"; the next step would be "q" again, so the answer is "r". For the same reason "x" and "y"
  // each give the other, and "s" gives itself. Ids without an alias, the empty one included, come
  // back unchanged.
  for (const auto& [from, to] : cases) EXPECT_EQ(file.canonicalID(from), to) << from;
  EXPECT_EQ(followAliases("a", file.aliases), "d");
}

TEST(LibraryFileTest, CanonicalizedMovesEverythingOntoCanonicalIds) {
  LibraryFile file{
      .entries = {steamEntry("old", 1), steamEntry("new", 2), steamEntry("older", 3),
                  steamEntry("other", 4)},
      .settings = {},
      .aliases = {{"old", "new"}, {"older", "old"}},
      .tombstones = {"older", "gone"},
      .personal = {{"old", PersonalChoices{true, std::nullopt}},
                   {"older", PersonalChoices{true, ArtChoice::label()}}},
  };
  GameSettings mine;
  mine.voice = true;
  GameSettings theirs;
  theirs.gameMode = false;
  file.settings = {{"new", mine}, {"old", theirs}, {"older", theirs}};

  LibraryFile result = file.canonicalized();
  // "older" leads to "old" and that to "new", so three of the four entries share one id. The first
  // in file order stays and takes the canonical id, which is why app id 1 survives and not the 2
  // of the entry that was already called "new".
  EXPECT_EQ(ids(result), (std::vector<std::string>{"new", "other"}));
  EXPECT_EQ(std::get<LaunchMethod::Steam>(result.entries[0].launch.value).appID, 1);
  // Settings follow another rule than entries: the value stored under the canonical id itself
  // beats those of its aliases, whatever the order.
  EXPECT_EQ(result.settings, (std::map<std::string, GameSettings>{{"new", mine}}));
  // "old" comes before "older" in key order, so its choices win.
  EXPECT_EQ(result.personal,
            (std::map<std::string, PersonalChoices>{{"new", PersonalChoices{true, std::nullopt}}}));
  // The tombstone moves to "new" although an entry with that id exists. Canonicalizing renames ids
  // but doesn't settle entries against tombstones.
  EXPECT_EQ(result.tombstones, (std::set<std::string>{"new", "gone"}));
  EXPECT_EQ(result.aliases, file.aliases);

  // A canonical id that sorts after its alias keeps its own values too.
  LibraryFile later{.entries = {steamEntry("z-new", 5)}, .aliases = {{"a-old", "z-new"}}};
  // Here the alias sorts before the canonical id. Simply keeping the first value met in key order
  // would pick the alias's settings, so this case fails if the canonical key loses its priority.
  later.settings = {{"a-old", theirs}, {"z-new", mine}};
  later.personal = {{"a-old", PersonalChoices{true, ArtChoice::label()}},
                    {"z-new", PersonalChoices{true, std::nullopt}}};
  const LibraryFile moved = later.canonicalized();
  EXPECT_EQ(moved.settings, (std::map<std::string, GameSettings>{{"z-new", mine}}));
  EXPECT_EQ(moved.personal, (std::map<std::string, PersonalChoices>{
                                {"z-new", PersonalChoices{true, std::nullopt}}}));

  LibraryFile plain{.entries = {steamEntry("a", 1), steamEntry("a", 1)}};
  // Without aliases the library comes back unchanged, even with two entries of the same id.
  // Duplicates are folded only where an alias is involved.
  EXPECT_EQ(plain.canonicalized(), plain);
}

TEST(LibraryFileTest, AddAlias) {
  LibraryFile file{.entries = {steamEntry("steam:620", 620)}};
  file.settings["steam:620"].voice = true;

  file.addAlias("steam:620", "steam:620");
  EXPECT_TRUE(file.aliases.empty());

  // Recording an alias also moves the existing entry and settings to the target at once. The old
  // id still finds them, because settingsFor follows the alias first.
  file.addAlias("steam:620", "portal-2");
  EXPECT_EQ(file.aliases, (std::map<std::string, std::string>{{"steam:620", "portal-2"}}));
  EXPECT_EQ(ids(file), std::vector<std::string>{"portal-2"});
  EXPECT_EQ(file.settingsFor("steam:620").voice, true);
  EXPECT_EQ(file.settings.count("portal-2"), 1u);

  // The reverse would make a loop, so it is not recorded.
  LibraryFile before = file;
  file.addAlias("portal-2", "steam:620");
  EXPECT_EQ(file, before);
}

TEST(LibraryFileTest, RemoveGameLeavesATombstoneUnderTheCanonicalId) {
  LibraryFile file{.entries = {steamEntry("portal-2", 620), steamEntry("steam:400", 400),
                               steamEntry("portal-2", 620)},
                   .aliases = {{"steam:620", "portal-2"}}};
  // The id is resolved before anything is removed, so both entries called "portal-2" go, and the
  // tombstone carries that name instead of the alias.
  file.removeGame("steam:620");
  EXPECT_EQ(ids(file), std::vector<std::string>{"steam:400"});
  EXPECT_EQ(file.tombstones, std::set<std::string>{"portal-2"});
  // A game that isn't in the library still leaves a tombstone, so removal doesn't depend on
  // finding an entry.
  file.removeGame("never-added");
  EXPECT_EQ(file.tombstones, (std::set<std::string>{"never-added", "portal-2"}));
}

TEST(LibraryFileTest, SettingsLiveUnderCanonicalIdsAndEmptyOnesAreNotKept) {
  LibraryFile file{.aliases = {{"old", "new"}}};
  EXPECT_TRUE(file.settingsFor("new").isEmpty());
  GameSettings settings;
  settings.frameRateLimit = 0;  // set to 0 is still set
  file.setSettings(settings, "old");
  EXPECT_EQ(file.settings, (std::map<std::string, GameSettings>{{"new", settings}}));
  EXPECT_EQ(file.settingsFor("old"), settings);
  // Storing empty settings erases the key under the canonical id rather than keeping an empty
  // object in the file.
  file.setSettings(GameSettings(), "old");
  EXPECT_TRUE(file.settings.empty());
}

TEST(LibraryFileTest, PersonalChoicesAreWrittenOnlyWhenNotDefault) {
  LibraryFile file{.aliases = {{"old", "new"}}};
  file.updatePersonal("old", [](PersonalChoices& c) { c.artwork = ArtChoice::steam(5); });
  EXPECT_EQ(file.personal, (std::map<std::string, PersonalChoices>{
                               {"new", PersonalChoices{false, ArtChoice::steam(5)}}}));
  EXPECT_EQ(json(file).at("personal").dump(),
            R"({"new":{"artwork":{"appID":5,"kind":"steam"},"inYourGames":false}})");

  file.updatePersonal("new", [](PersonalChoices& c) {
    // The callback edits the choices already stored, here those set through the alias "old". Once
    // the artwork is reset everything is back at its default, so the update removes the record,
    // and with it the whole personal key.
    EXPECT_EQ(c.artwork, ArtChoice::steam(5));
    c.artwork.reset();
  });
  EXPECT_TRUE(file.personal.empty());
  EXPECT_FALSE(json(file).contains("personal"));

  // A default value read from a file is kept as it was, and written as it was.
  LibraryFile read = json::parse(R"({"personal":{"a":{}}})").get<LibraryFile>();
  // Only an update clears away default choices. Reading and writing leave them alone, so a file
  // that has such a record doesn't lose it by being saved.
  EXPECT_EQ(json(read).at("personal").dump(), R"({"a":{"inYourGames":false}})");
}

TEST(LibraryFileTest, NewFileHasTheCurrentSchema) {
  LibraryFile file;
  // A library made in memory starts at schema 1, whereas a document read without a schema gets 0,
  // so the two remain distinguishable.
  EXPECT_EQ(file.schema, 1);
  EXPECT_EQ(json(file).dump(),
            R"({"aliases":{},"entries":[],"schema":1,"settings":{},"tombstones":[]})");
}

}  // namespace
}  // namespace ombrel
