// The launch steps kept while a running game's window is awaited, and the end-of-play
// notice, as each poll expires them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "launch/timeline.h"
#include "play_fixture.h"

namespace ombrel::testing {
namespace {

class LaunchNoticeTest : public PlayTest {
 protected:
  void SetUp() override { makePlayModel(); }
  std::string id = "user:quake";
};

// Without a recorded start the grace counts as over. The bound is inclusive: 19.9 s after the
// start is still within it, 20 s is past it.
TEST_F(LaunchNoticeTest, TheWindowGraceIsOverWithoutAStartOrTwentySecondsAfterIt) {
  struct Case {
    std::optional<double> since;
    bool over;
  };
  for (const Case& c : {Case{std::nullopt, true}, Case{0, false}, Case{19.9, false}, Case{20, true},
                        Case{600, true}}) {
    // Turns an age in seconds into a start before now; an empty case stays empty and shows as -1
    // in a failure message.
    const std::optional<Date> since = c.since ? std::optional(now.adding(-*c.since)) : std::nullopt;
    EXPECT_EQ(AppModel::windowGraceOver(since, now), c.over) << c.since.value_or(-1);
  }
}

TEST_F(LaunchNoticeTest, TheEndOfPlayNoticeGoesFifteenMinutesAfterThePlayEnded) {
  struct Case {
    double ago;
    bool kept;
  };
  for (const Case& c : {Case{0, true}, Case{899, true}, Case{900, false}, Case{4000, false}}) {
    // Set anew for each case, since the 900 s case clears it: at exactly 15 × 60 = 900 s the
    // notice is already gone.
    model->sessionEnd.set(SessionEnd{.gameID = id, .played = 120, .ended = now.adding(-c.ago)});
    model->expireTransientNotices(now);
    EXPECT_EQ(model->sessionEnd.get().has_value(), c.kept) << c.ago;
  }
}

TEST_F(LaunchNoticeTest, AnEndedLaunchKeepsItsStepsOnlyWhileItsWindowIsAwaited) {
  LaunchProgress progress;
  progress.steps = LaunchProgress::initialSteps(Store::steam, true);
  progress.current = LaunchProgress::Step::openingStore(Store::steam);
  progress.detail = "Opening Steam";

  // No launch followed: nothing is kept.
  model->keepProgressUntilWindow(id, progress);
  EXPECT_FALSE(model->openingWindows->contains(id));

  const std::filesystem::path folder = root / "logs/sessions";
  std::filesystem::create_directories(folder);
  // A timeline under the game's id is what makes the launch count as followed; the same call
  // without one kept nothing.
  model->timelines[id] = std::make_shared<Timeline>(id, Store::steam, std::nullopt, now, folder);
  model->keepProgressUntilWindow(id, progress);
  ASSERT_TRUE(model->openingWindows->contains(id));
  // The entry is the awaitingWindow() form of the progress, not the progress as handed in.
  EXPECT_EQ(model->openingWindows->at(id), progress.awaitingWindow());

  // A later hand-over replaces the entry; one after the window was seen changes nothing.
  LaunchProgress again = progress;
  again.storeOpen = true;
  model->keepProgressUntilWindow(id, again);
  EXPECT_TRUE(model->openingWindows->at(id).storeOpen);
  // From here a call must leave the entry alone. Unlike again, progress has no storeOpen set in
  // this test, so an overwritten entry would show in the last check.
  model->windowsSeen.insert(id);
  model->keepProgressUntilWindow(id, progress);
  EXPECT_TRUE(model->openingWindows->at(id).storeOpen);
}

}  // namespace
}  // namespace ombrel::testing
