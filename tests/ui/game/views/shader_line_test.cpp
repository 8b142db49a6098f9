/*
 * Checks the line that tells how a game's shaders stand, alone and inside the game page. A status
 * goes in; while shaders are getting ready the line asks a reader for the learned count, and the
 * answer gives it a meter and a count of learned less pending. The tests swap that reader for one
 * that answers at once or one that holds each ask, which lets them choose the order of status
 * changes, answers and deletion. The rest checks that texts roll over, that contrast retints the
 * meter and that the page shows or removes the line.
 */
#include "ui/game/shader_line.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/game/facts_line.h"
#include "ui/game/game_page_cards.h"
#include "ui/game/game_page_view.h"
#include "ui/game/views/page_canvas.h"
#include "ui/kit/environment.h"
#include "ui/kit/meter_bar.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using testing::Canvas;
using testing::placed;

// A reader that keeps each ask, to be answered when the test says.
struct HeldReads {
  struct Ask {
    std::string gameID;
    // Kept so a test can see whether the line has called off this read.
    std::stop_token stop;
    std::function<void(std::optional<std::int64_t>)> done;
  };
  std::vector<Ask> asks;

  ShaderLine::LearnedReader reader() {
    // The reader points back to this object, so it must stay in place and outlive the line that
    // uses it. Nothing is answered here; a test calls done itself, even after the read was told to
    // stop.
    return [this](const std::string& id, std::stop_token stop, auto done) {
      asks.push_back({id, std::move(stop), std::move(done)});
    };
  }
};

// Answers every ask at once with the same count.
ShaderLine::LearnedReader answering(std::optional<std::int64_t> learned, int* asked = nullptr) {
  // The answer comes before the reader returns, so a test can look at the meter as soon as the
  // line is made. The counter behind asked must live as long as the reader is used.
  return [learned, asked](const std::string&, std::stop_token, auto done) {
    if (asked) ++*asked;
    done(learned);
  };
}

TEST(ShaderLineView, OnlyGettingReadyReadsTheCacheAndShowsAMeter) {
  struct Case {
    const char* what;
    ShaderStatus status;
    std::optional<std::int64_t> learned;
    int reads;
    std::optional<double> fraction;
    std::string count;
  };
  // The count is learned less pending: 2,000 - 150 = 1,850, and 1,850 / 2,000 = 0.925 fills the
  // meter. With 100 learned and 150 pending the result would be negative, so no meter shows; none
  // pending or no answer gives none either. The first three cases have an answer waiting too, but
  // their status never asks for it.
  for (const Case& c : std::vector<Case>{
           {"ready", ShaderStatus::ready(20029), 20029, 0, std::nullopt, ""},
           {"nothing saved", ShaderStatus::nothingSaved(), 5, 0, std::nullopt, ""},
           {"updated", ShaderStatus::updated(), 5, 0, std::nullopt, ""},
           {"getting ready", ShaderStatus::gettingReady(150), 2000, 1, 0.925,
            "1,850 of 2,000 ready"},
           // The cache was cleared since the page's facts were read.
           {"fewer learned than pending", ShaderStatus::gettingReady(150), 100, 1, std::nullopt, ""},
           {"none pending", ShaderStatus::gettingReady(0), 2000, 1, std::nullopt, ""},
           {"no readable summary", ShaderStatus::gettingReady(150), std::nullopt, 1, std::nullopt,
            ""},
       }) {
    SCOPED_TRACE(c.what);
    Canvas canvas({520, 90});
    int reads = 0;
    auto* line = placed(canvas, new ShaderLine(c.status, "g1", answering(c.learned, &reads)), 480);
    EXPECT_EQ(reads, c.reads);
    EXPECT_FALSE(line->sentence()->text().empty());
    EXPECT_EQ(line->progress().has_value(), c.fraction.has_value());
    // Asserted, not just expected, because the lines below use the meter without a null check.
    ASSERT_EQ(line->meter() != nullptr, c.fraction.has_value());
    if (!c.fraction) continue;
    EXPECT_DOUBLE_EQ(line->meter()->fraction(), *c.fraction);
    EXPECT_EQ(line->meter()->width(), 120);
    EXPECT_EQ(line->meter()->barHeight(), 3);
    EXPECT_EQ(line->count()->text(), c.count);
    // Read aloud as one element: its name and the count.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(line->progressRow());
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name).toStdString(), "Shaders ready");
    EXPECT_EQ(spoken->text(QAccessible::Value).toStdString(), c.count);
    // No children, so a screen reader doesn't go on to read the meter and the count a second time.
    EXPECT_EQ(spoken->childCount(), 0);
    testing::savePicture(canvas, "shader_line_getting_ready");
  }
}

