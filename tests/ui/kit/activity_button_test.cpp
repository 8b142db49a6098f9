/*
 * Checks what the activity tag draws for a given ViewState and how a press opens and closes its
 * popover. Each test builds a Bar, which puts a regular and a compact ActivityButton over one
 * ViewStore, then reads the tags directly or publishes a new state and reads them again. Results
 * are read straight after the call, so updates have to arrive without a turn of the event loop.
 * Tests that look at the popover registry first put their own FloatingPopovers in place of the
 * shared one.
 */
#include "ui/kit/activity_button.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QPalette>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"
#include "ui/kit/activity_task_row.h"
#include "ui/kit/floating_popovers.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/tokens.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

// An empty fraction means progress is unknown, which is not the same as 0.0. The defaults give an
// unfinished task in a game's scope, so a test has to ask for store or engine work.
ActivityItem task(std::string id, std::string title, std::optional<double> fraction = {},
                  bool finished = false,
                  ActivityItem::Scope scope = ActivityItem::Scope::game("game-1")) {
  ActivityItem item;
  item.id = std::move(id);
  item.scope = std::move(scope);
  item.title = std::move(title);
  item.fraction = fraction;
  item.finished = finished;
  return item;
}

// Sets the kind as well as the store scope, because the symbol expected in the compact tag goes
// with store set-up work.
ActivityItem storeSetup() {
  ActivityItem item = task("setup:steam", "Setting up Steam", std::nullopt, false,
                           ActivityItem::Scope::store(Store::steam));
  item.kind = ActivityItem::Kind::storeSetup;
  return item;
}

Issue issue(std::string id) {
  return Issue{std::move(id),
               IssueCode::downloadFailed,
               ActivityItem::Scope::store(Store::steam),
               "Steam’s installer didn’t download",
               "Check the network and try again.",
               Recovery::of(Recovery::Kind::tryAgain),
               std::nullopt};
}

// The result points to a const state, so a test changes what the tags see by publishing a new
// state, not by editing the old one.
std::shared_ptr<const ViewState> state(std::vector<ActivityItem> activities,
                                       std::vector<Issue> issues = {}) {
  auto view = std::make_shared<ViewState>();
  view->activities = std::move(activities);
  view->issues = std::move(issues);
  return view;
}

// A bar holding the regular and the compact tag over one store.
struct Bar {
  // qtApp() comes before the first widget because Qt needs its application object by then. The
  // store is made before the buttons, which are handed its raw pointer.
  explicit Bar(std::shared_ptr<const ViewState> initial = state({})) {
    testing::qtApp();
    store = std::make_unique<ViewStore>(std::move(initial));
    window = std::make_unique<QWidget>();
    // The window paints a known opaque colour, which lets the pixel checks tell the tag from what
    // lies behind it.
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, qColor(Brand::panelColor));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    ActivityOperations operations;
    // The lambda holds this. A Bar can't be copied or moved, given its unique_ptr members and
    // declared destructor, so the pointer holds as long as the Bar does.
    operations.play = [this](const std::string& id) { played.push_back(id); };
    // The two buttons differ only in the fourth argument, which selects the compact form.
    regular = new ActivityButton(store.get(), operations, false, false, window.get());
    compact = new ActivityButton(store.get(), operations, false, true, window.get());
    row->addWidget(regular, 0, Qt::AlignVCenter);
    row->addWidget(compact, 0, Qt::AlignVCenter);
    row->addStretch(1);
    window->resize(560, 50);
    window->show();
    // Lays the row out now, so that geometry can be read as soon as the constructor returns.
    row->activate();
  }
  // The body runs before any member is destroyed, so both tags are told to stop showing while the
  // window and the store still exist.
  ~Bar() {
    regular->setShowing(false);
    compact->setShowing(false);
  }
  // New words can change a tag's size, so the layout is activated again before a test measures
  // anything.
  void publish(std::shared_ptr<const ViewState> view) {
    store->publish(std::move(view));
    window->layout()->activate();
  }
  // Declared before the window and therefore destroyed after it: the buttons go with the window
  // while the store they point to is still there.
  std::unique_ptr<ViewStore> store;
  std::unique_ptr<QWidget> window;
  // Owned by the window as their Qt parent, so these are plain pointers and must not be deleted
  // here.
  ActivityButton* regular = nullptr;
  ActivityButton* compact = nullptr;
  std::vector<std::string> played;
};

TEST(ActivityButtonTest, DrawsNothingWithoutWorkOrIssues) {
  Bar bar;
  EXPECT_FALSE(bar.regular->summary().has_value());
  EXPECT_TRUE(bar.regular->isHidden());
  EXPECT_TRUE(bar.compact->isHidden());
  // Asking for the popover with nothing to show must be refused, so showing() stays false.
  bar.regular->setShowing(true);
  EXPECT_FALSE(bar.regular->showing());
}

