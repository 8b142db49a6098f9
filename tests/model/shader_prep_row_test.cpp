/*
 * Checks how a ShaderPrepRun becomes the ActivityItem row a player sees, and how a job's key is
 * formed. Runs are built by hand from one sample job and turned into rows by activityItem(), with
 * no model or task runner involved. The row's state follows from the run's own fields: finishedAt
 * decides between the running and the finished form, detail and fraction fill the running one.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/localizer.h"
#include "model/post_play_shaders.h"

namespace ombrel::testing {
namespace {

// The root is the one part that varies, since it is what the keys are derived from; the rest is
// the same in each test.
PostPlayShaders::Job job(const std::filesystem::path& root) {
  return {.gameID = "steam:620",
          .title = "Portal 2",
          .root = root,
          .log = "shaders.log",
          .queuedAt = Date{10},
          .timedOutRuns = 0};
}

TEST(ShaderPrepRow, RunningThenFinishedAsThePlayerReadsIt) {
  struct Case {
    const char* what;
    std::optional<std::string> detail;
    std::optional<double> fraction;
    bool finished;
    std::string title;
    // Before the first report a fixed sentence takes the detail's place. Once finished the row has
    // no detail, although the run still holds its last one.
    std::optional<std::string> shownDetail;
    // A finished row shows 1.0 even when the last report said 0.9, so the bar doesn't stop short.
    std::optional<double> shownFraction;
  };
  for (const Case& c : std::vector<Case>{
           {"before the first report", std::nullopt, std::nullopt, false,
            "Preparing Portal 2\u2019s shaders", "From your last session. Play stops it.",
            std::nullopt},
           {"reporting", "Compiling 3 of 10", 0.3, false, "Preparing Portal 2\u2019s shaders",
            "Compiling 3 of 10", 0.3},
           {"finished", "Compiling 10 of 10", 0.9, true, "Portal 2\u2019s shaders are ready",
            std::nullopt, 1.0},
       }) {
    SCOPED_TRACE(c.what);
    ShaderPrepRun run{.job = job("/data/stores/steam"),
                      .startedAt = Date{20},
                      .detail = c.detail,
                      .fraction = c.fraction,
                      .finishedAt = c.finished ? std::optional(Date{30}) : std::nullopt,
                      .serial = 1};
    const ActivityItem row = run.activityItem();
    // The row's id has the form of the job's key: the root's own folder, then its parent, so
    // /data/stores/steam ends in steam-stores.
    EXPECT_EQ(row.id, "shaders-after-play:steam-stores");
    EXPECT_EQ(row.scope, ActivityItem::Scope::game("steam:620"));
    EXPECT_EQ(row.title, c.title);
    EXPECT_EQ(row.detail, c.shownDetail);
    EXPECT_EQ(row.fraction, c.shownFraction);
    // A row can be cancelled just as long as its run hasn't finished.
    EXPECT_EQ(row.cancellable, !c.finished);
    EXPECT_EQ(row.finished, c.finished);
    EXPECT_EQ(row.startedAt, Date{20});
    EXPECT_FALSE(row.action);
  }
}

// The row's words are the app's language's, the title put where the translation puts it.
TEST(ShaderPrepRow, ItsTextsAreTranslated) {
  struct Translations final : Localizer {
    std::map<std::string, std::string> table{
        {"Preparing %@\u2019s shaders", "Shader von %@ werden vorbereitet"},
        {"%@\u2019s shaders are ready", "Shader von %@ sind bereit"},
        {"From your last session. Play stops it.",
         "Aus deiner letzten Sitzung. Spielen h\u00E4lt es an."}};
    std::string localized(std::string_view key, std::string_view) const override {
      const auto found = table.find(std::string(key));
      // A text without an entry comes back as its key, so a missing translation would show as the
      // English words and fail the comparison.
      return found == table.end() ? std::string(key) : found->second;
    }
  };
  const auto german = Localizer::sharedHolder().override(std::make_shared<Translations>());
  ShaderPrepRun run{.job = job("/data/stores/steam"),
                    .startedAt = Date{20},
                    .detail = std::nullopt,
                    .fraction = std::nullopt,
                    .finishedAt = std::nullopt,
                    .serial = 1};
  const ActivityItem running = run.activityItem();
  EXPECT_EQ(running.title, "Shader von Portal 2 werden vorbereitet");
  EXPECT_EQ(running.detail, "Aus deiner letzten Sitzung. Spielen h\u00E4lt es an.");
  // Setting finishedAt alone switches the same run to its finished title.
  run.finishedAt = Date{30};
  EXPECT_EQ(run.activityItem().title, "Shader von Portal 2 sind bereit");
}

TEST(ShaderPrepRow, KeysNameTheCacheRootAndItsFolder) {
  // With the parent's name in the key, folders of the same name under differently named parents
  // get different keys.
  EXPECT_EQ(job("/data/stores/battlenet").key(), "shaders-after-play:battlenet-stores");
  EXPECT_EQ(job("/data/games/Quake").key(), "shaders-after-play:Quake-games");
  EXPECT_TRUE(PostPlayShaders::isTaskKey(job("/data/games/Quake").key()));
  EXPECT_FALSE(PostPlayShaders::isTaskKey("store-quit:steam"));
  // The bare prefix, without a colon and a folder, doesn't count as a key.
  EXPECT_FALSE(PostPlayShaders::isTaskKey("shaders-after-play"));
}

}  // namespace
}  // namespace ombrel::testing
