/*
 * Builds last-run cards from hand-made runs dated back from one fixed noon, and checks the text,
 * chart, tip and menu that come out. Most tests fill an Inputs value and construct the card
 * directly; where the played line is read, demoNow takes the place of the clock, so "today"
 * doesn't depend on the machine's date. The last two tests go the long way round: facts and a row
 * model enter GamePageCards::apply, and the card is read back from the run panel.
 */
#include "ui/game/last_run_card.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <set>

#include "support/qt/qt_testing.h"
#include "ui/game/game_page_calls.h"
#include "ui/game/game_page_cards.h"
#include "ui/game/players_line.h"
#include "ui/game/run_panel_slot.h"
#include "ui/kit/page_card.h"
#include "ui/kit/plain_button.h"
#include "ui/kit/text_block.h"
#include "ui/game/views/page_canvas.h"

namespace ombrel {
namespace {

using testing::Canvas;

// 2025-03-03 12:00 UTC.
const Date noon = Date::fromUnixSeconds(1741003200);

// The defaults read as "1% low 41, 3 hitches." on the card. The frame count is above zero because
// a summary with no frames counts as unmeasured, whatever its average says.
FrameSummary measured(double average, std::optional<double> low = 41, std::int64_t over100 = 3) {
  FrameSummary made;
  made.frames = 4000;
  made.averageFPS = average;
  made.low1FPS = low;
  made.over100 = over100;
  return made;
}

// The run ends hoursAgo before noon and lasts 1800 seconds, so run(1, ...) goes from 10:30 to
// 11:00 and reads "30 min".
LastRun run(double hoursAgo, std::optional<FrameSummary> frames) {
  const Date ended = noon.adding(-hoursAgo * 3600);
  return LastRun{ended.adding(-1800), ended, std::move(frames), std::nullopt};
}

// The canvas becomes the card's parent and so its owner. A height-for-width of zero or less means
// that the card has no such height, and the size hint is used instead. The parent is set before
// show(), since a child added to a visible parent would stay hidden.
LastRunCard* shown(Canvas& canvas, LastRunCard* card) {
  card->setParent(&canvas);
  card->setGeometry(20, 20, 400, card->heightForWidth(400) > 0 ? card->heightForWidth(400)
                                                               : card->sizeHint().height());
  canvas.show();
  QApplication::processEvents();
  return card;
}

TEST(LastRunCardView, FullFormShowsTheNumbersTheTrendAndTheWarmUp) {
  Canvas canvas({440, 360});
  std::set<std::string> dismissed;
  LastRunCard::Inputs inputs;
  inputs.run = run(1, measured(62));
  // Newest first, with the shown run at the head. The chart turns this round, so 62, 55, none, 48
  // is expected as 48, none, 55, 62.
  inputs.history = {inputs.run, run(30, measured(55)), run(60, std::nullopt), run(80, measured(48))};
  inputs.tip = GameTip{"warm", "Shaders build the first time.", "PROTON_LOG=1", std::nullopt};
  inputs.demoNow = noon;
  auto* card = shown(canvas, new LastRunCard(
                                 inputs, TipDismissal{[&](const std::string& id) {
                                                        return dismissed.contains(id);
                                                      },
                                                      [&](const std::string& id) {
                                                        dismissed.insert(id);
                                                      }}));
  ASSERT_NE(card->card()->titleText(), nullptr);
  EXPECT_EQ(card->card()->titleText()->text(), "Last run");
  EXPECT_EQ(card->playedText()->text(), "Played today for 30 min.");
  ASSERT_NE(card->averageText(), nullptr);
  EXPECT_EQ(card->averageText()->text(), "62 FPS on average");
  ASSERT_NE(card->detailsText(), nullptr);
  EXPECT_EQ(card->detailsText()->text(), "1% low 41, 3 hitches.");
  ASSERT_NE(card->sparkline(), nullptr);
  // Oldest first, the unmeasured run kept as a gap.
  EXPECT_EQ(card->sparkline()->averages(),
            (std::vector<std::optional<double>>{48, std::nullopt, 55, 62}));
  ASSERT_NE(card->warmUp(), nullptr);
  testing::savePicture(canvas, "last_run_card_full");

  auto* never = card->warmUp()->findChild<PlainButton*>("lastRunWarmUpDismiss");
  ASSERT_NE(never, nullptr);
  // The click has to do two things at once: record the id through the second callback and take the
  // tip off this card, with no turn of the event loop in between.
  QTest::mouseClick(never, Qt::LeftButton);
  EXPECT_TRUE(dismissed.contains("warm"));
  EXPECT_EQ(card->warmUp(), nullptr);
  // A dismissed tip stays away in the next card.
  LastRunCard again(inputs, TipDismissal{[&](const std::string& id) { return dismissed.contains(id); }, {}});
  EXPECT_EQ(again.warmUp(), nullptr);
  // These inputs carry no details, so there is nothing to copy and no menu entry.
  EXPECT_TRUE(card->menuEntries().empty());
}

TEST(LastRunCardView, WithoutAFrameRateOnlyThePlayedLineShows) {
  struct Case {
    const char* name;
    std::optional<FrameSummary> frames;
  };
  // Keeps an average of 60 while the frame count is zero, so a card that looked only at the
  // average would wrongly show it.
  FrameSummary noFrames = measured(60);
  noFrames.frames = 0;
  for (const Case& c : {Case{"none", std::nullopt}, Case{"zero", noFrames}}) {
    LastRunCard::Inputs inputs;
    inputs.run = run(0.5, c.frames);
    inputs.history = {inputs.run, run(20, c.frames)};
    inputs.demoNow = noon;
    LastRunCard card(inputs, {});
    EXPECT_EQ(card.averageText(), nullptr) << c.name;
    EXPECT_EQ(card.sparkline(), nullptr) << c.name;
    EXPECT_EQ(card.warmUp(), nullptr) << c.name;
    inputs.compact = true;
    LastRunCard compact(inputs, {});
    EXPECT_EQ(compact.playedText()->text(), "Played today for 30 min.") << c.name;
    // Without numbers the compact line has nothing to explain, so it has no tooltip; the measured
    // compact card below does have one.
    EXPECT_TRUE(compact.playedText()->toolTip().isEmpty()) << c.name;
  }
}

TEST(LastRunCardView, CompactFormJoinsTheNumbersAndTheDayTurnsAtMidnight) {
  LastRunCard::Inputs inputs;
  // Ended at 23:50 UTC.
  inputs.run = LastRun{noon.adding(11 * 3600), noon.adding(11 * 3600 + 50 * 60), measured(58, 31, 0),
                       std::nullopt};
  inputs.compact = true;
  inputs.demoNow = noon.adding(11 * 3600 + 55 * 60);
  // Which day a run belongs to depends on the local zone, so this is set before the card is built.
  // With UTC, 23:50 and 23:55 fall on the same day, and the run from 23:00 reads "today for 50
  // min". The variable stays set for the rest of the process.
  qputenv("TZ", "UTC");
  LastRunCard card(inputs, {});
  // A count of zero is worded "no hitches", not "0 hitches".
  EXPECT_EQ(card.playedText()->text(),
            "Played today for 50 min. 58 FPS on average, 1% low 31, no hitches.");
  EXPECT_FALSE(card.playedText()->toolTip().isEmpty());
  EXPECT_EQ(card.card()->titleText(), nullptr);
  EXPECT_EQ(card.card()->options().maxWidth, PageCardSize::wide);
}

TEST(LastRunCardView, CopyRunDetailsNamesAModelEvenWhenThePageHasNone) {
  LastRunCard::Inputs inputs;
  inputs.run = run(1, measured(62));
  inputs.details = RunDetailsCopy::Context{"Lantern Lane", "10.2", MacCheck{}, std::nullopt};
  LastRunCard card(inputs, {});
  EXPECT_EQ(card.menuEntries(), (std::vector<QString>{"Copy Run Details"}));
  const std::string copied = card.copiedDetails();
  // rfind with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(copied.rfind("Lantern Lane (", 0), 0u);
  // The newlines on both sides make sure that the engine has a line to itself.
  EXPECT_NE(copied.find("\nEngine 10.2\n"), std::string::npos);
  // The last line is the machine's name from the device lookup, never empty.
  EXPECT_NE(copied.back(), '\n');
  // Takes the text after the last newline. Were there no newline, npos + 1 would wrap to 0 and the
  // whole text would be compared.
  EXPECT_NE(copied.substr(copied.rfind('\n') + 1), "");
}

TEST(LastRunCardView, TheGamePagePutsItInItsRunPanel) {
  Canvas canvas({900, 500});
  auto* page = new QWidget(&canvas);
  page->setGeometry(0, 0, 900, 500);
  const GamePageCalls calls;
  GamePageCards cards(&calls, page);
  canvas.show();
  GameItem game;
  game.id = "g1";
  game.title = "Lantern Lane";
  ViewState state;
  state.engine.version = "10.2";
  const LastRun last = run(1, measured(62));
  // The key has to equal game.id. The card's history of two runs comes from these facts, while the
  // row below names the panel and its run.
  state.gamePages["g1"] = GamePageFacts::make("g1", std::nullopt, last,
                                              std::vector<LastRun>{last, run(30, measured(50))});
  ActionRowModel row;
  row.panel = ActionRowModel::Panel::lastRun;
  row.lastRun = last;
  cards.apply(game, state, row, false);
  QApplication::processEvents();
  // The cast gives null for another kind of card as well as for an empty panel, and the assertion
  // stops the test before either is used.
  auto* card = dynamic_cast<LastRunCard*>(cards.runPanel()->card());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->inputs().history.size(), 2u);
  ASSERT_TRUE(card->inputs().details);
  EXPECT_EQ(card->inputs().details->game, "Lantern Lane");
  EXPECT_EQ(card->inputs().details->engine, "10.2");
  EXPECT_EQ(card->averageText()->text(), "62 FPS on average");
  // Without a session that matches, the card has no settings row.
  ASSERT_TRUE(card->inputs().share);
  EXPECT_FALSE(card->inputs().share->settingsText());
}

TEST(LastRunCardView, ARunCardFromTheGamePageCarriesItsSessionsSettings) {
  Canvas canvas({900, 500});
  auto* page = new QWidget(&canvas);
  page->setGeometry(0, 0, 900, 500);
  std::vector<Date> asked;
  GamePageCalls calls;
  // The id is checked inside the callback, because only there can it be seen which game the page
  // asks about.
  calls.runSettings = [&](const std::string& id,
                          const LastRun& run) -> std::optional<std::vector<std::string>> {
    EXPECT_EQ(id, "g1");
    asked.push_back(run.started);
    return std::vector<std::string>{"Frame rate limit: 60", "Use DirectX 11"};
  };
  GamePageCards cards(&calls, page);
  canvas.show();
  GameItem game;
  game.id = "g1";
  game.title = "Lantern Lane";
  ViewState state;
  state.engine.version = "10.2";
  const LastRun last = run(1, measured(62));
  state.gamePages["g1"] = GamePageFacts::make("g1", std::nullopt, last, std::vector<LastRun>{last});
  ActionRowModel row;
  row.panel = ActionRowModel::Panel::lastRun;
  row.lastRun = last;
  cards.apply(game, state, row, false);
  auto* card = dynamic_cast<LastRunCard*>(cards.runPanel()->card());
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->inputs().share);
  EXPECT_EQ(card->inputs().share->settingsText(), "Frame rate limit: 60, Use DirectX 11");
  // front() on an empty vector is undefined, hence the assertion. Only the first question is
  // compared, so the page may ask more than once.
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), last.started);
}

}  // namespace
}  // namespace ombrel
