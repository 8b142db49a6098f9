/*
 * Checks what the player's update choices keep in the preference store and how they quiet, badge
 * or prompt for a version. Choices are written through UpdateChoices or planted as raw keys, then
 * read back; the current time is passed in as an argument, so no test has to wait. The last tests
 * cover two pure functions: splitting a version into numbers, and deciding whether the update
 * prompt opens.
 */
#include "services/update_choices.h"

#include <gtest/gtest.h>

#include "core/preference_store.h"

namespace ombrel {
namespace {

// A fixed instant handed in as now; the tests depend only on offsets from it.
const Date tenOClock{800'000'000};

// The store comes before choices because members are initialised in declaration order and choices
// is built from it. Tests also reach into the store to plant values that the methods would not
// write.
struct Choices {
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  UpdateChoices choices{store};
};

TEST(UpdateChoicesQuiet, ASkipHoldsItsOwnVersionUnlessTheUpdateIsCritical) {
  Choices c;
  c.choices.skip("2.1");
  EXPECT_EQ(c.choices.quiet("2.1", false, tenOClock), UpdateChoices::Quiet::skipped());
  EXPECT_EQ(c.choices.quiet("2.1", true, tenOClock), std::nullopt);
  EXPECT_EQ(c.choices.quiet("2.2", false, tenOClock), std::nullopt);
  // A skip of 2.1 doesn't cover 2.1.0, although versionParts reads both as 2, 1, 0, 0.
  EXPECT_EQ(c.choices.quiet("2.1.0", false, tenOClock), std::nullopt) << "compared as text";
}

TEST(UpdateChoicesQuiet, LaterHoldsForOneDayAndNoLonger) {
  Choices c;
  const Date until = c.choices.later("2.1", tenOClock);
  EXPECT_EQ(until, tenOClock.adding(86'400));
  struct Case {
    double secondsAfter;
    bool quiet;
  };
  // The end itself is no longer quiet: at 86'399 seconds the offer is still held, at 86'400 it is
  // back.
  for (const Case& t : {Case{0, true}, Case{86'399, true}, Case{86'400, false},
                        Case{100'000, false}}) {
    const auto got = c.choices.quiet("2.1", false, tenOClock.adding(t.secondsAfter));
    EXPECT_EQ(got.has_value(), t.quiet) << t.secondsAfter;
    if (got) {
      EXPECT_EQ(*got, UpdateChoices::Quiet::later(until));
    }
  }
  EXPECT_EQ(c.choices.quiet("2.2", false, tenOClock), std::nullopt);
  EXPECT_TRUE(c.choices.quiet("2.1", true, tenOClock)) << "later doesn't look at critical";
}

// later sets an end one day ahead, so a stored end two days ahead is ignored instead of silencing
// the offer for longer. A value of the wrong type reads as if nothing were stored.
TEST(UpdateChoicesQuiet, AnEndTooFarAheadOrOfTheWrongTypeIsNotBelieved) {
  Choices c;
  c.store->set("2.1", "ui.update.laterVersion");
  c.store->set(tenOClock.adding(2 * 86'400).secondsSinceReference, "ui.update.laterUntil");
  EXPECT_EQ(c.choices.quiet("2.1", false, tenOClock), std::nullopt);
  c.store->set("tomorrow", "ui.update.laterUntil");
  EXPECT_EQ(c.choices.quiet("2.1", false, tenOClock), std::nullopt);
  c.store->set(21, "ui.update.skippedVersion");
  EXPECT_EQ(c.choices.skippedVersion(), std::nullopt);
}

// The two choices are not symmetrical: skip removes both later keys, while later keeps the skip.
// With both stored, quiet answers with the skip.
TEST(UpdateChoicesQuiet, ASkipClearsLaterButLaterLeavesTheSkip) {
  Choices c;
  c.choices.later("2.1", tenOClock);
  c.choices.skip("2.1");
  EXPECT_FALSE(c.store->object("ui.update.laterVersion"));
  EXPECT_FALSE(c.store->object("ui.update.laterUntil"));
  EXPECT_EQ(c.choices.skippedVersion(), "2.1");

  Choices d;
  d.choices.skip("2.1");
  d.choices.later("2.1", tenOClock);
  EXPECT_TRUE(d.store->object("ui.update.laterVersion"));
  EXPECT_EQ(d.choices.quiet("2.1", false, tenOClock), UpdateChoices::Quiet::skipped());
}

TEST(UpdateChoices, ChoicesSurviveANewInstanceOverTheSameStore) {
  Choices c;
  c.choices.skip("3.0");
  c.choices.recordRelease("2.9", tenOClock);
  c.choices.setLastScheduledCheck(tenOClock);
  const UpdateChoices again(c.store);
  EXPECT_EQ(again.skippedVersion(), "3.0");
  EXPECT_EQ(again.release(), (std::pair<std::string, Date>{"2.9", tenOClock}));
  EXPECT_EQ(again.lastScheduledCheck(), tenOClock);
  // The second instance was built before this change and still sees it, so its getters read the
  // store on each call and keep no copy.
  c.choices.setLastScheduledCheck(std::nullopt);
  EXPECT_EQ(again.lastScheduledCheck(), std::nullopt);
}

TEST(UpdateChoices, AReleaseNeedsBothItsVersionAndItsDate) {
  Choices c;
  c.store->set("2.1", "ui.update.releaseVersion");
  EXPECT_EQ(c.choices.release(), std::nullopt);
}

TEST(UpdateChoices, MarkPromptedStoresOnlyAnOfferedVersion) {
  const UpdateOffer offer{"2.1", {}, std::nullopt, true, false};
  struct Case {
    UpdateBadge badge;
    std::optional<std::string> stored;
  };
  // A skipped badge carries a version too, but it offers nothing, so it must not count as
  // prompted.
  for (const Case& t : {Case{UpdateBadge::ready(offer), "2.1"},
                        Case{UpdateBadge::later(offer), "2.1"},
                        Case{UpdateBadge::skipped("2.1"), std::nullopt},
                        Case{UpdateBadge::installing(), std::nullopt},
                        Case{UpdateBadge::none(), std::nullopt}}) {
    Choices c;
    c.choices.markPrompted(t.badge);
    EXPECT_EQ(c.choices.promptedVersion(), t.stored) << static_cast<int>(t.badge.kind);
  }
}

TEST(UpdateChoices, ASkippedVersionCountsOnlyWhileItIsNewerThanTheRunningOne) {
  struct Case {
    const char* skipped;
    const char* running;
    bool reported;
  };
  for (const Case& t : {Case{"2.10", "2.9", true}, Case{"2.1", "2.1.0", false},
                        Case{"2.1-beta", "2.0", false}, Case{"2.0", "2.1", false},
                        Case{"3", "2.9.9.9", true}, Case{"1.2.3.4.5", "1.0", false},
                        Case{"2..1", "1.0", false}, Case{"2.1", "", false}}) {
    Choices c;
    c.choices.skip(t.skipped);
    EXPECT_EQ(c.choices.skippedVersion(t.running).has_value(), t.reported)
        << t.skipped << " against " << t.running;
  }
}

TEST(AppLocationVersionParts, ReadsOneToFourDigitRunsCompletedWithZeros) {
  using Parts = std::vector<std::int64_t>;
  EXPECT_EQ(AppLocation::versionParts("1.2"), (Parts{1, 2, 0, 0}));
  EXPECT_EQ(AppLocation::versionParts("10.0.3.7"), (Parts{10, 0, 3, 7}));
  // Signs, spaces, letters, empty parts and a fifth part are refused. The twenty-digit number has
  // only digits but exceeds the largest 64-bit value, about 9.2 times ten to the eighteenth.
  for (const char* bad : {"", ".", "1.", ".1", "1.2.3.4.5", "1.-2", "+1", " 1", "1.2a",
                          "99999999999999999999"}) {
    EXPECT_EQ(AppLocation::versionParts(bad), std::nullopt) << '"' << bad << '"';
  }
}

TEST(UpdatePromptVersion, OpensOnceForADownloadedOfferInASettledIdleWindow) {
  const auto ready = [](const char* version, bool downloaded) {
    return UpdateBadge::ready(UpdateOffer{version, {}, std::nullopt, downloaded, false});
  };
  using M = UpdatePrompt::Moment;
  struct Case {
    const char* name;
    M moment;
    std::optional<std::string> prompted;
    std::optional<std::string> asked;
    std::optional<std::string> opens;
  };
  // The flags in each moment are, in order: playing, sheet open, palette open, settled. Each
  // refusal changes one thing from the first case, so a failure points at a single condition.
  // Prompted and asked hold back only their own version: after 2.1, an offer of 2.2 opens again.
  const std::vector<Case> cases{
      {"downloaded, settled", M{ready("2.1", true), false, false, false, true}, {}, {}, "2.1"},
      {"not downloaded", M{ready("2.1", false), false, false, false, true}, {}, {}, {}},
      {"not settled", M{ready("2.1", true), false, false, false, false}, {}, {}, {}},
      {"playing", M{ready("2.1", true), true, false, false, true}, {}, {}, {}},
      {"a sheet is open", M{ready("2.1", true), false, true, false, true}, {}, {}, {}},
      {"the palette is open", M{ready("2.1", true), false, false, true, true}, {}, {}, {}},
      {"prompted before", M{ready("2.1", true), false, false, false, true}, "2.1", {}, {}},
      {"asked in this window", M{ready("2.1", true), false, false, false, true}, {}, "2.1", {}},
      {"a newer one after", M{ready("2.2", true), false, false, false, true}, "2.1", "2.1",
       "2.2"},
      {"a later badge",
       M{UpdateBadge::later(UpdateOffer{"2.1", {}, std::nullopt, true, false}), false, false,
         false, true},
       {}, {}, {}},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(UpdatePrompt::version(t.moment, t.prompted, t.asked), t.opens) << t.name;
  }
}

}  // namespace
}  // namespace ombrel
