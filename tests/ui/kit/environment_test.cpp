#include "ui/kit/environment.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApp(); }
};

// Counts the change notices a widget receives.
class Listener : public QWidget {
 public:
  using QWidget::QWidget;
  int notices = 0;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == Environment::changedEvent()) ++notices;
    return QWidget::event(event);
  }
};

TEST_F(EnvironmentTest, DemoOverridesWinOverTheDesktopEitherWay) {
  struct Case {
    bool system;
    std::optional<bool> demo;
    bool result;
  };
  const Case cases[] = {
      {false, std::nullopt, false}, {true, std::nullopt, true}, {true, false, false},
      {false, true, true},          {true, true, true},         {false, false, false},
  };
  for (const Case& c : cases) {
    Environment contrast;
    contrast.systemHighContrast = c.system;
    contrast.demoHighContrast = c.demo;
    EXPECT_EQ(contrast.highContrast(), c.result);
    Environment motion;
    motion.systemReduceMotion = c.system;
    motion.demoReduceMotion = c.demo;
    EXPECT_EQ(motion.reduceMotion(), c.result);
  }
}

TEST_F(EnvironmentTest, SolidGlassTakesTheTransparencyOverrideThenTheDesktopThenContrast) {
  struct Case {
    std::optional<bool> demoTransparency;
    bool systemTransparency;
    bool systemContrast;
    std::optional<bool> demoContrast;
    bool solid;
  };
  const Case cases[] = {
      {std::nullopt, false, false, std::nullopt, false},
      {std::nullopt, true, false, std::nullopt, true},
      // High contrast alone makes glass solid.
      {std::nullopt, false, true, std::nullopt, true},
      // ... through the demo contrast override too, and not when it forbids it.
      {std::nullopt, false, false, true, true},
      {std::nullopt, false, true, false, false},
      // The transparency override beats both.
      {false, true, true, true, false},
      {true, false, false, std::nullopt, true},
  };
  for (const Case& c : cases) {
    Environment environment;
    environment.demoReduceTransparency = c.demoTransparency;
    environment.systemReduceTransparency = c.systemTransparency;
    environment.systemHighContrast = c.systemContrast;
    environment.demoHighContrast = c.demoContrast;
    EXPECT_EQ(environment.solidGlass(), c.solid);
  }
}

TEST_F(EnvironmentTest, ADemoSceneIsOneThatSetsItsReduceMotionChoice) {
  Environment environment;
  EXPECT_FALSE(environment.demoScene());
  environment.demoReduceMotion = false;
  EXPECT_TRUE(environment.demoScene());
  environment.demoNow = Date{1000};
  EXPECT_EQ(environment.now(), Date{1000});
}

TEST_F(EnvironmentTest, WidgetsFindTheNearestProvidedEnvironmentThroughTheirParents) {
  QWidget root;
  auto* middle = new QWidget(&root);
  auto* leaf = new QWidget(middle);
  QWidget stray;

  EXPECT_EQ(Environment::of(leaf), Environment{});
  EXPECT_EQ(Environment::of(nullptr), Environment{});

  Environment window;
  window.systemHighContrast = true;
  Environment::provide(&root, window);
  EXPECT_TRUE(Environment::of(leaf).highContrast());
  EXPECT_TRUE(Environment::of(&root).highContrast());
  EXPECT_FALSE(Environment::of(&stray).highContrast());

  // A nearer whole environment hides the root's.
  Environment inner;
  inner.compact = true;
  Environment::provide(middle, inner);
  EXPECT_FALSE(Environment::of(leaf).highContrast());
  EXPECT_TRUE(Environment::of(leaf).compact);
  EXPECT_TRUE(Environment::isProvidedBy(middle));
  EXPECT_FALSE(Environment::isProvidedBy(leaf));

  Environment::withdraw(middle);
  EXPECT_TRUE(Environment::of(leaf).highContrast());
  EXPECT_FALSE(Environment::of(leaf).compact);

  // A widget moved under another root takes that root's environment.
  leaf->setParent(&stray);
  EXPECT_FALSE(Environment::of(leaf).highContrast());
}

