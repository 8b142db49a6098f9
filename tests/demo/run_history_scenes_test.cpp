// The run history scenes show the History popover open in the library window's picture and
// the panel alone; the screenshot topic's overflow scene shows a game's popover with nothing
// on its page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <string>
#include <vector>

#include "core/catalog.h"
#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/game/game_overflow.h"
#include "ui/game/run_history_panel.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

// The first view of this kind under `root` (views without their own meta object can't be
// looked up by type).
template <class View>
View* find(QWidget* root) {
  for (QWidget* child : root->findChildren<QWidget*>())
    if (auto* view = dynamic_cast<View*>(child)) return view;
  return nullptr;
}

// The app's own catalogue while it lives. Another topic of this program puts a small catalogue
// of its own in place for every test, and the scene's game is not in that one.
class AppCatalogue {
 public:
  AppCatalogue() : before_(Catalog::profiles()) {
    Catalog::setProvider([] { return Catalog::bundledProfiles(); });
  }
  ~AppCatalogue() {
    Catalog::setProvider([before = before_] { return before; });
  }
  AppCatalogue(const AppCatalogue&) = delete;
  AppCatalogue& operator=(const AppCatalogue&) = delete;

 private:
  Catalog::Profiles before_;
};

// The scene of the screenshot topic named `id`, made from the catalogue in force. Looked up in
// its own topic: the full list would also make, and keep, the scenes of topics that cache
// theirs.
DemoScene screenshotScene(const std::string& id) {
  for (DemoScene& scene : DemoScenes::screenshots())
    if (scene.id == id) return scene;
  ADD_FAILURE() << "no scene " << id;
  return DemoScene{};
}

// Lets the window lay its page out and the scene place what it holds over it.
void settle(int milliseconds = 300) {
  bool done = false;
  QTimer::singleShot(milliseconds, [&done] { done = true; });
  while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

TEST(RunHistoryScenes, TheWindowsPictureHoldsTheOpenPopoverUnderItsButton) {
  const testing::TempDataRoot data;
  testing::ShownScene shown(testing::sceneNamed("home-run-history"));
  settle();
  QWidget* content = shown.root().content();
  ASSERT_NE(content, nullptr);
  auto* panel = find<RunHistoryPanel>(content);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  // The popup holds its panel in a scroll area of its own: it is the panel's ancestor that the
  // window's content holds.
  QWidget* popup = panel;
  while (popup->parentWidget() && popup->parentWidget() != content) popup = popup->parentWidget();
  ASSERT_EQ(popup->parentWidget(), content);
  EXPECT_FALSE(popup->isWindow()) << "inside the window, so its picture holds it";
  QWidget* button = content->findChild<QWidget*>("lastRunHistory");
  ASSERT_NE(button, nullptr);
  const QRect under(button->mapTo(content, QPoint(0, 0)), button->size());
  EXPECT_EQ(popup->geometry().top(), under.bottom() + 1);
  EXPECT_TRUE(content->rect().contains(popup->geometry())) << "nothing of it is cut off";
  EXPECT_EQ(panel->titleText()->text(), "Your last 7 runs");
  const std::vector<std::vector<std::string>> rows = panel->rows();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0][0], "Yesterday");
  EXPECT_EQ(rows[2][2], "Not measured");
  ASSERT_NE(panel->bars(), nullptr);
  EXPECT_FALSE(panel->bars()->averages()[4].has_value()) << "oldest first: the third run";
  shown.picture();
}

TEST(RunHistoryScenes, TheOverflowSceneShowsThePopoverOfAGameWithNothingOnItsPage) {
  const testing::TempDataRoot data;
  const AppCatalogue catalogue;
  const DemoScene scene = screenshotScene("overflow-screenshot-tip");
  ASSERT_TRUE(scene.state.selectedID.has_value());
  ASSERT_NE(scene.state.game(*scene.state.selectedID), nullptr)
      << "the app's catalogue has no " << *scene.state.selectedID;
  const GamePageFacts& facts = scene.state.gamePages.at(*scene.state.selectedID);
  EXPECT_TRUE(facts.screenshots.empty());
  EXPECT_EQ(facts.screenshotCount, 0);
  EXPECT_FALSE(facts.lastRun.has_value());
  EXPECT_TRUE(facts.history.empty());
  testing::ShownScene shown(scene);
  auto* popover = find<GameOverflowPopover>(shown.root().content());
  ASSERT_NE(popover, nullptr);
  EXPECT_TRUE(popover->isVisible());
  EXPECT_EQ(popover->width(), GameOverflowPopover::panelWidth);
  ASSERT_FALSE(popover->rows().empty());
  EXPECT_EQ(popover->rows().front()->text().toStdString(), "Game Settings…");
  shown.picture();
}

}  // namespace
}  // namespace ombrel
