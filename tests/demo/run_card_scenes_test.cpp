// The bare run card of Overwatch's last measured run, and its report at the question whether
// to share the run's frame rates.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <string>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/game/run_card_view.h"
#include "ui/game/run_report_sheet.h"

namespace ombrel {
namespace {

TEST(RunCardScenes, TheCardCarriesTheLastRunsNumbers) {
  const testing::TempDataRoot data;
  // Declared after the temporary data root, so the window is destroyed first and the root outlives
  // it. ShownScene passes no model: the card is drawn from the scene alone.
  testing::ShownScene shown(testing::sceneNamed("run-card-image"));
  EXPECT_EQ(shown.scene().size, (DemoScene::Size{640, 360}));
  auto* card = shown.content<RunCardView>();
  ASSERT_TRUE(card);
  const RunCardContent& content = card->content();
  EXPECT_EQ(content.game, "Overwatch 2");
  EXPECT_EQ(content.average, 190);
  EXPECT_EQ(content.low, 95);
  EXPECT_EQ(content.resolution, "2560 \u00D7 1600");
  EXPECT_EQ(content.chip, "AMD Ryzen 7 7840U, 32 GB");
  EXPECT_EQ(content.engine, "ombrel-20261124.2");
  // The order of the lines counts here, not just their presence.
  EXPECT_EQ(content.settings,
            (std::vector<std::string>{"Upscaling: Quality", "Frame rate limit: 240"}));
  // Only that there is a date is checked, so its wording can change without failing this test.
  EXPECT_FALSE(content.date.empty());
  shown.picture();
}

TEST(RunCardScenes, TheReportAsksToShareFrameRatesWithPlayableChosen) {
  const testing::TempDataRoot data;
  testing::ShownScene shown(testing::sceneNamed("run-report-frame-rates"));
  EXPECT_EQ(shown.scene().size.width, RunReportSheet::sheetWidth);
  // Searched for by C++ type among all widgets below the root, so the sheet may sit at any depth,
  // and a second one would fail the count.
  const std::vector<RunReportSheet*> sheets = testing::childrenOf<RunReportSheet>(&shown.root());
  ASSERT_EQ(sheets.size(), 1u);
  RunReportSheet* sheet = sheets[0];
  EXPECT_EQ(sheet->verdict(), RunVerdict::playable);
  EXPECT_FALSE(sheet->frameRatesAnswer()) << "the question is not answered yet";
  ASSERT_TRUE(sheet->shareFrameRatesButton());
  EXPECT_TRUE(sheet->shareFrameRatesButton()->isVisible());
  ASSERT_TRUE(sheet->facts());
  EXPECT_EQ(sheet->facts()->context.steamAppID, 2'357'570);
  // The start is counted back from the fixtures' own now, so moving that moment moves the expected
  // start with it, while the played time below stays a fixed number.
  EXPECT_EQ(sheet->facts()->context.started, DemoFixtures::now().adding(-4'080));
  EXPECT_EQ(sheet->facts()->played, 2'880);
  shown.picture();
}

}  // namespace
}  // namespace ombrel