TEST(ActivityButtonTest, ASingleTaskWithAFractionReadsItsTitleAndPercentage) {
  Bar bar(state({task("a", "Installing Hollow Deep", 0.4)}));
  ASSERT_FALSE(bar.regular->isHidden());
  EXPECT_EQ(bar.regular->labelText(), "Installing Hollow Deep, 40%");
  EXPECT_EQ(bar.compact->labelText(), "40%");
  EXPECT_EQ(bar.regular->height(), 30);
  ASSERT_NE(bar.regular->progressLine(), nullptr);
  // The line gets the fraction itself and not the rounded percentage, so an exact comparison with
  // 0.4 holds.
  EXPECT_EQ(bar.regular->progressLine()->fraction(), 0.4);
  EXPECT_EQ(bar.regular->toolTip(), "Installing Hollow Deep, 40%");
  EXPECT_EQ(bar.regular->accessibleName(), "Installing Hollow Deep, 40%");
}

TEST(ActivityButtonTest, AStoreSetUpShowsItsSymbolOnlyInTheCompactForm) {
  Bar bar(state({storeSetup()}));
  EXPECT_EQ(bar.compact->drawnSymbol(), std::optional<std::string>("shippingbox"));
  // Without a fraction there is no percentage to shorten to, so the compact tag counts the task
  // instead.
  EXPECT_EQ(bar.compact->labelText(), "1 task");
  EXPECT_EQ(bar.regular->drawnSymbol(), std::nullopt);
  EXPECT_EQ(bar.regular->labelText(), "Setting up Steam");

  struct Case {
    ActivityButton* button;
    // Distance from the label's left edge to the line's: 20 in the compact tag, which draws a
    // symbol here, and 14 in the regular one, which doesn't.
    double inset;
  };
  for (const Case& c : {Case{bar.compact, 20}, Case{bar.regular, 14}}) {
    ProgressLine* line = c.button->progressLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->fraction(), std::nullopt);
    const QRectF label = c.button->labelRect();
    EXPECT_NEAR(line->geometry().left() - label.left(), c.inset, 1);
    // QRect::bottom() is the last row inside the rectangle, one less than its lower edge, while
    // QRectF::bottom() is the edge itself. The added 1 makes the two comparable.
    EXPECT_NEAR(line->geometry().bottom() + 1, label.bottom() + ActivityButton::lineDrop, 1);
    EXPECT_LE(line->geometry().right(), c.button->width());
    EXPECT_LE(line->geometry().bottom(), c.button->height());
  }
}

TEST(ActivityButtonTest, IssuesAloneNeedAttentionWithoutALine) {
  Bar bar(state({}, {issue("one"), issue("two")}));
  EXPECT_EQ(bar.regular->labelText(), "Needs attention");
  EXPECT_EQ(bar.compact->labelText(), "2 issues");
  EXPECT_EQ(bar.regular->progressLine(), nullptr);
  EXPECT_EQ(bar.regular->summary()->tint, Brand::garnetLitColor);
  EXPECT_EQ(bar.compact->accessibleName(), "2 issues need attention");
}

// The colour the window shows through at a point inside the tag, away from its words.
QColor insideTheTag(Bar& bar, ActivityButton* button) {
  const QImage image = bar.window->grab().toImage();
  // Six pixels in from the right end and 15 down, which is half of the tag's height of 30.
  const QPoint inside = button->mapTo(bar.window.get(), QPoint(button->width() - 6, 15));
  return image.pixelColor(inside);
}

TEST(ActivityButtonTest, RestsOnGlassAndTurnsSolidWhenAsked) {
  Bar bar(state({task("a", "Installing", 0.4)}));
  const QColor window = qColor(Brand::panelColor);
  EXPECT_FALSE(bar.regular->solid());
  // At rest the tag is a glass capsule, not the bare window behind it.
  EXPECT_NE(insideTheTag(bar, bar.regular).rgb(), window.rgb());
  bar.regular->setSolid(true);
  EXPECT_TRUE(bar.regular->solid());
  // rgb() leaves alpha out, so only the colour is compared.
  EXPECT_EQ(insideTheTag(bar, bar.regular).rgb(), qColor(Brand::canvasColor).rgb());
}

TEST(ActivityButtonTest, TheLineRunsBelowTheWordsDescenders) {
  // Each letter of "gjpqy" reaches below the baseline, the case in which a line set too high would
  // cut through the words.
  Bar bar(state({task("a", "Copying gjpqy", 0.4)}));
  for (ActivityButton* button : {bar.regular, bar.compact}) {
    ProgressLine* line = button->progressLine();
    ASSERT_NE(line, nullptr);
    const QFontMetricsF metrics(qFont(Font::detailText));
    const QRectF label = button->labelRect();
    // The words are centred in the label; their descenders end one descent below the baseline.
    const double baseline = label.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    // With an ascent of 12, a descent of 3 and a label centred at 15, the baseline is 19.5 and the
    // line may start no higher than 22.5.
    EXPECT_GE(line->geometry().top(), baseline + metrics.descent()) << button->compact();
    EXPECT_LE(line->geometry().bottom(), button->height() - 1) << button->compact();
  }
}

