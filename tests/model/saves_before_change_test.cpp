/*
 * Checks that a change waits for the backup of the saves, but no longer than its limit, and that
 * the right note is shown. The fake centre keeps the callback of every backup it starts, and the
 * test calls it at a chosen moment. Time passes by advancing the main queue by hand, so a limit of
 * 60 seconds costs no real waiting. A change of engine is covered too: it starts its own backup,
 * which has no limit.
 */
#include <gtest/gtest.h>

#include "model_fixture.h"

namespace ombrel {
namespace {

using testing::ModelTest;

// A centre whose backups end when the test says so.
class HeldSaves final : public SavesCenter {
 public:
  void backUpAutomatically(SaveBackupReason) override {}
  // With automatic backups off it returns false and drops the callback, so the caller has to carry
  // on by itself. Otherwise the callback is kept at the same index in ends as its entry in
  // started.
  bool backUpBeforeChange(SaveBackupReason reason, const std::set<GameID>& games,
                           std::function<void(AutomaticEnd)> done) override {
    if (!automatic) return false;
    started.push_back({reason, games});
    ends.push_back(std::move(done));
    return true;
  }
  void showNote(Finished note) override { notes.push_back(note.text); }
  // Both kinds of note go into one list as text, so a test can compare them in order. A reason
  // other than engineChange is written as windowsComponents.
  void showChangeNote(SaveBackupReason reason, ChangeNote note) override {
    notes.push_back(std::string(note == ChangeNote::stillBackingUp ? "still " : "failed ") +
                    (reason == SaveBackupReason::engineChange ? "engineChange"
                                                              : "windowsComponents"));
  }
  bool automatic = true;
  std::vector<std::pair<SaveBackupReason, std::set<GameID>>> started;
  std::vector<std::function<void(AutomaticEnd)>> ends;
  std::vector<std::string> notes;
};

class SavesBeforeChange : public ModelTest {
 protected:
  // Has to happen before a test calls makeLive, so that the model is built with this centre.
  SavesBeforeChange() { setup.ports.saves = saves; }
  std::shared_ptr<HeldSaves> saves = std::make_shared<HeldSaves>();
};

// A backup that ends in time gives the answer at once, with a note if a game failed or something
// was left out. At 60 seconds the wait gives up with the "still" note, and a failure at 90 seconds
// adds neither a note nor a second answer.
TEST_F(SavesBeforeChange, TheWaitEndsWithTheBackupOrAfterTheLimitWithTheRightNote) {
  struct Case {
    std::string name;
    // How long the backup takes, none for longer than the test runs.
    std::optional<std::chrono::seconds> takes;
    SavesCenter::AutomaticEnd ended;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases = {
      {"prompt", std::chrono::seconds(5), {}, {}},
      {"prompt with a failed game", std::chrono::seconds(5), {.failed = true},
       {"failed windowsComponents"}},
      {"prompt, leaving folders out", std::chrono::seconds(5),
       {.failed = false, .leftOut = "Left out."}, {"Left out."}},
      {"late, then failing", std::chrono::seconds(90), {.failed = true},
       {"still windowsComponents"}},
      {"late, never ending", std::nullopt, {}, {"still windowsComponents"}},
  };
  auto model = makeLive();
  // One model serves all cases, so the fake is emptied in place; a new object would be unknown to
  // the model.
  for (const Case& c : cases) {
    *saves = HeldSaves{};
    std::vector<std::string> reports;
    int answers = 0;
    model->backUpSavesBefore(
        SaveBackupReason::windowsComponents, {GameID{"quill"}}, std::chrono::seconds(60),
        [&](const std::string& text, std::optional<double>) { reports.push_back(text); },
        [&] { ++answers; });
    ASSERT_EQ(saves->started.size(), 1u) << c.name;
    EXPECT_EQ(saves->started[0].second, std::set<GameID>{GameID{"quill"}}) << c.name;
    EXPECT_EQ(reports, std::vector<std::string>{"Backing up saves"}) << c.name;
    EXPECT_EQ(answers, 0) << c.name;

    std::chrono::seconds passed{0};
    // Takes the time since the case began and advances by the difference: a move to 5 and then to
    // 59 advances 5 and 54 seconds.
    auto move = [&](std::chrono::seconds to) {
      main->advance(to - passed);
      passed = to;
      main->drain();
    };
    if (c.takes && *c.takes < std::chrono::seconds(60)) {
      move(*c.takes);
      // The answer is expected right after this call, without draining the queue.
      saves->ends[0](c.ended);
      EXPECT_EQ(answers, 1) << c.name;
    }
    // One second before the limit a slow backup must still be holding the change back.
    move(std::chrono::seconds(59));
    EXPECT_EQ(answers, c.takes && *c.takes < std::chrono::seconds(60) ? 1 : 0) << c.name;
    move(std::chrono::seconds(60));
    EXPECT_EQ(answers, 1) << c.name;
    // A backup ending after the wait changes nothing more.
    if (c.takes && *c.takes >= std::chrono::seconds(60)) {
      move(*c.takes);
      saves->ends[0](c.ended);
    }
    EXPECT_EQ(saves->notes, c.notes) << c.name;
    EXPECT_EQ(answers, 1) << c.name;
  }
}

// Both halves end without a note, but the answers differ: a stopped wait gives none, while with
// backups off the change still goes ahead once.
TEST_F(SavesBeforeChange, AStoppedWaitAndAutomaticBackupsOffSayNothing) {
  auto model = makeLive();
  std::stop_source stop;
  int answers = 0;
  model->backUpSavesBefore(SaveBackupReason::windowsComponents, {GameID{"quill"}},
                           std::chrono::seconds(60), {}, [&] { ++answers; }, stop.get_token());
  stop.request_stop();
  main->advance(std::chrono::seconds(61));
  main->drain();
  // The centre can still end its backup after the stop; that late failure must stay silent.
  saves->ends[0]({.failed = true});
  EXPECT_TRUE(saves->notes.empty());
  EXPECT_EQ(answers, 0);

  *saves = HeldSaves{};
  saves->automatic = false;
  std::vector<std::string> reports;
  model->backUpSavesBefore(
      SaveBackupReason::windowsComponents, {GameID{"quill"}}, std::chrono::seconds(60),
      [&](const std::string& text, std::optional<double>) { reports.push_back(text); },
      [&] { ++answers; });
  main->advance(std::chrono::seconds(61));
  main->drain();
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(saves->started.empty());
  EXPECT_TRUE(saves->notes.empty());
}

// The set of games is empty here, unlike the single game named in the other tests. An hour passes
// without the "still" note that a limited wait shows after a minute, and a failure that late is
// still told.
TEST_F(SavesBeforeChange, AnEngineChangeBacksUpEveryGameWithNoLimitAndShowsAFailure) {
  auto model = makeLive();
  Preferences changed = model->settings();
  changed.engineID = "ombrel-9.1";
  model->setSettings(changed);
  ASSERT_EQ(saves->started.size(), 1u);
  EXPECT_EQ(saves->started[0].first, SaveBackupReason::engineChange);
  EXPECT_TRUE(saves->started[0].second.empty());
  main->advance(std::chrono::hours(1));
  main->drain();
  EXPECT_TRUE(saves->notes.empty());
  saves->ends[0]({.failed = true});
  EXPECT_EQ(saves->notes, std::vector<std::string>{"failed engineChange"});
}

}  // namespace
}  // namespace ombrel