TEST(ShaderLineView, AStatusChangeReadsAgainAndALateAnswerIsDropped) {
  Canvas canvas({520, 90});
  HeldReads reads;
  auto* line = placed(canvas, new ShaderLine(ShaderStatus::gettingReady(150), "g1", reads.reader()),
                      480);
  ASSERT_EQ(reads.asks.size(), 1u);
  EXPECT_EQ(reads.asks[0].gameID, "g1");
  EXPECT_EQ(line->meter(), nullptr);

  line->setStatus(ShaderStatus::gettingReady(40));
  ASSERT_EQ(reads.asks.size(), 2u);
  // Being told to stop doesn't keep a read from answering, so the line can't count on it and has
  // to tell an old answer from a current one.
  EXPECT_TRUE(reads.asks[0].stop.stop_requested());
  // The first read answers after the change: it was for the old status and is dropped.
  reads.asks[0].done(100);
  EXPECT_EQ(line->meter(), nullptr);
  // The answer to the current ask is taken: 200 - 40 = 160.
  reads.asks[1].done(200);
  ASSERT_NE(line->meter(), nullptr);
  EXPECT_EQ(line->count()->text(), "160 of 200 ready");
  EXPECT_EQ(line->sentence()->text(), "Getting 40 shaders ready in the background as you play.");

  // Ready: the meter goes, no read; the learned count is kept but not shown.
  line->setStatus(ShaderStatus::ready(200));
  EXPECT_EQ(reads.asks.size(), 2u);
  EXPECT_EQ(line->meter(), nullptr);
  EXPECT_EQ(line->progress(), std::nullopt);

  // The same status again asks nothing.
  line->setStatus(ShaderStatus::ready(200));
  EXPECT_EQ(reads.asks.size(), 2u);

  // A line that goes before its answer comes is never touched by it.
  line->setStatus(ShaderStatus::gettingReady(10));
  ASSERT_EQ(reads.asks.size(), 3u);
  // Deleted with its third read still open. That read must be told to stop, and its late answer
  // below must find that the line is gone and leave it alone.
  delete line;
  EXPECT_TRUE(reads.asks[2].stop.stop_requested());
  reads.asks[2].done(200);
}

TEST(ShaderLineView, AChangeOnScreenRollsTheSentenceAndTheCount) {
  Canvas canvas({520, 90});
  HeldReads reads;
  auto* line = placed(canvas, new ShaderLine(ShaderStatus::gettingReady(150), "g1", reads.reader()),
                      480);
  // The first answer brings the count in for the first time. There is no earlier text to roll
  // from, so it appears without motion.
  reads.asks[0].done(2000);
  ASSERT_NE(line->count(), nullptr);
  EXPECT_FALSE(line->sentence()->rolling()) << "the first text is simply there";
  EXPECT_FALSE(line->count()->rolling());

  line->setStatus(ShaderStatus::gettingReady(100));
  // The sentence depends on the status alone and rolls at once. The count needs the learned number
  // too, so it rolls only when the second read answers, to 2,000 - 100 = 1,900.
  EXPECT_TRUE(line->sentence()->rolling());
  EXPECT_EQ(line->sentence()->leaving(),
            "Getting 150 shaders ready in the background as you play.");
  EXPECT_EQ(line->sentence()->text(), "Getting 100 shaders ready in the background as you play.");
  reads.asks[1].done(2000);
  EXPECT_TRUE(line->count()->rolling());
  EXPECT_EQ(line->count()->leaving(), "1,850 of 2,000 ready");
  EXPECT_EQ(line->count()->text(), "1,900 of 2,000 ready");
  // Each text has its own progress, so both are sought to the end.
  line->sentence()->progress().seek(Motion::smooth.duration);
  line->count()->progress().seek(Motion::smooth.duration);
  EXPECT_FALSE(line->sentence()->rolling());
  EXPECT_FALSE(line->count()->rolling());
}

TEST(ShaderLineView, HighContrastTintsTheMeterWithTheTertiaryText) {
  for (bool contrast : {false, true}) {
    SCOPED_TRACE(contrast);
    Canvas canvas({520, 90});
    Environment look;
    look.demoHighContrast = contrast;
    // Provided before the line is made, so this covers the tint a meter starts with; a change
    // while it shows is checked in the next test.
    Environment::provide(&canvas, look);
    auto* line =
        placed(canvas, new ShaderLine(ShaderStatus::gettingReady(3), "g1", answering(10)), 480);
    ASSERT_NE(line->meter(), nullptr);
    EXPECT_EQ(line->meter()->tint(), TextLevel::tertiaryColor(contrast));
    EXPECT_EQ(line->count()->text(), "7 of 10 ready");
  }
}