TEST_F(EnvironmentTest, LayersChangeOnlyTheirFieldsAndFollowTheRoot) {
  QWidget root;
  auto* glass = new QWidget(&root);
  auto* column = new QWidget(glass);
  auto* leaf = new QWidget(column);

  Environment::Layer onGlass;
  onGlass.onGlass = true;
  Environment::adjust(glass, onGlass);
  Environment::Layer contrast;
  contrast.demoHighContrast = true;
  contrast.artTint = Brand::vineColor;
  Environment::adjust(column, contrast);

  Environment window;
  window.systemReduceMotion = true;
  Environment::provide(&root, window);

  Environment seen = Environment::of(leaf);
  EXPECT_TRUE(seen.onGlass);
  EXPECT_TRUE(seen.highContrast());
  EXPECT_TRUE(seen.reduceMotion());
  EXPECT_EQ(seen.artTint, Brand::vineColor);
  EXPECT_FALSE(Environment::of(glass).highContrast());

  // The root changes later: the layers keep their say and the rest follows.
  window.systemReduceMotion = false;
  window.demoHighContrast = false;
  Environment::provide(&root, window);
  seen = Environment::of(leaf);
  EXPECT_FALSE(seen.reduceMotion());
  EXPECT_TRUE(seen.highContrast());
  EXPECT_TRUE(seen.onGlass);

  // The nearer layer has the last word.
  Environment::Layer offGlass;
  offGlass.onGlass = false;
  Environment::adjust(leaf, offGlass);
  EXPECT_FALSE(Environment::of(leaf).onGlass);
  EXPECT_TRUE(Environment::of(column).onGlass);
}

TEST_F(EnvironmentTest, EveryWidgetBelowHearsOfAChangeAndNothingOfAnEqualOne) {
  Listener root;
  auto* child = new Listener(&root);
  auto* grandchild = new Listener(child);
  Listener outside;

  Environment environment;
  environment.compact = true;
  Environment::provide(&root, environment);
  EXPECT_EQ(root.notices, 1);
  EXPECT_EQ(child->notices, 1);
  EXPECT_EQ(grandchild->notices, 1);
  EXPECT_EQ(outside.notices, 0);

  Environment::provide(&root, environment);
  EXPECT_EQ(grandchild->notices, 1);

  Environment::Layer layer;
  layer.popoverRows = true;
  Environment::adjust(child, layer);
  EXPECT_EQ(root.notices, 1);
  EXPECT_EQ(grandchild->notices, 2);
}

// The desktop's look: what widgets without an environment draw with, and what the roots that
// follow the desktop carry, now and after each change; a root's own environment stays its own.
TEST_F(EnvironmentTest, TheDesktopsLookReachesFollowingRootsAndWidgetsWithoutAnEnvironment) {
  struct Reset {
    ~Reset() { Environment::setDesktop({}); }
  } reset;
  Listener following;
  auto* leaf = new Listener(&following);
  Listener own;
  Environment ownEnvironment;
  ownEnvironment.compact = true;
  Environment::provide(&own, ownEnvironment);
  Environment followingEnvironment;
  followingEnvironment.onGlass = true;
  Environment::provide(&following, followingEnvironment);
  Environment::followDesktop(&following);
  QWidget stray;

  Environment::setDesktop({.highContrast = true, .reduceMotion = true});
  EXPECT_EQ(Environment::desktop(), (Environment::Desktop{.highContrast = true, .reduceMotion = true}));
  EXPECT_TRUE(Environment::of(leaf).highContrast());
  EXPECT_TRUE(Environment::of(leaf).reduceMotion());
  EXPECT_TRUE(Environment::of(leaf).onGlass);
  EXPECT_TRUE(Environment::of(&stray).highContrast());
  EXPECT_TRUE(Environment::of(&stray).reduceMotion());
  EXPECT_FALSE(Environment::of(&own).highContrast());
  EXPECT_GE(leaf->notices, 1);

  // The root provides again: it keeps following the desktop.
  followingEnvironment.compact = true;
  Environment::provide(&following, followingEnvironment);
  EXPECT_TRUE(Environment::of(leaf).highContrast());
  EXPECT_TRUE(Environment::of(leaf).compact);

  // A demo scene's choice still wins over the desktop's.
  Environment::Layer demo;
  demo.demoReduceMotion = false;
  Environment::adjust(leaf, demo);
  EXPECT_FALSE(Environment::of(leaf).reduceMotion());

  const int before = leaf->notices;
  Environment::setDesktop({.highContrast = false, .reduceMotion = true});
  EXPECT_FALSE(Environment::of(leaf).highContrast());
  EXPECT_FALSE(Environment::of(&stray).highContrast());
  EXPECT_GT(leaf->notices, before);
  // The same look again tells nobody.
  const int after = leaf->notices;
  Environment::setDesktop({.highContrast = false, .reduceMotion = true});
  EXPECT_EQ(leaf->notices, after);
}

}  // namespace
}  // namespace ombrel
