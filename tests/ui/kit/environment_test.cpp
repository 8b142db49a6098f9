#include "ui/kit/environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/kit/glass_panel.h"
#include "ui/kit/page_card.h"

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

// Writes its name into a shared log each time it hears of a change, and acts on the tree the
// first time. The log outlives the widgets, so a widget told after it was deleted shows there
// (and the sanitizer stops the run at the send).
class Teller : public QWidget {
 public:
  Teller(std::string name, std::vector<std::string>* told, QWidget* parent = nullptr)
      : QWidget(parent), name_(std::move(name)), told_(told) {
    setObjectName(QString::fromStdString(name_));
  }
  std::function<void()> act;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == Environment::changedEvent()) {
      told_->push_back(name_);
      if (act) {
        // The act may delete this very widget, with the root above it.
        const QPointer<Teller> alive(this);
        std::exchange(act, nullptr)();
        if (!alive) return true;
      }
    }
    return QWidget::event(event);
  }

 private:
  std::string name_;
  std::vector<std::string>* told_;
};

long timesTold(const std::vector<std::string>& told, const std::string& name) {
  return std::count(told.begin(), told.end(), name);
}

// A receiver's handler may delete, make or move widgets of the tree being told: a widget gone
// from the tree is told nothing more, every widget still in it is told once, and one that came
// in during the walk is told at most once and reads the new environment.
TEST_F(EnvironmentTest, AReceiverMayChangeTheTreeWhileItIsBeingTold) {
  struct Tree {
    std::vector<std::string> told;
    QPointer<QWidget> root = new Teller("root", &told);
    Teller* actor = new Teller("actor", &told, root);
    QPointer<QWidget> b = new Teller("b", &told, root);
    QPointer<QWidget> b1 = new Teller("b1", &told, b);
    QPointer<QWidget> c = new Teller("c", &told, root);
    QWidget outside;
    QPointer<QWidget> o1 = new Teller("o1", &told, &outside);
    ~Tree() { delete root; }
  };
  struct Case {
    const char* what;
    std::function<void(Tree&)> act;
    // Out of the tree once the walk is over: never told.
    std::vector<std::string> gone;
    // Came into the tree during the walk.
    std::vector<std::string> came;
  };
  const std::vector<Case> cases = {
      {"deletes a later sibling with its child", [](Tree& t) { delete t.b; }, {"b", "b1"}, {}},
      {"deletes a later sibling's child", [](Tree& t) { delete t.b1; }, {"b1"}, {}},
      {"deletes the root", [](Tree& t) { delete t.root; }, {"b", "b1", "c"}, {}},
      {"makes a widget under a later sibling",
       [](Tree& t) { new Teller("new", &t.told, t.b); },
       {},
       {"new"}},
      {"makes a widget under the root",
       [](Tree& t) { new Teller("new", &t.told, t.root); },
       {},
       {"new"}},
      {"moves a later sibling out of the tree",
       [](Tree& t) { t.b->setParent(&t.outside); },
       {"b", "b1"},
       {}},
      {"moves a widget into the tree", [](Tree& t) { t.o1->setParent(t.c); }, {}, {"o1"}},
      {"moves a later sibling under an earlier one",
       [](Tree& t) { t.c->setParent(t.actor); },
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    tree.actor->act = [&] { c.act(tree); };
    Environment look;
    look.demoHighContrast = true;
    Environment::provide(tree.root, look);
    for (const std::string& name : c.gone) EXPECT_EQ(timesTold(tree.told, name), 0) << name;
    for (const std::string& name : c.came) {
      EXPECT_LE(timesTold(tree.told, name), 1) << name;
      if (tree.root) {
        auto* came = tree.root->findChild<QWidget*>(QString::fromStdString(name));
        ASSERT_NE(came, nullptr) << name;
        EXPECT_TRUE(Environment::of(came).highContrast()) << name;
      }
    }
    if (!tree.root) continue;
    for (QWidget* stays : tree.root->findChildren<QWidget*>()) {
      const std::string name = stays->objectName().toStdString();
      if (std::find(c.came.begin(), c.came.end(), name) != c.came.end()) continue;
      EXPECT_EQ(timesTold(tree.told, name), 1) << name;
    }
    if (tree.o1 && tree.o1->parentWidget() == &tree.outside) {
      EXPECT_EQ(timesTold(tree.told, "o1"), 0);
    }
  }
}

// A container that lays its own layer when the look changes tells its tree again from inside
// the window's walk: the glass panel and the glass card, when high contrast makes glass solid.
// A widget deleted during that inner walk is told nothing by either walk.
TEST_F(EnvironmentTest, AWidgetDeletedDuringANestedWalkIsToldNothingMore) {
  for (const bool card : {false, true}) {
    SCOPED_TRACE(card ? "glass card" : "glass panel");
    std::vector<std::string> told;
    QWidget root;
    Environment look;
    look.demoHighContrast = false;
    Environment::provide(&root, look);
    QWidget* holder = nullptr;
    if (card) {
      holder = new QWidget;
      (new PageCard(PageCard::Options{}, holder, nullptr, {}, &root))
          ->surface(PageCardSurface::glass);
    } else {
      holder = new GlassPanel(Radius::l, &root);
    }
    auto* actor = new Teller("actor", &told, holder);
    QPointer<QWidget> victim = new Teller("victim", &told, holder);
    actor->act = [&] { delete victim; };
    ASSERT_TRUE(Environment::of(actor).onGlass);

    look.demoHighContrast = true;
    Environment::provide(&root, look);
    EXPECT_TRUE(victim.isNull());
    EXPECT_EQ(timesTold(told, "victim"), 0);
    EXPECT_GE(timesTold(told, "actor"), 1);
    EXPECT_FALSE(Environment::of(actor).onGlass) << "the inner walk ran";
  }
}

// The desktop's walks go from root to root and window to window: a receiver that closes
// another root or window on the way keeps it from being told.
TEST_F(EnvironmentTest, ARootOrWindowClosedDuringTheDesktopsWalkIsNotTold) {
  for (const bool following : {true, false}) {
    SCOPED_TRACE(following ? "roots that follow the desktop" : "windows of the desktop's look");
    struct Reset {
      ~Reset() { Environment::setDesktop({}); }
    } reset;
    std::vector<std::string> told;
    QPointer<QWidget> first = new Teller("first", &told);
    QPointer<QWidget> second = new Teller("second", &told);
    if (following) {
      Environment::followDesktop(first);
      Environment::followDesktop(second);
    }
    // Whichever is told first closes the other.
    static_cast<Teller*>(first.data())->act = [&] { delete second; };
    static_cast<Teller*>(second.data())->act = [&] { delete first; };
    told.clear();
    Environment::setDesktop({.highContrast = true});
    EXPECT_EQ(first.isNull() + second.isNull(), 1);
    EXPECT_EQ(timesTold(told, first ? "second" : "first"), 0);
    delete first;
    delete second;
  }
}

// Receivers run inside the desktop's walk: some give new widgets environments of their own (as
// a glass panel or a card lays its layer, or a window opens that follows the desktop), which
// grows the table of what widgets were given; others close their own root. Every root is told
// once, the closed ones are gone, and every root and window still open reads the new look.
TEST_F(EnvironmentTest, TheDesktopsWalkHoldsWhileReceiversGiveEnvironmentsOrCloseTheirOwnRoot) {
  struct Reset {
    ~Reset() { Environment::setDesktop({}); }
  } reset;
  std::vector<std::string> told;
  std::vector<std::unique_ptr<QWidget>> opened;
  std::vector<QPointer<QWidget>> roots;
  constexpr int count = 24;
  const auto closes = [](int i) { return i % 3 == 0; };
  for (int i = 0; i < count; ++i) {
    auto* root = new Teller("root" + std::to_string(i), &told);
    Environment::followDesktop(root);
    roots.emplace_back(root);
    if (closes(i)) {
      root->act = [root] { delete root; };
      continue;
    }
    root->act = [root, &opened] {
      Environment::Layer glass;
      glass.onGlass = true;
      for (int k = 0; k < 64; ++k) {
        auto* panel = new QWidget(root);
        Environment::adjust(panel, glass);
        Environment::provide(new QWidget(panel), Environment{});
      }
      opened.push_back(std::make_unique<QWidget>());
      Environment::followDesktop(opened.back().get());
    };
  }
  told.clear();
  Environment::setDesktop({.highContrast = true});
  for (int i = 0; i < count; ++i) {
    const std::string name = "root" + std::to_string(i);
    EXPECT_EQ(timesTold(told, name), 1) << name;
    EXPECT_EQ(roots[i].isNull(), closes(i)) << name;
    if (roots[i]) {
      EXPECT_TRUE(Environment::of(roots[i]).highContrast()) << name;
    }
  }
  EXPECT_EQ(opened.size(), static_cast<std::size_t>(count - (count + 2) / 3));
  for (const auto& window : opened) EXPECT_TRUE(Environment::of(window.get()).highContrast());
  for (const QPointer<QWidget>& root : roots) delete root;
}

}  // namespace
}  // namespace ombrel
