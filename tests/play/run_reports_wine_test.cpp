// The run question and what changed between plays, over real plays of a windowed Windows
// program with Debian's Wine under Xvfb: after the first play the question is asked, its
// answer is stored, undone and stored again; a second play with a setting changed and said to
// have gone badly lists the setting among the changes. Skipped where wine64 or Xvfb is
// missing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "base/json_store.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "model/play_fixture.h"
#include "model/run_report_fakes.h"
#include "play/run_records.h"
#include "play/run_report_centre.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

class RunReportsWineTest : public PlayTest {
 protected:
  // Plays the game once: until its window came and went, with the model's clock moved on by
  // `played` seconds before it ends, so the play counts as a long one.
  void play(const Game& game, double played) {
    ASSERT_TRUE(playUntilShown(game));
    *skew += played;
    ASSERT_TRUE(pollUntilExited(game.id.rawValue));
  }

  std::shared_ptr<std::atomic<double>> skew = std::make_shared<std::atomic<double>>(0);
};

TEST_F(RunReportsWineTest, TheQuestionIsAnsweredUndoneAndAnsweredAndAChangedSettingIsListed) {
  if (const std::string skip = useRealPlay(); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(HasFailure());
  setup.now = [skew = skew] { return Date::now().adding(skew->load()); };
  auto centre = LiveRunReportCenter::live(
      LiveRunReportCenter::defaultStore(), main,
      RunProbe::Sources{.display = [] { return RunDisplay{.width = 1920, .height = 1080}; }});
  setup.ports.runReports = centre;
  const std::string id = "user:probe";
  std::optional<Game> probe = probeModel(id, "25");
  ASSERT_TRUE(probe);
  // Listed reports need the game's Steam app; the question's undo holds only those.
  probe->steamAppID = 620;
  const Game game = *probe;
  auto list = std::make_shared<FakePlayerReports>();
  model->reportList = list;
  model->library.set(GameLibrary({game}));

  play(game, 900);
  // The play's end is told on the main queue after the exit was seen.
  drainUntil([&] { return model->runQuestion.get().has_value(); });
  const std::optional<RunQuestion> asked = model->runQuestion.get();
  ASSERT_TRUE(asked) << "no question after a long play";
  EXPECT_EQ(asked->gameID(), id);
  EXPECT_GE(asked->played, 900);

  const std::optional<RunReport> first =
      model->answerRunQuestion(id, RunVerdict::great, AppModel::RunReportUndo::question);
  ASSERT_TRUE(first);
  EXPECT_FALSE(model->runQuestion.get());
  ASSERT_EQ(centre->reports().size(), 1u);
  ASSERT_TRUE(model->undoReport(first->id));
  EXPECT_TRUE(centre->reports().empty());
  ASSERT_TRUE(model->runQuestion.get()) << "the undo didn't bring the question back";
  EXPECT_EQ(model->runQuestion.get()->context, asked->context);

  const std::optional<RunReport> again =
      model->answerRunQuestion(id, RunVerdict::great, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_NE(again->id, first->id);
  const std::optional<RunReports> stored =
      LiveRunReportCenter::defaultStore().load(&RunRecords::decodeReports);
  ASSERT_TRUE(stored) << "run-reports.json was not written";
  ASSERT_EQ(stored->reports.size(), 1u);
  EXPECT_EQ(stored->reports[0].id, again->id);
  EXPECT_EQ(stored->reports[0].verdict, RunVerdict::great);
  EXPECT_EQ(list->sends.size(), 1u);

  // The second play, limited to 60 on battery, goes badly.
  Game changed = game;
  changed.settings.capOnBattery = true;
  model->library.set(GameLibrary({changed}));
  const std::vector<std::string> before = centre->loggedSessions(id).at(0).context.settings;
  EXPECT_NE(model->runChangesNow(id).settings, before);
  play(changed, 900);
  drainUntil([&] {
    const std::vector<RunSession> logged = centre->loggedSessions(id);
    return logged.size() == 2 && logged[0].ended;
  });
  ASSERT_TRUE(model->report(id, RunVerdict::problems, {}, UUID::random(), std::nullopt, true));
  const std::vector<RunSession> sessions = centre->loggedSessions(id);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].verdict, RunVerdict::problems);
  EXPECT_EQ(sessions[1].verdict, RunVerdict::great);
  EXPECT_EQ(sessions[0].outcome, RunSession::Outcome::played);

  const std::optional<RunChangesReport> report = model->runChanges(id, {});
  ASSERT_TRUE(report) << "no run changes after a bad play";
  EXPECT_EQ(report->trouble, RunTrouble::problems());
  EXPECT_EQ(report->goodEnded, *sessions[1].ended);
  const auto setting = std::find_if(report->changes.begin(), report->changes.end(), [](auto& c) {
    return c.kind == RunChange::Kind::setting && c.name == "Limit to 60 on battery";
  });
  ASSERT_NE(setting, report->changes.end());
  EXPECT_EQ(setting->fix, RunFix::resetSetting(GameSettingKey::capOnBattery));
  EXPECT_FALSE(setting->settled);

  centre->flush();
  endSession(Bottle(BottleID::games()));
}

}  // namespace
}  // namespace ombrel::testing
