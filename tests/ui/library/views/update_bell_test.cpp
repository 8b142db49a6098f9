/*
 * Checks what the update bell says, what its panel offers and when it rings. The label tests call
 * plain functions with a badge, whether a game is playing and how checks are made, and need no
 * widget until the German panel is built. The panel test builds one panel per row and looks for
 * children by object name. The last test takes a single view through a run of states, and its
 * steps depend on their order, since ring counts and recorded calls carry over.
 */
#include "ui/library/update_bell.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <cmath>

#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using Choice = UpdateBellPanel::Choice;

// The flags are what vary, because they decide which choices the panel holds. The date is a
// constant, so the offer is the same on every run.
UpdateOffer offer(bool downloaded = false, bool critical = false) {
  return UpdateOffer{"2.1",
                     ReleaseNotes::of({{ReleaseNotes::Section::Kind::fresh,
                                        "New",
                                        {"Games start faster. Saves sync."}}}),
                     Date{800'000'000}, downloaded, critical};
}

// Tells whether the child exists at any depth, not whether it can be seen. A choice that is merely
// hidden would still count as present, so the panel has to leave it out altogether.
bool has(QWidget& panel, const char* name) {
  return panel.findChild<QWidget*>(name) != nullptr;
}

TEST(UpdateBellLabel, SaysWhatTheBellStandsForInEachState) {
  struct Case {
    UpdateBadge update;
    bool playing;
    UpdateChecks checks;
    std::string label;
    // Empty means the panel has no status line at all, which is not the same as an empty text.
    std::optional<std::string> status;
  };
  // A running game outranks a ready offer: the first two rows differ only in playing, and the
  // first gives the waiting text. Label and status part ways in just two rows, both by hand with
  // nothing on offer, where the label explains how checks work and the status is empty or names
  // the skipped version.
  const std::vector<Case> cases{
      {UpdateBadge::ready(offer()), true, UpdateChecks::automatic,
       "Updates wait until the game closes.", "Updates wait until the game closes."},
      {UpdateBadge::ready(offer()), false, UpdateChecks::automatic, "Ombrel 2.1 is ready",
       "Ombrel 2.1 is ready"},
      {UpdateBadge::later(offer()), false, UpdateChecks::byHand, "Ombrel 2.1 is ready",
       "Ombrel 2.1 is ready"},
      {UpdateBadge::installing(), false, UpdateChecks::automatic, "Installing the update…",
       "Installing the update…"},
      {UpdateBadge::none(), false, UpdateChecks::off,
       "This copy of Ombrel doesn’t check for updates.",
       "This copy of Ombrel doesn’t check for updates."},
      {UpdateBadge::none(), false, UpdateChecks::byHand,
       "Ombrel checks for updates only when you ask.", std::nullopt},
      {UpdateBadge::skipped("2.1"), false, UpdateChecks::byHand,
       "Ombrel checks for updates only when you ask.", "You skipped Ombrel 2.1."},
      {UpdateBadge::none(), false, UpdateChecks::automatic, "Nothing new right now.",
       "Nothing new right now."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(updateBellLabel(c.update, c.playing, c.checks), c.label);
    EXPECT_EQ(UpdateBellPanel::statusLine(c.update, c.playing, c.checks), c.status);
  }
  // A feed index too old to trust is told where "nothing new" would stand.
  const std::string notice = "No update information has come for 30 days.";
  for (UpdateChecks checks : {UpdateChecks::automatic, UpdateChecks::byHand}) {
    UpdateBadge stale = UpdateBadge::none();
    stale.feedNotice = notice;
    EXPECT_EQ(UpdateBellPanel::statusLine(stale, false, checks), notice);
    // The game still comes first: the same stale badge gives the waiting text, not the notice,
    // while one is playing.
    EXPECT_EQ(UpdateBellPanel::statusLine(stale, true, checks),
              "Updates wait until the game closes.");
  }
  // Each call sets just one of the three flags, so these lines don't settle which flag wins when
  // two are set.
  EXPECT_EQ(updateChecks(false, false, true), UpdateChecks::automatic) << "a demo model";
  EXPECT_EQ(updateChecks(false, true, false), UpdateChecks::off);
  EXPECT_EQ(updateChecks(true, false, false), UpdateChecks::byHand);
}

TEST(UpdateBellLabel, SpeaksTheAppsLanguage) {
  testing::qtApp();
  // The German text swaps the order by numbered placeholders: %1$@ is the name and %2$@ the
  // version, so "Ombrel" and "2.1" come out as "Version 2.1 von Ombrel". The keys hold the
  // placeholders, not the filled-in words.
  const auto german = testing::speak({"de"}, {{"%@ %@ is ready", "Version %2$@ von %1$@ ist da"},
                                              {"You skipped %@ %@.", "%@ %@ übersprungen."},
                                              {"Install Now", "Jetzt installieren"}});
  EXPECT_EQ(updateBellLabel(UpdateBadge::ready(offer()), false, UpdateChecks::automatic),
            "Version 2.1 von Ombrel ist da");
  EXPECT_EQ(UpdateBellPanel::statusLine(UpdateBadge::skipped("2.1"), false, UpdateChecks::byHand),
            "Ombrel 2.1 übersprungen.");
  UpdateBellPanel panel({.update = UpdateBadge::ready(offer())});
  // Found by name first and then cast, so null means either no such child or one of another type.
  auto* title = dynamic_cast<TextBlock*>(panel.findChild<QWidget*>("updateBellTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Version 2.1 von Ombrel ist da");
  auto* install = panel.findChild<QAbstractButton*>("updateBellInstall");
  ASSERT_NE(install, nullptr);
  EXPECT_EQ(install->text(), "Jetzt installieren");
  panel.resize(panel.sizeHint());
  testing::savePicture(panel, "update_bell_panel_de");
}

TEST(UpdateBellPanel, OffersTheChoicesTheUpdateAllows) {
  testing::qtApp();
  auto headline = [](const ReleaseNotes&) -> std::optional<std::string> {
    return "Games start faster.";
  };
  struct Case {
    const char* name;
    UpdateBellPanel::Inputs in;
    std::vector<const char*> shown;
    std::vector<const char*> absent;
  };
  // A downloaded offer and a critical one both lose the skip button, but only the downloaded one
  // gains the quit note. With canCheck false, the check button goes when checks are automatic yet
  // stays when they are by hand. A row proves nothing about children it doesn't list.
  const std::vector<Case> cases{
      {"ready", {.update = UpdateBadge::ready(offer()), .headline = headline},
       {"updateBellTitle", "updateBellHeadline", "updateBellNotes", "updateBellInstall",
        "updateBellLater", "updateBellSkip"},
       {"updateBellQuitNote", "updateBellStatus"}},
      {"later", {.update = UpdateBadge::later(offer())},
       {"updateBellInstall", "updateBellSkip"},
       {"updateBellLater", "updateBellHeadline", "updateBellNotes"}},
      {"downloaded", {.update = UpdateBadge::ready(offer(true))},
       {"updateBellQuitNote"}, {"updateBellSkip"}},
      {"critical", {.update = UpdateBadge::ready(offer(false, true))},
       {"updateBellInstall"}, {"updateBellSkip", "updateBellQuitNote"}},
      {"playing", {.update = UpdateBadge::ready(offer()), .playing = true},
       {"updateBellStatus"}, {"updateBellInstall", "updateBellCheck"}},
      {"automatic, no check now", {.update = UpdateBadge::none(), .canCheck = false},
       {"updateBellStatus"}, {"updateBellCheck"}},
      {"by hand", {.update = UpdateBadge::none(), .checks = UpdateChecks::byHand, .canCheck = false},
       {"updateBellCheck"}, {"updateBellStatus"}},
      {"off", {.update = UpdateBadge::none(), .checks = UpdateChecks::off},
       {"updateBellStatus"}, {"updateBellCheck"}},
      {"installing", {.update = UpdateBadge::installing()}, {"updateBellStatus"},
       {"updateBellCheck", "updateBellInstall"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateBellPanel panel(c.in);
    for (const char* name : c.shown) EXPECT_TRUE(has(panel, name)) << name;
    for (const char* name : c.absent) EXPECT_FALSE(has(panel, name)) << name;
  }
  UpdateBadge stale = UpdateBadge::none();
  stale.feedNotice = "No update information has come for 30 days.";
  UpdateBellPanel staleFeed({.update = stale, .checks = UpdateChecks::byHand});
  auto* status = dynamic_cast<TextBlock*>(staleFeed.findChild<QWidget*>("updateBellStatus"));
  ASSERT_NE(status, nullptr) << "the notice shows even when checks are by hand";
  EXPECT_EQ(status->text(), *stale.feedNotice);
  UpdateBellPanel ready({.update = UpdateBadge::ready(offer()), .headline = headline});
  ready.resize(ready.sizeHint());
  testing::savePicture(ready, "update_bell_panel_ready");
}

TEST(UpdateBadgeView, LightsWhenReadyAndIdleAndRunsAChoiceOnlyAfterThePanelClosed) {
  testing::qtApp();
  // Declared before the view, so it outlives the callbacks that hold it by reference.
  std::vector<std::string> calls;
  UpdateBadgeView::Calls with;
  with.install = [&] { calls.push_back("install"); };
  with.openSheet = [&] { calls.push_back("sheet"); };
  with.running = [] { return true; };
  with.checksAutomatically = [] { return true; };
  with.canCheck = [] { return true; };
  UpdateBadgeView view(with);
  ViewState state;
  state.update = UpdateBadge::ready(offer());
  view.apply(state);
  EXPECT_TRUE(view.bell()->lit());
  EXPECT_EQ(view.bell()->accessibleName().toStdString(), "Ombrel 2.1 is ready");
  EXPECT_EQ(view.bell()->rings(), 0) << "shown lit from the start: no ring";
  EXPECT_EQ(view.bell()->wiggleAngle(), 0);
  // The bell has to go dark here, so that the next ready is a change from unlit to lit and can
  // ring.
  state.update = UpdateBadge::later(offer());
  view.apply(state);
  EXPECT_FALSE(view.bell()->lit()) << "later never lights it";
  // Lighting again rings once: one wiggle that swings and comes to rest.
  state.update = UpdateBadge::ready(offer());
  view.apply(state);
  EXPECT_EQ(view.bell()->rings(), 1);
  ASSERT_TRUE(view.bell()->wiggle()->animating());
  // Seeking moves the animation by hand, so the test needn't wait. At 8% of its length the swing
  // must exceed 1 either way; at the full length it must be back at 0, give or take rounding.
  view.bell()->wiggle()->seek(UpdateBellButton::wiggleSeconds * 0.08);
  EXPECT_GT(std::abs(view.bell()->wiggleAngle()), 1.0);
  view.bell()->wiggle()->seek(UpdateBellButton::wiggleSeconds);
  EXPECT_NEAR(view.bell()->wiggleAngle(), 0, 1e-6);
  state.update = UpdateBadge::later(offer());
  view.apply(state);
  state.update = UpdateBadge::installing();
  view.apply(state);
  auto* caption = testing::childView<TextBlock>(view, "updateInstallingCaption");
  ASSERT_NE(caption, nullptr);
  // The view itself is never shown, so isVisible would be false. This asks whether the caption
  // would show if the view did.
  EXPECT_TRUE(caption->isVisibleTo(&view));
  EXPECT_EQ(caption->text(), "Installing update…");

  view.toggle();
  EXPECT_TRUE(view.showing());
  view.choose(Choice::install);
  EXPECT_FALSE(view.showing());
  EXPECT_TRUE(calls.empty()) << "the choice waits for a later turn";
  // The chosen call is run from the event loop, so it can't be recorded until the loop gets a
  // turn.
  QTest::qWait(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, std::vector<std::string>{"install"});
  // Unlike choose, perform makes its call before it returns, and notes leads to openSheet.
  view.perform(Choice::notes);
  EXPECT_EQ(calls.back(), "sheet");
}

}  // namespace
}  // namespace ombrel
