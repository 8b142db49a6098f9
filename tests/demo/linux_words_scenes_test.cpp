// A Linux player reads Linux facts: no scene of the catalogue shows a word that names another
// desktop's things (its keys, its file manager, its graphics path, its machines).
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "support/qt/linux_words.h"
#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

TEST(LinuxWords, TheCheckFindsWholeWordsOnly) {
  struct Case {
    std::string text;
    std::optional<std::string> found;
  };
  const std::vector<Case> cases{
      {"Save a clip with Ctrl+Alt+S.", std::nullopt},
      {"Save a clip with ⌃⌥S.", "⌥"},
      {"See how games run on Macs like yours.", "Macs"},
      {"Docked and Metallic", std::nullopt},
      {"Open it in the Finder.", "Finder"},
      {"Games open on the display with the menu bar.", "menu bar"},
      {"Apple M3 Pro players report it runs.", std::nullopt},
      {"Metal Gear Solid", std::nullopt},
      {"DirectX 11 → Metal", "Metal"},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::otherDesktopWord(c.text), c.found) << c.text;
}

TEST(LinuxWords, TheCheckFindsFactsOfAnotherSystem) {
  struct Case {
    std::string text;
    std::optional<std::string> found;
  };
  const std::vector<Case> cases{
      {"Ombrel needs Linux 26.5 or later", "needs … or later"},
      {"This game needs DirectX 11 or later.", std::nullopt},
      {"Windows games run through Apple’s Rosetta. Linux installs it for you.",
       "installs it for you"},
      {"Update Linux in system settings › General › Software Update, then open Ombrel again.",
       "system settings ›"},
      {"Pair one in System Settings › Bluetooth.", "system settings ›"},
      {"Open Software Update", "software update"},
      {"Open your desktop’s Bluetooth settings and pair one.", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::otherSystemFact(c.text), c.found) << c.text;
}

// The reach of the reading: what a window paints and its menus' items, worded as the menu opens,
// are read as its labels are.
TEST(LinuxWords, TheReadingReachesPaintedTextsAndMenus) {
  testing::qtApp();
  class Painted final : public QWidget {
   public:
    Painted() { resize(200, 40); }
   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Open in Finder"));
    }
  };
  QWidget window;
  window.resize(300, 200);
  auto* painted = new Painted;
  painted->setParent(&window);
  auto* bar = new QMenuBar(&window);
  QMenu* game = bar->addMenu(QStringLiteral("Game"));
  QAction* later = game->addAction(QStringLiteral("Show Logs"));
  // A menu that words an item as it opens.
  QObject::connect(game, &QMenu::aboutToShow, game,
                   [later] { later->setText(QStringLiteral("Show in Finder")); });
  window.show();
  QCoreApplication::processEvents();
  const std::vector<std::string> texts = testing::shownTexts(window);
  const auto holds = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_TRUE(holds("Open in Finder")) << "a painted text";
  EXPECT_TRUE(holds("Show in Finder")) << "a menu's item as the menu opens";
}

TEST(LinuxWords, NoSceneShowsAnotherDesktopsWords) {
  const testing::TempDataRoot data;
  std::set<std::string> reported;
  for (const DemoScene& scene : DemoScenes::all()) {
    testing::ModelScene shown(scene.id);
    for (const std::string& found : testing::otherDesktopTextsShown())
      if (reported.insert(found).second) ADD_FAILURE() << scene.id << " shows " << found;
  }
}

}  // namespace
}  // namespace ombrel
