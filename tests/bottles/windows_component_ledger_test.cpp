// The redistributables ledger: its file form, the recording rule, forgiving reads, a write
// that fails half-way, and the failure's reasons.
#include "bottles/windows_component_ledger.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bottles/windows_component.h"
#include "bottles/windows_component_failure.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using Entry = WindowsComponentLedger::Entry;
using Reason = WindowsComponentFailure::Reason;

// Dereferences the lookup result without a test, so id must be one the catalogue holds. The caller
// gets a copy and can't change the catalogue through it.
WindowsComponent entry(WindowsComponent::ID id) {
  return *WindowsComponents::component(id, WindowsComponents::all());
}

// The three quarters of a second are there on purpose: cutting them off gives 18:04:09, while
// rounding would give 18:04:10.
const Date march = Date::fromUnixSeconds(1772388249.75);  // 2026-03-01T18:04:09.75Z

TEST(WindowsComponentLedger, InstallTimeIsUTCWithoutFractions) {
  EXPECT_EQ(WindowsComponentLedger::timestamp(march), "2026-03-01T18:04:09Z");
  EXPECT_EQ(WindowsComponentLedger::timestamp(Date::fromUnixSeconds(0)), "1970-01-01T00:00:00Z");
}

// Within one game the component alone decides what is replaced. The last call names another bottle
// ("game-x" instead of "games"), yet the game's earlier vc2013 entry goes. The list for user:a
// runs from [vc2013, vc2010] to [vc2010, vc2013], so it ends with the latest recording.
TEST(WindowsComponentLedger, RecordingReplacesAndMovesTheComponentLast) {
  WindowsComponentLedger ledger;
  ledger.record(entry(WindowsComponent::ID::visualC2013), "user:a", "games", march);
  ledger.record(entry(WindowsComponent::ID::visualC2010), "user:a", "games", march);
  ledger.record(entry(WindowsComponent::ID::visualC2013), "user:b", "games", march);
  // A minute after 18:04:09.75 is 18:05:09.75, recorded as 18:05:09, so the time in the surviving
  // entry shows which call wrote it.
  const Date later = march.adding(60);
  ledger.record(entry(WindowsComponent::ID::visualC2013), "user:a", "game-x", later);

  EXPECT_EQ(
      ledger.entries("user:a"),
      (std::vector<Entry>{
          {"vc2010", "Microsoft Visual C++ 2010 Redistributable", "games", "2026-03-01T18:04:09Z"},
          {"vc2013", "Microsoft Visual C++ 2013 Redistributable", "game-x", "2026-03-01T18:05:09Z"},
      }));
  // Another game's entry of the same component and bottle stays.
  ASSERT_EQ(ledger.entries("user:b").size(), 1u);
  EXPECT_EQ(ledger.entries("user:b")[0].installedAt, "2026-03-01T18:04:09Z");
  // A game that was never recorded gives an empty list, not an error.
  EXPECT_TRUE(ledger.entries("user:c").empty());
}

// Compares the exact text, so both key order and spacing count. Entry holds component, name,
// bottle and installedAt in that order, while the file has its keys in alphabetical order.
TEST(WindowsComponentLedger, FileHasSortedKeys) {
  WindowsComponentLedger ledger;
  ledger.record(entry(WindowsComponent::ID::visualC2012), "steam:70", "games", march);
  EXPECT_EQ(JSONStore::defaultEncoder(WindowsComponentLedger::encode(ledger)),
            R"({"games":{"steam:70":[{"bottle":"games","component":"vc2012",)"
            R"("installedAt":"2026-03-01T18:04:09Z",)"
            R"("name":"Microsoft Visual C++ 2012 Redistributable"}]}})");
  EXPECT_EQ(WindowsComponentLedger::decode(WindowsComponentLedger::encode(ledger)), ledger);
}

TEST(WindowsComponentLedger, ReadsForgivinglyAtTheTopAndStrictlyInside) {
  const WindowsComponentLedger empty;
  // The forms go from a wrong top level, through a "games" value of the wrong shape, down to
  // entries with a missing or mistyped field. In the last one game a's list is well formed, yet
  // the whole ledger reads as empty because b holds a number where an entry belongs.
  const std::vector<const char*> emptyForms = {
      "{}",
      "[]",
      "5",
      R"({"other":1})",
      R"({"games":[]})",
      R"({"games":{"a":{}}})",
      R"({"games":{"a":[{"bottle":"g","component":"vc2013","name":"n"}]}})",
      R"({"games":{"a":[{"bottle":"g","component":"vc2013","installedAt":7,"name":"n"}]}})",
      R"({"games":{"a":[],"b":[5]}})",
  };
  for (const char* text : emptyForms) {
    // parse() runs before decode() and throws on malformed text, so each form must be valid JSON
    // that merely has the wrong shape.
    EXPECT_EQ(WindowsComponentLedger::decode(nlohmann::json::parse(text)), empty) << text;
  }
  // An unknown key such as x is passed over, and installedAt may be any string: "t" comes back as
  // it stands, without a check of its date form.
  const auto read = WindowsComponentLedger::decode(nlohmann::json::parse(
      R"({"games":{"a":[{"bottle":"g","component":"vc2013","installedAt":"t","name":"n","x":1}]}})"));
  EXPECT_EQ(read.entries("a"), (std::vector<Entry>{{"vc2013", "n", "g", "t"}}));
}

