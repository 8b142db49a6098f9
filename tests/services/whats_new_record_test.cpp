/*
 * Checks when the What's New notes are shown and which version the preference store holds
 * afterwards. shouldShow() compares the stored version with the running one and may itself write
 * to the store, while markSeen() records a version outright. The last test reads the release notes
 * file in the source tree.
 */
#include "services/whats_new_record.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "core/preference_store.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

WhatsNew withNotes(const std::string& version) {
  return WhatsNew{version, ReleaseNotes::of({{ReleaseNotes::Section::Kind::fresh, "New", {"A"}}}),
                  std::nullopt, std::nullopt};
}

TEST(WhatsNewRecord, ShowsOnceAfterAVersionChangeAndRecordsWhatItPassesOver) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::string running;
    std::optional<WhatsNew> whatsNew;
    bool busy;
    bool shows;
    // What the store holds after shouldShow() alone, with no markSeen().
    std::optional<std::string> storedAfter;
  };
  // A version that is shown, or held back by a busy moment, leaves the old value: 1.0 stays, so
  // the notes can still appear later. With nothing to show, 1.1 is recorded at once. Going back
  // from 1.1 to 1.0 also shows, so the test is for a difference, not for a higher number.
  const Case cases[] = {
      {"fresh install with notes", std::nullopt, "1.1", withNotes("1.1"), false, false, "1.1"},
      {"update with notes", "1.0", "1.1", withNotes("1.1"), false, true, "1.0"},
      {"update while a game starts", "1.0", "1.1", withNotes("1.1"), true, false, "1.0"},
      {"update without notes", "1.0", "1.1", std::nullopt, false, false, "1.1"},
      {"notes without sections", "1.0", "1.1", WhatsNew{"1.1", {}, {}, {}}, false, false, "1.1"},
      {"same version again", "1.1", "1.1", withNotes("1.1"), false, false, "1.1"},
      {"going back to one with notes", "1.1", "1.0", withNotes("1.0"), false, true, "1.1"},
  };
  for (const Case& c : cases) {
    auto store = std::make_shared<MemoryPreferenceStore>();
    if (c.stored) store->set(nlohmann::json(*c.stored), WhatsNewRecord::lastVersionKey);
    WhatsNewRecord record(store);
    EXPECT_EQ(record.shouldShow(c.running, c.whatsNew, c.busy), c.shows) << c.name;
    EXPECT_EQ(record.lastVersion(), c.storedAfter) << c.name;
  }
}

TEST(WhatsNewRecord, SeenVersionEndsTheShowingAndAStoredNonTextCountsAsNone) {
  auto store = std::make_shared<MemoryPreferenceStore>();
  // A number under this key is read as no version at all, and does not throw.
  store->set(nlohmann::json(11), WhatsNewRecord::lastVersionKey);
  WhatsNewRecord record(store);
  EXPECT_EQ(record.lastVersion(), std::nullopt);
  record.markSeen("1.0");
  EXPECT_TRUE(record.shouldShow("1.1", withNotes("1.1"), false));
  record.markSeen("1.1");
  EXPECT_FALSE(record.shouldShow("1.1", withNotes("1.1"), false));
  EXPECT_EQ(store->object(WhatsNewRecord::lastVersionKey), nlohmann::json("1.1"));
}

// Raising the brand version without adding its notes and a readable date to the file fails here.
TEST(WhatsNewRecord, TheShippedReleaseFileGivesNotesForTheRunningVersion) {
  const auto release =
      nlohmann::json::parse(testing::readFile(testing::sourceDir() / "resources/release-notes.json"));
  const std::optional<WhatsNew> running =
      WhatsNew::workOut(release, WhatsNewRecord::currentVersion(), std::nullopt);
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->version, Brand::version);
  EXPECT_FALSE(running->notes.sections.empty());
  EXPECT_TRUE(running->date.has_value()) << "the release date reads";
}

}  // namespace
}  // namespace ombrel