TEST(ActivityButtonTest, FollowsTheViewStateAsItChanges) {
  Bar bar;
  bar.publish(state({task("a", "Installing", 0.1)}));
  EXPECT_FALSE(bar.regular->isHidden());
  EXPECT_EQ(bar.compact->labelText(), "10%");
  // With two tasks no single fraction stands for the work, so the count replaces the title and the
  // line goes.
  bar.publish(state({task("a", "Installing", 0.1), task("b", "Copying")}));
  EXPECT_EQ(bar.regular->labelText(), "2 tasks");
  EXPECT_EQ(bar.regular->progressLine(), nullptr);
  bar.publish(state({}));
  EXPECT_TRUE(bar.regular->isHidden());
}

TEST(ActivityButtonTest, PressingOpensThePopoverAndRegistersItUntilItCloses) {
  auto shared = std::make_shared<FloatingPopovers>();
  // Declared before the Bar so that it outlives it, and the tags still meet this registry when
  // they are torn down.
  auto scope = FloatingPopovers::shared().override(shared);
  FloatingPopovers& registry = *shared;
  Bar bar(state({task("a", "Installing", 0.3)}));
  EXPECT_FALSE(registry.open().count("activity"));
  bar.regular->click();
  EXPECT_TRUE(bar.regular->showing());
  ASSERT_NE(bar.regular->popover(), nullptr);
  EXPECT_EQ(bar.regular->popover()->rows().size(), 1u);
  EXPECT_TRUE(registry.open().count("activity"));
  // A second press closes: the popover pointer becomes null and the "activity" entry leaves the
  // registry.
  bar.regular->click();
  EXPECT_FALSE(bar.regular->showing());
  EXPECT_EQ(bar.regular->popover(), nullptr);
  EXPECT_FALSE(registry.open().count("activity"));
}

TEST(ActivityButtonTest, TheOpenPopoverFollowsUpdatesAndGoesWithTheLastTask) {
  auto registry = std::make_shared<FloatingPopovers>();
  auto scope = FloatingPopovers::shared().override(registry);
  Bar bar(state({task("a", "Installing", 0.3)}));
  bar.regular->click();
  ActivityPopover* popover = bar.regular->popover();
  ASSERT_NE(popover, nullptr);
  ActivityTaskRow* row = popover->row("a");
  bar.publish(state({task("a", "Installing", 0.6), task("b", "Copying")}));
  EXPECT_EQ(popover->row("a"), row);
  EXPECT_EQ(row->percentText(), "60%");
  EXPECT_EQ(popover->rows().size(), 2u);
  // The popover and row pointers taken above are not used after this, since the last task takes
  // the popover with it.
  bar.publish(state({}));
  EXPECT_FALSE(bar.regular->showing());
  EXPECT_EQ(bar.regular->popover(), nullptr);
  EXPECT_FALSE(registry->open().count("activity"));
}

TEST(ActivityButtonTest, ARowsActionClosesThePopover) {
  ActivityItem done = task("install:g", "Installed", 1.0, true);
  // Cancellable and finished at once: finishing wins, so no Cancel button is expected.
  done.cancellable = true;
  done.action = ActivityAction::play("g");
  Bar bar(state({done}));
  bar.regular->click();
  ASSERT_NE(bar.regular->popover(), nullptr);
  ActivityTaskRow* row = bar.regular->popover()->row("install:g");
  EXPECT_EQ(row->cancelButton(), nullptr);
  row->actionButton()->click();
  // The id comes from the action, "g", and not from the task key, "install:g".
  EXPECT_EQ(bar.played, std::vector<std::string>{"g"});
  EXPECT_FALSE(bar.regular->showing());
}

TEST(ActivityButtonTest, PictureOfBothForms) {
  struct Scene {
    const char* name;
    std::shared_ptr<const ViewState> view;
  };
  ActivityItem engine =
      task("engine", "Downloading the engine", 0.64, false, ActivityItem::Scope::engine());
  const std::vector<Scene> scenes{
      {"activity_button_running", state({task("a", "Installing Hollow Deep", 0.4)})},
      {"activity_button_setup", state({storeSetup()})},
      {"activity_button_engine", state({engine})},
      {"activity_button_issues", state({}, {issue("one"), issue("two")})},
      {"activity_button_done",
       state({task("a", "A", 1.0, true), task("b", "B", 1.0, true), task("c", "C", 1.0, true)})},
  };
  for (const Scene& scene : scenes) {
    // A fresh Bar for each scene keeps hover and earlier states out of the next picture.
    Bar bar(scene.view);
    bar.regular->setForceHover(std::string(scene.name) == "activity_button_setup");
    EXPECT_TRUE(testing::savePicture(*bar.window, scene.name)) << scene.name;
  }
}

}  // namespace
}  // namespace ombrel
