/*
 * Checks how DemoRoot puts a scene into a window: which view it shows, where that view sits, and
 * what the scene changes around it. Each test builds a small scene with sceneWith, hands it to a
 * DemoRoot, gives it a size and reads back the geometry, title, labels or environment. Scenes
 * without a usable view have to end in a placeholder. Some tests also save a picture of the
 * result.
 */
#include "demo/demo_root_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "demo/demo_scenes.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"

namespace ombrel {
namespace {

// The state is empty and the canvas 1280 by 820, so a test differs only in its root and its window
// look.
DemoScene sceneWith(DemoRootKind root, DemoScene::Window window = DemoScene::Window::library()) {
  return DemoScenes::planned("test-scene", {1280, 820}, std::move(root), ViewState{},
                             std::move(window));
}

// A view of a fixed size, as a sheet shown by itself is.
DemoRootKind fixedView(QSize size) {
  // The size is captured by value because the maker runs later, when fixedView has already
  // returned. The new view belongs to the parent it is given.
  return DemoRootKind::content([size](QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("own view"));
    view->setFixedSize(size);
    return view;
  });
}

QStringList labelTexts(const QWidget& widget) {
  QStringList texts;
  for (const QLabel* label : widget.findChildren<QLabel*>()) texts << label->text();
  return texts;
}

class DemoRootTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is made. The fixture's constructor
  // runs ahead of every test body, and the parameterised fixtures inherit it.
  DemoRootTest() { testing::qtApp(); }
};

// The scene's two choices vary separately, while one flag sets both desktop settings together.
struct OverrideCase {
  bool sceneHighContrast;
  bool sceneReduceMotion;
  bool desktopSaysYes;
};

class DemoRootOverrides : public DemoRootTest,
                          public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(DemoRootOverrides, SceneChoiceWinsOverTheDesktopForEverythingBelow) {
  const OverrideCase& c = GetParam();
  QWidget window;
  Environment desktop;
  desktop.systemHighContrast = c.desktopSaysYes;
  desktop.systemReduceMotion = c.desktopSaysYes;
  // The desktop's values are in place on the window before the root is made below it, so the scene
  // has something to override.
  Environment::provide(&window, desktop);
  DemoScene scene = sceneWith(fixedView({200, 100}));
  scene.highContrast = c.sceneHighContrast;
  scene.reduceMotion = c.sceneReduceMotion;
  auto* root = new DemoRoot(scene, nullptr, &window);

  const Environment below = Environment::of(root->content());
  // The override must be set even when it is false. An unset one would let a desktop that says yes
  // show through, which is the first case below.
  EXPECT_EQ(below.demoHighContrast, std::optional<bool>(c.sceneHighContrast));
  EXPECT_EQ(below.demoReduceMotion, std::optional<bool>(c.sceneReduceMotion));
  EXPECT_EQ(below.highContrast(), c.sceneHighContrast);
  EXPECT_EQ(below.reduceMotion(), c.sceneReduceMotion);
  EXPECT_TRUE(below.demoScene());
}

// The first case has the scene say no against a desktop that says yes. The middle two turn on one
// setting each, so swapping the two would fail.
INSTANTIATE_TEST_SUITE_P(Overrides, DemoRootOverrides,
                         ::testing::Values(OverrideCase{false, false, true},
                                           OverrideCase{true, false, false},
                                           OverrideCase{false, true, false},
                                           OverrideCase{true, true, true}));

TEST_F(DemoRootTest, SmallerContentIsCentredOnTheCanvas) {
  DemoRoot root(sceneWith(fixedView({640, 520})), nullptr);
  root.resize(1280, 820);
  root.show();
  EXPECT_EQ(root.content()->objectName(), QStringLiteral("own view"));
  // Half of the space left over goes on each side: (1280 - 640) / 2 = 320 and (820 - 520) / 2 =
  // 150.
  EXPECT_EQ(root.content()->geometry(), QRect(320, 150, 640, 520));
  EXPECT_EQ(root.titleBar(), nullptr);
  EXPECT_TRUE(testing::savePicture(root, "demo-root-centred-content"));
}