// A change of contrast while the meter shows retints it in place, whether a demo scene sets
// it or the desktop does: the row the change is being told to stays, with the same meter.
TEST(ShaderLineView, AContrastChangeRetintsTheMeterInPlace) {
  for (const bool desktop : {false, true}) {
    SCOPED_TRACE(desktop ? "the desktop's look" : "a demo scene's look");
    // The desktop's look is shared by the whole process. The destructor puts it back on every way
    // out, also when an assertion returns early, so later tests don't inherit high contrast.
    // Declared before the canvas, it runs after the widgets are gone.
    struct Reset {
      ~Reset() { Environment::setDesktop({}); }
    } reset;
    Canvas canvas({520, 90});
    Environment look;
    // In the desktop case the demo value stays unset, leaving the desktop's look as the one source
    // of contrast.
    if (!desktop) look.demoHighContrast = false;
    Environment::provide(&canvas, look);
    if (desktop) Environment::followDesktop(&canvas);
    const auto setContrast = [&](bool contrast) {
      if (desktop) return Environment::setDesktop({.highContrast = contrast});
      look.demoHighContrast = contrast;
      Environment::provide(&canvas, look);
    };
    auto* line =
        placed(canvas, new ShaderLine(ShaderStatus::gettingReady(3), "g1", answering(10)), 480);
    ASSERT_NE(line->meter(), nullptr);
    // These turn null if the row or the meter is deleted. A plain pointer could match by chance if
    // a new widget were given the same address.
    const QPointer<QWidget> row = line->progressRow();
    const QPointer<MeterBar> meter = line->meter();
    // The look starts without high contrast, so each of the three steps is a real change, and the
    // tint has to follow both ways.
    for (const bool contrast : {true, false, true}) {
      SCOPED_TRACE(contrast);
      setContrast(contrast);
      EXPECT_EQ(line->progressRow(), row.data());
      EXPECT_EQ(line->meter(), meter.data());
      ASSERT_FALSE(meter.isNull());
      EXPECT_EQ(meter->tint(), TextLevel::tertiaryColor(contrast));
      EXPECT_EQ(line->count()->text(), "7 of 10 ready");
    }
  }
}

// The page puts the line last in its status block, under the facts, for an installed game
// whose facts carry a shader status, and takes it away while the game plays.
TEST(ShaderLineView, TheGamePageShowsItUnderTheFacts) {
  testing::qtApp();
  std::vector<std::string> asked;
  GamePageCalls calls;
  // Writes to asked on each read. The list is declared before the canvas, so it is still there
  // while the canvas takes the page down.
  calls.learnedShaders = [&](const std::string& id, std::stop_token, auto done) {
    asked.push_back(id);
    done(2000);
  };
  Canvas canvas({560, 460});
  auto* page = new GamePageView(std::move(calls), &canvas);
  page->setGeometry(20, 20, 520, 420);
  canvas.show();

  GameItem game;
  game.id = "g1";
  game.title = "Lantern Lane";
  // Installed, with facts under the same id: the line needs both. The end of the test takes each
  // away in turn.
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  game.origin = Origin::added;
  game.inLibrary = true;
  game.playtime = 7200;
  ViewState state;
  state.games = {game};
  state.gamePages["g1"] = GamePageFacts::make("g1", ShaderStatus::gettingReady(150), std::nullopt);
  page->apply(game, state, false);
  QApplication::processEvents();
  ShaderLine* line = page->cards()->shaderLine();
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(asked, (std::vector<std::string>{"g1"}));
  EXPECT_EQ(line->sentence()->text(), "Getting 150 shaders ready in the background as you play.");
  ASSERT_NE(line->count(), nullptr);
  EXPECT_EQ(line->count()->text(), "1,850 of 2,000 ready");
  // Both positions are mapped to the page first, since y() alone is relative to each widget's own
  // parent.
  EXPECT_GT(line->mapTo(page, QPoint()).y(), page->factsLine()->mapTo(page, QPoint()).y());
  testing::savePicture(canvas, "shader_line_on_the_page");

  // A new status keeps the line and reads again.
  state.gamePages["g1"] = GamePageFacts::make("g1", ShaderStatus::ready(2000), std::nullopt);
  page->apply(game, state, false);
  // The same pointer means the line was updated and not rebuilt, which it has to be for its text
  // to roll from the old one.
  EXPECT_EQ(page->cards()->shaderLine(), line);
  EXPECT_EQ(line->sentence()->text(), "2,000 shaders ready on this computer.");
  EXPECT_EQ(line->meter(), nullptr);

  // Another game's facts, or a game that plays, show no line.
  state.gamePages.clear();
  // Only "g2" has facts now while the page still shows "g1", so the lookup finds nothing and the
  // line goes.
  state.gamePages["g2"] = GamePageFacts::make("g2", ShaderStatus::ready(5), std::nullopt);
  page->apply(game, state, false);
  EXPECT_EQ(page->cards()->shaderLine(), nullptr);
  // The facts for "g1" are back, so playing is the only thing left that can keep the line away.
  state.gamePages["g1"] = GamePageFacts::make("g1", ShaderStatus::ready(5), std::nullopt);
  game.state = GameState::playing(Date{});
  game.primary = PrimaryAction::showGame();
  state.games = {game};
  page->apply(game, state, false);
  EXPECT_EQ(page->cards()->shaderLine(), nullptr);
}

}  // namespace
}  // namespace ombrel
