// The library window's top bar with the vote capsule and the community button in it, as the
// app's window puts them there: each density shows the row's items in their order, each
// with or without its label.
#include <gtest/gtest.h>

#include <QApplication>
#include <map>
#include <memory>
#include <vector>

#include "model/ports/vote_model.h"
#include "support/qt/qt_testing.h"
#include "ui/community/community_panel.h"
#include "ui/community/vote_widgets.h"
#include "ui/kit/activity_button.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"
#include "ui/library/logging_badge.h"
#include "ui/library/search_field.h"
#include "ui/library/store_tags.h"
#include "ui/library/top_bar.h"
#include "ui/library/update_bell.h"
#include "ui/library/views/top_bar_fixture.h"

namespace ombrel {
namespace {

using Density = TopBar::Density;

// Every item of the row present: a running task, a logging plan, an update installing (so the
// bell has its caption), one store, and an open vote.
ViewState fullRow() {
  ViewState view;
  view.stores = {testing::storeRow(Store::steam, StoreItem::State::ready())};
  ActivityItem running = testing::setUpActivity("setup-gog", Store::gog);
  running.fraction = 0.4;
  view.activities = {running};
  view.debugLogging = DebugLoggingPlan::make(DebugPreset::graphics, 2, Date{});
  view.update = UpdateBadge::installing();
  return view;
}

struct Row {
  Row() : window(fullRow()) {
    host.resize(1600, 300);
    bar = new TopBar(window.context, testing::panelContext(window, calls), ActivityOperations{},
                     &host);
    VoteViewCalls voteCalls;
    voteCalls.vote = std::make_shared<VoteModelStandIn>();
    voteCalls.demo = true;
    vote = new TopBarVoteButton(std::move(voteCalls));
    community = new CommunityButton({});
    bar->setCommunityItems(TopBar::folding(vote), TopBar::folding(community));
    resize(1600);
    bar->apply(window.views->view());
    host.show();
    QApplication::processEvents();
  }
  void resize(int width) {
    host.resize(width, 300);
    bar->setGeometry(0, 0, width, static_cast<int>(TopBar::barHeight));
  }
  QString voteWord() const { return vote->findChild<BarTagButton*>()->text(); }
  bool captionShown() const {
    auto* caption = bar->updateBadge()->findChild<TextBlock*>("updateInstallingCaption");
    return caption && caption->isVisibleTo(bar);
  }

  bool app = (testing::qtApp(), true);
  testing::RecordedCalls calls;
  testing::WindowState window;
  testing::CanvasHost host;
  TopBar* bar = nullptr;
  TopBarVoteButton* vote = nullptr;
  CommunityButton* community = nullptr;
};

TEST(TopBarRow, EachDensityShowsTheItemsInTheirOrderWithTheirLabels) {
  Row row;
  struct Expected {
    const char* name;
    bool activityCompact;
    bool loggingCompact;
    bool caption;
    bool voteLabeled;
    bool storesFolded;
    bool communityLabeled;
  };
  const std::map<Density, Expected> expected{
      {Density::full, {"full", false, false, true, true, false, true}},
      {Density::storesFolded, {"stores-folded", false, true, true, true, true, false}},
      {Density::compact, {"compact", true, true, true, false, true, false}},
      {Density::tight, {"tight", true, true, false, false, true, false}},
  };
  const std::vector<QWidget*> order{row.bar->activityButton(), row.bar->loggingBadge(),
                                    row.bar->updateBadge(),    row.vote,
                                    row.bar->storeMenu(),      row.community,
                                    row.bar->addGameButton(),  row.bar->couchButton(),
                                    row.bar->settingsButton()};
  std::map<Density, int> reached;
  // One point at a time, so no density is stepped over.
  for (int width = 1600; width >= 500; --width) {
    row.resize(width);
    const Density density = row.bar->density();
    if (reached.contains(density)) continue;
    reached[density] = width;
    const Expected& e = expected.at(density);
    SCOPED_TRACE(e.name);
    EXPECT_EQ(row.bar->activityButton()->compact(), e.activityCompact);
    EXPECT_EQ(row.bar->loggingBadge()->compact(), e.loggingCompact);
    EXPECT_EQ(row.captionShown(), e.caption);
    EXPECT_EQ(row.vote->labeled(), e.voteLabeled);
    EXPECT_EQ(row.voteWord().contains("Vote"), e.voteLabeled) << row.voteWord().toStdString();
    EXPECT_EQ(row.bar->storeMenu()->folded(), e.storesFolded);
    EXPECT_EQ(row.bar->storeMenu()->tag()->word(), e.storesFolded ? "Stores" : "Steam");
    EXPECT_EQ(row.community->labeled(), e.communityLabeled);
    EXPECT_EQ(row.community->button()->text().isEmpty(), !e.communityLabeled);

    // In order from the search capsule to the trailing inset, none overlapping another.
    for (QWidget* item : order) EXPECT_TRUE(item->isVisibleTo(row.bar));
    EXPECT_LT(row.bar->searchField()->geometry().right(), order.front()->geometry().left());
    for (std::size_t i = 1; i < order.size(); ++i) {
      EXPECT_LT(order[i - 1]->geometry().right(), order[i]->geometry().left()) << i;
      const QRect item = order[i]->geometry();
      EXPECT_EQ(item.top() + item.height() / 2, static_cast<int>(TopBar::barHeight) / 2) << i;
    }
    EXPECT_EQ(order.back()->geometry().right() + 1, width - static_cast<int>(TopBar::trailingInset));
    EXPECT_TRUE(testing::savePicture(row.host, std::string("top-bar-row-") + e.name));
  }
  EXPECT_EQ(reached.size(), 4u);
  // The densities come in order as the window narrows.
  EXPECT_GT(reached[Density::full], reached[Density::storesFolded]);
  EXPECT_GT(reached[Density::storesFolded], reached[Density::compact]);
  EXPECT_GT(reached[Density::compact], reached[Density::tight]);
}

// The row closes up around an item that is not there: no logging plan, no community items.
TEST(TopBarRow, LeavesNoGapWhereAnItemIsMissing) {
  testing::qtApp();
  ViewState view = fullRow();
  view.debugLogging.reset();
  testing::RecordedCalls calls;
  testing::WindowState window(view);
  testing::CanvasHost host;
  host.resize(1400, 300);
  auto* bar = new TopBar(window.context, testing::panelContext(window, calls),
                         ActivityOperations{}, &host);
  bar->setGeometry(0, 0, 1400, static_cast<int>(TopBar::barHeight));
  bar->apply(view);
  host.show();
  EXPECT_FALSE(bar->loggingBadge()->isVisibleTo(bar));
  // The item gap between the tags, whatever is left out.
  const std::vector<QWidget*> row{bar->activityButton(), bar->updateBadge(), bar->storeMenu()};
  for (std::size_t i = 1; i < row.size(); ++i)
    EXPECT_EQ(row[i]->geometry().left() - row[i - 1]->geometry().right() - 1,
              static_cast<int>(TopBar::itemGap))
        << i;
  EXPECT_EQ(bar->addGameButton()->geometry().left() - bar->storeMenu()->geometry().right() - 1,
            static_cast<int>(TopBar::itemGap + Space::xxs));
}

}  // namespace
}  // namespace ombrel