TEST_F(DemoRootTest, GrowingContentTakesTheWholeWindow) {
  DemoRoot root(
      sceneWith(DemoRootKind::content([](QWidget* parent) { return new QWidget(parent); })),
      nullptr);
  root.resize(960, 560);
  root.show();
  // This view has no fixed size, so it is stretched to the root instead of being centred.
  EXPECT_EQ(root.content()->geometry(), QRect(0, 0, 960, 560));
}

TEST_F(DemoRootTest, SettingsLookTitlesTheWindowAndKeepsContentBelowItsTitleBar) {
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Library"));
  auto* root = new DemoRoot(
      sceneWith(DemoRootKind::content([](QWidget* parent) { return new QWidget(parent); }),
                DemoScene::Window::settings("Settings")),
      nullptr);
  window.setCentralWidget(root);
  window.resize(680, 600);
  window.show();
  // The window was titled "Library" above, so this shows that the root replaced the title with the
  // scene's.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Settings"));
  ASSERT_NE(root->titleBar(), nullptr);
  EXPECT_EQ(root->titleBar()->accessibleName(), QStringLiteral("Settings"));
  EXPECT_EQ(root->titleBar()->geometry(),
            QRect(0, 0, root->width(), DemoWindowChrome::titleBarHeight));
  EXPECT_EQ(root->content()->geometry().top(), DemoWindowChrome::titleBarHeight);
  // QRect::bottom() is the last row inside the rectangle, hence the height minus one: the content
  // reaches the lower edge with no gap.
  EXPECT_EQ(root->content()->geometry().bottom(), root->height() - 1);
  EXPECT_TRUE(testing::savePicture(*root, "demo-root-settings-look"));
}

TEST_F(DemoRootTest, LibraryLookLeavesTheWindowAsItWas) {
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Library"));
  auto* root = new DemoRoot(sceneWith(fixedView({10, 10})), nullptr);
  window.setCentralWidget(root);
  window.show();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Library"));
  EXPECT_EQ(root->titleBar(), nullptr);
  // With no title bar the whole root is left for content, however small the view itself is.
  EXPECT_EQ(root->contentArea(), root->rect());
}

struct UnbuiltCase {
  std::string name;
  DemoRootKind root;
};

class DemoRootUnbuilt : public DemoRootTest, public ::testing::WithParamInterface<UnbuiltCase> {};

TEST_P(DemoRootUnbuilt, ShowsThePlaceholderWithTheScenesID) {
  DemoRoot root(sceneWith(GetParam().root), nullptr);
  root.resize(1280, 820);
  root.show();
  ASSERT_NE(dynamic_cast<DemoPlaceholder*>(root.content()), nullptr);
  // The id comes first, so a picture of an unbuilt scene still tells which scene it is.
  EXPECT_EQ(labelTexts(*root.content()),
            (QStringList{QStringLiteral("test-scene"), QStringLiteral("Not built yet")}));
  EXPECT_EQ(root.content()->geometry(), root.rect());
}

// Three ways to end up without a view: content with an empty maker, a library root whose second
// argument is null, and a maker that runs but returns null.
INSTANTIATE_TEST_SUITE_P(Roots, DemoRootUnbuilt,
                         ::testing::Values(UnbuiltCase{"content", DemoRootKind::content({})},
                                           UnbuiltCase{"library", DemoRootKind::library()},
                                           UnbuiltCase{"nullView",
                                                       DemoRootKind::content([](QWidget*) {
                                                         return nullptr;
                                                       })}),
                         [](const auto& test) { return test.param.name; });

TEST_F(DemoRootTest, PlaceholderSceneLooksPlain) {
  const std::optional<DemoScene> scene = DemoScene::named("activity-one+contrast");
  ASSERT_TRUE(scene);
  DemoRoot root(*scene, nullptr);
  root.resize(960, 560);
  EXPECT_TRUE(testing::savePicture(root, "demo-root-placeholder"));
}

}  // namespace
}  // namespace ombrel