// GoogleTest builds a new fixture for each test, so one test's components.json is never seen by
// another.
class WindowsComponentLedgerFile : public ::testing::Test {
 protected:
  testing::TempDataRoot root_;
};

TEST_F(WindowsComponentLedgerFile, LivesInTheDataRoot) {
  EXPECT_EQ(WindowsComponentLedger::store().url(), root_ / "components.json");
  EXPECT_EQ(WindowsComponentLedger::fileName, "components.json");
}

TEST_F(WindowsComponentLedgerFile, DamagedEntryIsReplacedByTheNextRecord) {
  testing::writeFile(root_ / "components.json",
                     R"({"games":{"a":[{"bottle":"g","component":"vc2013","name":"n"}]}})");
  auto state = std::make_shared<JSONStoreState>();
  JSONStore store(root_ / "components.json", state);
  // The entry lacks installedAt, so nothing of the old file survives the load and the ledger
  // starts empty.
  WindowsComponentLedger ledger =
      store.load(&WindowsComponentLedger::decode).value_or(WindowsComponentLedger{});
  EXPECT_TRUE(ledger.games.empty());
  // Records for game b, not a, so the damaged entry goes because the whole file is rewritten and
  // not because a new entry took its place.
  ledger.record(entry(WindowsComponent::ID::visualC2010), "b", "games", march);
  store.save(ledger, &WindowsComponentLedger::encode);
  EXPECT_EQ(store.load(&WindowsComponentLedger::decode), ledger);
}

TEST_F(WindowsComponentLedgerFile, WriteCutShortLeavesTheEarlierLedger) {
  // The normal and the failing store share this state as well as the path, so the load after a
  // failed save meets whatever that save left in either.
  auto state = std::make_shared<JSONStoreState>();
  JSONStore store(root_ / "components.json", state);
  WindowsComponentLedger first;
  first.record(entry(WindowsComponent::ID::visualC2013), "a", "games", march);
  store.save(first, &WindowsComponentLedger::encode);

  // Each round fails one step with EIO and lets the others through with 0. Even a failure at the
  // rename, with the new content already written, must leave the earlier ledger readable.
  for (JSONStore::FileStep failing :
       {JSONStore::FileStep::write, JSONStore::FileStep::sync, JSONStore::FileStep::rename}) {
    JSONStore crashing(
        root_ / "components.json", state,
        {.now = {}, .failStep = [failing](JSONStore::FileStep step, const std::filesystem::path&) {
           return step == failing ? EIO : 0;
         }});
    // Starts again from the one-entry ledger, so each round tries to save two entries and the load
    // must still return one.
    WindowsComponentLedger second = first;
    second.record(entry(WindowsComponent::ID::visualC2010), "a", "games", march);
    EXPECT_ANY_THROW(crashing.save(second, &WindowsComponentLedger::encode));
    EXPECT_EQ(store.load(&WindowsComponentLedger::decode), first);
  }
}

// Raw values must survive the round trip and match exactly: a capital N or a different ending
// finds no reason. Equality is tested by changing one part at a time, first the component and then
// the reason, so neither may be left out of the comparison.
TEST(WindowsComponentFailure, ReasonsAndEquality) {
  for (Reason reason : allCases<Reason>()) {
    EXPECT_EQ(enumFromRaw<Reason>(rawValue(reason)), reason);
  }
  EXPECT_EQ(rawValue(Reason::notInstaller), "notInstaller");
  EXPECT_FALSE(enumFromRaw<Reason>("NotInstaller"));
  EXPECT_FALSE(enumFromRaw<Reason>("notinstalled"));
  const WindowsComponentFailure failure(Reason::download, WindowsComponent::ID::visualC2013);
  EXPECT_EQ(failure, WindowsComponentFailure(Reason::download, WindowsComponent::ID::visualC2013));
  EXPECT_FALSE(failure ==
               WindowsComponentFailure(Reason::download, WindowsComponent::ID::visualC2012));
  EXPECT_FALSE(failure ==
               WindowsComponentFailure(Reason::unverified, WindowsComponent::ID::visualC2013));
  EXPECT_EQ(failure.code(), IssueCode::windowsComponentFailed);
  // Looks for the component's name alone, which leaves the rest of the message free to change.
  EXPECT_NE(failure.message().find("Visual C++ 2013"), std::string::npos);
}

}  // namespace
}  // namespace ombrel
