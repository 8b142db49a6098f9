#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "ui/game/facts_line.h"
#include "ui/game/game_page_cards.h"
#include "ui/game/game_page_view.h"
#include "ui/game/game_title.h"
#include "ui/game/player_settings_card.h"
#include "ui/game/players_line.h"
#include "ui/game/playing_panel.h"
#include "ui/game/support_level.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/library/home_stage.h"
#include "ui/game/views/page_canvas.h"

namespace ombrel {
namespace {

using testing::Canvas;

// No covers; logos by app id, handed over when the test says so.
class FakeLogos final : public CoverPictures {
 public:
  QImage cover(const GameItem::Art&, QSize) override { return {}; }
  void loadCover(const GameItem::Art&, QSize, const void*, std::function<void()>) override {}
  std::optional<BrandColor> tint(const GameItem::Art&) override { return std::nullopt; }
  void loadTint(const GameItem::Art&, std::function<void()>) override {}
  void loadLogo(const GameItem::Art& art, std::function<void(std::optional<Logo>)> ended) override {
    const auto* steam = std::get_if<GameItem::Art::Steam>(&art.value);
    waiting.emplace_back(steam ? steam->appID : 0, std::move(ended));
  }
  // Ends every load under way with the logos given.
  void deliver() {
    auto ended = std::move(waiting);
    waiting.clear();
    for (auto& [id, done] : ended) {
      const auto found = logos.find(id);
      done(found == logos.end() ? std::nullopt : std::optional<Logo>(found->second));
    }
  }
  std::map<std::int64_t, Logo> logos;
  std::vector<std::pair<std::int64_t, std::function<void(std::optional<Logo>)>>> waiting;
};

// A logo picture: cream letters' stand-in on clear, wide.
CoverPictures::Logo wideLogo(double aspect, double brightness) {
  QImage image(static_cast<int>(120 * aspect), 120, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(239, 232, 220));
  painter.drawRoundedRect(image.rect().adjusted(4, 20, -4, -20), 20, 20);
  painter.setPen(QColor(80, 30, 40));
  QFont font = painter.font();
  font.setPixelSize(60);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("LOGO"));
  return {image, brightness, aspect};
}

GameItem steamGame(std::string id, std::string title, std::int64_t appID,
                   GameState state = GameState::installed()) {
  GameItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.state = std::move(state);
  item.primary = PrimaryAction::play();
  item.store = Store::steam;
  item.origin = Origin::steam;
  item.steamAppID = appID;
  item.art = GameItem::Art::steam(appID);
  item.inLibrary = true;
  item.support = Support::supported;
  item.playtime = 7200;
  return item;
}

TEST(GameTitleLayout, LadderSplitAndShortWords) {
  // Lines as a fake counter gives them: a text takes as many lines as its length over the
  // characters that fit a line at that size (one per 2 points of size, 420 wide).
  const auto count = [](const QString& text, double size, double width) {
    int lines = 0;
    for (const QString& part : text.split(u'\n')) {
      const int fit = static_cast<int>(width / (size / 2 * 10) * 10);
      lines += std::max(1, static_cast<int>((part.size() + fit - 1) / fit));
    }
    return lines;
  };
  struct Case {
    const char* name;
    QString title;
    GameTitleLayout::Result result;
  };
  // At 420: 15 characters a line at 54, 17 at 48, 20 at 42, 23 at 36.
  const Case cases[] = {
      {"one line at 54", "Lantern Drift", {"Lantern Drift", 54}},
      {"two lines at 54", "Lantern Drift Forever", {"Lantern Drift Forever", 54}},
      {"steps down to 48", QString(34, u'a'), {QString(34, u'a'), 48}},
      {"and to 42", QString(40, u'a'), {QString(40, u'a'), 42}},
      {"three lines even at 36: 32", QString(80, u'a'), {QString(80, u'a'), 32}},
      {"head and tail broken after the colon",
       "Ash Hollow: The Long Dusk",
       {"Ash Hollow:\nThe Long Dusk", 54}},
      {"a candidate too long even at 36 binds its short word",
       QStringLiteral("Ash: Of the ") + QString(70, u'x'),
       {QStringLiteral("Ash: Of\u00A0the ") + QString(70, u'x'), 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GameTitleLayout::layout(c.title, 420, count), c.result);
  }

  EXPECT_EQ(GameTitleLayout::bindingShortWord("The Long Dusk", "Ash Hollow: The Long Dusk"),
            QStringLiteral("Ash Hollow: The\u00A0Long Dusk"));
  EXPECT_EQ(GameTitleLayout::bindingShortWord("Longer Dusk", "Ash: Longer Dusk"), "Ash: Longer Dusk");
  EXPECT_EQ(GameTitleLayout::bindingShortWord("Missing", "Ash: Dusk"), "Ash: Dusk");
  EXPECT_EQ(GameTitleLayout::bindingShortWord("Dusk", "Ash: Dusk"), "Ash: Dusk") << "no space after";
  // The tail is found from the end.
  EXPECT_EQ(GameTitleLayout::bindingShortWord("Of Ash", "Of Ash: Of Ash"),
            QStringLiteral("Of Ash: Of\u00A0Ash"));

  // The real counter: one line for a short title, more for a long one.
  EXPECT_EQ(GameTitleLayout::lineCount("Lantern Drift", 54, 420), 1);
  EXPECT_GE(GameTitleLayout::lineCount("The Very Long Title Of A Game That Wraps", 54, 420), 2);
}

TEST(GameTitleLayout, LogoFrameAndTheRuleOfAReadableLogo) {
  EXPECT_EQ(GameTitleLayout::logoFrame(3, 420, 132), QSizeF(396, 132));
  EXPECT_EQ(GameTitleLayout::logoFrame(5, 420, 132), QSizeF(420, 84));
  struct Case {
    double aspect;
    double brightness;
    bool reads;
  };
  for (const Case& c : {Case{3, 0.9, true}, Case{1.8, 0.9, false}, Case{1.81, 0.9, true},
                        Case{3, 0.42, false}, Case{3, 0.43, true}}) {
    EXPECT_EQ(GameTitleLayout::logoReads(wideLogo(c.aspect, c.brightness)), c.reads)
        << c.aspect << " " << c.brightness;
  }
}

struct TitleRig {
  TitleRig() {
    testing::qtApp();
    canvas.resize(460, 170);
    title = new GameTitle(&canvas, [this](std::function<void()> then) {
      waits.push_back(std::move(then));
    });
    canvas.show();
  }
  void place() {
    // The fade as it ends.
    title->fade()->seek(1);
    const QSize hint = title->sizeHint();
    title->setGeometry(20, canvas.height() - 20 - hint.height(), hint.width(), hint.height());
  }
  std::shared_ptr<FakeLogos> logos = std::make_shared<FakeLogos>();
  Shared<CoverPictures>::Override scope = CoverPictures::shared().override(logos);
  Canvas canvas;
  GameTitle* title;
  std::vector<std::function<void()>> waits;
};

TEST(GameTitle, TextWaitsForTheLogoOrTheShortWait) {
  TitleRig rig;
  rig.logos->logos[10] = wideLogo(3, 0.9);
  rig.logos->logos[30] = wideLogo(1.5, 0.9);

  // A readable logo that comes within the wait shows without the text first.
  rig.title->apply(steamGame("a", "Lantern Drift", 10));
  EXPECT_FALSE(rig.title->showsText());
  EXPECT_FALSE(rig.title->showsLogo());
  rig.logos->deliver();
  EXPECT_TRUE(rig.title->showsLogo());
  EXPECT_FALSE(rig.title->showsText());
  EXPECT_EQ(rig.title->logoSize(), QSizeF(396, 132));
  EXPECT_EQ(rig.title->sizeHint(), QSize(396, 132));
  rig.place();
  EXPECT_TRUE(testing::savePicture(rig.canvas, "game_title_logo"));

  // No logo yet: the short wait shows the title, and a late narrow logo leaves it.
  rig.title->apply(steamGame("b", "Tidewater 2", 30));
  EXPECT_FALSE(rig.title->showsText());
  ASSERT_EQ(rig.waits.size(), 2u);
  rig.waits.back()();
  EXPECT_TRUE(rig.title->showsText());
  rig.logos->deliver();
  EXPECT_FALSE(rig.title->showsLogo()) << "too narrow to read";
  EXPECT_TRUE(rig.title->showsText());
  rig.place();
  EXPECT_TRUE(testing::savePicture(rig.canvas, "game_title_text"));

  // What comes for an earlier game is not shown for this one.
  rig.title->apply(steamGame("c", "Ash Hollow: The Long Dusk", 40));
  rig.waits[0]();
  EXPECT_FALSE(rig.title->showsText());
  rig.logos->logos[40] = wideLogo(4, 0.1);
  rig.logos->deliver();
  EXPECT_FALSE(rig.title->showsLogo()) << "too dark to read";
  EXPECT_TRUE(rig.title->showsText());
  EXPECT_EQ(rig.title->setTitle().text, QStringLiteral("Ash Hollow:\nThe Long Dusk"));
  EXPECT_EQ(rig.title->accessibleName(), "Ash Hollow: The Long Dusk");
  rig.place();
  EXPECT_TRUE(testing::savePicture(rig.canvas, "game_title_split"));
}

// The page in the home stage's place, with the stage sizing it.
struct StageRig {
  StageRig() {
    testing::qtApp();
    canvas.resize(900, 560);
    stage = new HomeStage(&canvas);
    GamePageCalls calls;
    calls.refreshPlayerBoards = [this](std::function<void()> done) {
      ++refreshes;
      done();
    };
    page = new GamePageView(std::move(calls));
    stage->setHeroContent(page);
    stage->setGeometry(canvas.rect().adjusted(24, 24, -24, -24));
    // Rendered as a demo scene: the page at rest.
    Environment environment;
    environment.demoReduceMotion = true;
    Environment::provide(&canvas, environment);
    canvas.show();
  }
  void apply(const GameItem& game, const ViewState& state = {}, bool compact = false) {
    stage->apply(&game, state, compact, std::nullopt, std::nullopt);
    QApplication::processEvents();
  }
  std::shared_ptr<FakeLogos> logos = std::make_shared<FakeLogos>();
  Shared<CoverPictures>::Override scope = CoverPictures::shared().override(logos);
  Canvas canvas;
  HomeStage* stage;
  GamePageView* page;
  int refreshes = 0;
};

TEST(HeroPanel, APlayingGameKeepsItsTitleAndThePanelTakesTheRoomItNeeds) {
  StageRig rig;
  rig.logos->logos[620] = wideLogo(3.2, 0.9);
  GameItem game = steamGame("g1", "Lantern Drift", 620, GameState::playing(Date::fromUnixSeconds(1'800'000'000)));
  game.primary = PrimaryAction::showGame();
  rig.apply(game);
  rig.logos->deliver();
  QApplication::processEvents();
  ASSERT_NE(rig.page->playingPanel(), nullptr);
  GameTitle* title = rig.page->gameTitle();
  ASSERT_TRUE(title->showsLogo());
  // The whole panel lies inside the stage, the logo above the playing panel.
  const QRect panel = rig.page->geometry();
  EXPECT_TRUE(rig.stage->rect().contains(panel));
  EXPECT_GE(panel.height(), rig.page->heightForWidth(panel.width()));
  const QRect titleBox = title->geometry();
  EXPECT_GE(titleBox.top(), 0) << "the title is not pushed out of the panel";
  EXPECT_GE(titleBox.height(), 132);
  EXPECT_LE(titleBox.bottom(), rig.page->playingPanel()->geometry().top());
  EXPECT_TRUE(testing::savePicture(rig.canvas, "hero_panel_playing_logo"));

  // Without a logo, the set title stands where the logo stood.
  GameItem plain = steamGame("g2", "Ash Hollow: The Long Dusk", 700, GameState::playing(Date::fromUnixSeconds(1'800'000'000)));
  plain.primary = PrimaryAction::showGame();
  rig.apply(plain);
  rig.logos->deliver();
  QApplication::processEvents();
  ASSERT_TRUE(title->showsText());
  EXPECT_GE(title->geometry().top(), 0);
  EXPECT_LE(title->geometry().bottom(), rig.page->playingPanel()->geometry().top());
  EXPECT_TRUE(testing::savePicture(rig.canvas, "hero_panel_playing_title"));
}

TEST(HeroPanel, PlayersLineAndFrameRatesOfASteamGame) {
  StageRig rig;
  auto board = std::make_shared<FixedPlayerReportBoard>(std::vector<FixedPlayerReportBoard::Row>{
      {620, {12, 3, 1, 0, {{"M2", 9, 2, 1}, {"M1", 3, 1, 0}}}}});
  auto boardScope = PlayerReportBoard::sharedHolder().override(board);
  ViewState state;
  state.playerFrameRates["g1"] = PlayerFrameRateLine{"M2", 14, 58, 31};
  rig.apply(steamGame("g1", "Lantern Drift", 620), state);
  rig.logos->deliver();
  QApplication::processEvents();

  PlayersBar* bar = rig.page->playersLine()->bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->words().lead, "Players:");
  EXPECT_EQ(bar->accessibleName().toStdString(), "Players: Great 12, Playable 3, Had problems 1");
  EXPECT_EQ(bar->shape()->parts().size(), 3u);
  EXPECT_FALSE(rig.page->playersLine()->toolTip().isEmpty());
  ASSERT_NE(rig.page->frameRatesText(), nullptr);
  EXPECT_EQ(rig.page->frameRatesText()->text(),
            "On M2, 14 players shared a typical 58 frames a second (1% low 31).");
  // The tag row sits above the rates, the rates above the title.
  EXPECT_LT(rig.page->supportTag()->geometry().bottom(), rig.page->frameRatesText()->geometry().top());
  EXPECT_LT(rig.page->frameRatesText()->geometry().bottom(), rig.page->gameTitle()->geometry().top());
  EXPECT_EQ(rig.refreshes, 1);
  EXPECT_TRUE(testing::savePicture(rig.canvas, "hero_panel_players"));

  // The same game again asks nothing more; a game the board doesn't know shows no line, nor
  // does a game that is not on Steam.
  rig.apply(steamGame("g1", "Lantern Drift", 620), state);
  EXPECT_EQ(rig.refreshes, 1);
  rig.apply(steamGame("g2", "Tidewater 2", 999));
  EXPECT_EQ(rig.page->playersLine()->bar(), nullptr);
  EXPECT_EQ(rig.page->frameRatesText(), nullptr);
  GameItem added = steamGame("g3", "Lantern Drift", 620);
  added.steamAppID.reset();
  added.store.reset();
  added.art = GameItem::Art::label();
  rig.apply(added);
  EXPECT_EQ(rig.page->playersLine()->bar(), nullptr);
  EXPECT_EQ(rig.refreshes, 3);
}

// A stage too low for the whole page: the rows above the action row step aside in their
// order, never squeezed into each other, and come back when the stage grows. The players'
// settings card takes its compact form before the tag row and the title go. The choice is
// taken on the whole page, so a page that stepped aside stays so at the same height.
TEST(HeroPanel, RowsAboveTheActionRowStepAsideWhenTheStageIsLow) {
  struct Case {
    const char* name;
    bool settings;
  };
  for (const Case& test : {Case{"rows only", false}, Case{"with the players' settings", true}}) {
    SCOPED_TRACE(test.name);
    StageRig rig;
    GameItem game = steamGame("g1", "Lantern Drift", 620);
    game.note = "Runs at full speed with the DirectX 11 renderer; the first match loads slowly "
                "while its shaders are prepared.";
    game.caveat = "Controller prompts show the keyboard keys until the game is restarted.";
    ViewState state;
    state.playerFrameRates["g1"] = PlayerFrameRateLine{"M2", 14, 58, 31};
    if (test.settings) {
      state.playerSettings["g1"] = PlayerSettingsOffer{
          "g1",
          {{GameSettingKey::frameRateLimit, GameSettingValue::integer(60), "Frame rate limit: 60", 14},
           {GameSettingKey::upscaling, GameSettingValue::text("quality"), "Upscaling: Quality", 9},
           {GameSettingKey::rawMouse, GameSettingValue::boolean(true), "Raw mouse input: On", 22}},
          false};
    }
    rig.apply(game, state);
    rig.logos->deliver();
    QApplication::processEvents();
    GamePageView* page = rig.page;
    const auto card = [&] { return page->cards()->playerSettingsCard(); };
    ASSERT_EQ(card() != nullptr, test.settings);
    const auto shown = [&](GamePageView::Yield row) -> bool {
      switch (row) {
        case GamePageView::Yield::frameRates:
          return page->frameRatesText() != nullptr;
        case GamePageView::Yield::summary:
          return page->summaryText() != nullptr;
        case GamePageView::Yield::caveat:
          return page->caveatText() != nullptr;
        case GamePageView::Yield::settingsCard:
          // Shown whole: the rows of the regular form.
          return card() && card()->summaryText() == nullptr && !card()->rows().empty();
        case GamePageView::Yield::tagRow:
          return page->supportTag()->isVisibleTo(page);
        case GamePageView::Yield::title:
          return page->gameTitle()->isVisibleTo(page);
      }
      return false;
    };
    // Without the card its step gives nothing, so the page never rests on it.
    const auto gives = [&](GamePageView::Yield row) {
      return test.settings || row != GamePageView::Yield::settingsCard;
    };
    const int width = page->width();
    const int whole = page->heightForWidth(width);
    ASSERT_EQ(page->yieldedRows(), 0);
    for (const GamePageView::Yield row : GamePageView::yieldOrder) {
      if (gives(row)) {
        EXPECT_TRUE(shown(row));
      }
    }
    const int actions = page->mainButton()->height();

    const int cardStep = static_cast<int>(
        std::find(std::begin(GamePageView::yieldOrder), std::end(GamePageView::yieldOrder),
                  GamePageView::Yield::settingsCard) -
        std::begin(GamePageView::yieldOrder));
    int was = 0;
    std::set<int> rested;
    bool pictured = false;
    for (int height = whole + 10; height >= actions; height -= 7) {
      SCOPED_TRACE(height);
      for (int round = 0; round < 2; ++round) {
        rig.stage->resize(rig.stage->width(), height);
        rig.apply(game, state);
      }
      const int yielded = page->yieldedRows();
      EXPECT_GE(yielded, was) << "a lower stage never brings a row back";
      was = yielded;
      rested.insert(yielded);
      for (int index = 0; index < static_cast<int>(std::size(GamePageView::yieldOrder)); ++index) {
        const GamePageView::Yield row = GamePageView::yieldOrder[index];
        if (gives(row)) {
          EXPECT_EQ(shown(row), index >= yielded) << index;
        }
      }
      EXPECT_EQ(card() != nullptr, test.settings) << "the card changes its form, never leaves";
      EXPECT_GE(page->height(), page->heightForWidth(page->width()));
      ASSERT_NE(page->mainButton(), nullptr);
      EXPECT_TRUE(page->mainButton()->isVisibleTo(page));
      // Only a page with nothing left to give passes under the stage's top edge.
      if (yielded < static_cast<int>(std::size(GamePageView::yieldOrder))) {
        EXPECT_TRUE(rig.stage->rect().contains(page->geometry()));
      }
      EXPECT_EQ(page->geometry().bottom(), rig.stage->rect().bottom());
      if (test.settings && yielded == cardStep + 1 && !std::exchange(pictured, true)) {
        EXPECT_TRUE(testing::savePicture(rig.canvas, "hero_panel_low_settings"));
      }
    }
    EXPECT_EQ(was, static_cast<int>(std::size(GamePageView::yieldOrder)));
    // A height where the compact card alone keeps the tag row and the title on the page.
    EXPECT_EQ(rested.contains(cardStep + 1), test.settings);

    rig.stage->resize(rig.stage->width(), whole);
    rig.apply(game, state);
    EXPECT_EQ(page->yieldedRows(), 0);
    for (const GamePageView::Yield row : GamePageView::yieldOrder) {
      if (gives(row)) {
        EXPECT_TRUE(shown(row));
      }
    }
    EXPECT_EQ(page->height(), whole);
  }
}

TEST(HeroPanel, AnnouncesPhaseChangesOfTheShownGameOnly) {
  StageRig rig;
  const Date start = Date::fromUnixSeconds(1'800'000'000);
  rig.apply(steamGame("g1", "Lantern Drift", 620));
  rig.apply(steamGame("g1", "Lantern Drift", 620, GameState::starting(LaunchProgress{})));
  rig.apply(steamGame("g1", "Lantern Drift", 620, GameState::playing(start)));
  rig.apply(steamGame("g1", "Lantern Drift", 620));
  // Another game selected while it plays: nothing said.
  rig.apply(steamGame("g2", "Tidewater 2", 700, GameState::playing(start)));
  rig.apply(steamGame("g2", "Tidewater 2", 700, GameState::playing(start)));
  const auto& said = rig.page->announcements();
  ASSERT_GE(said.size(), 2u);
  EXPECT_EQ(said.front(), "Lantern Drift is starting.");
  EXPECT_EQ(said.back(), "Lantern Drift closed.");
  for (const std::string& text : said) EXPECT_EQ(text.find("Tidewater"), std::string::npos);
}

// Every text on the stage that says how long the game was played, where the player sees it:
// the page and the run panel over the stage's corner.
std::vector<std::string> playedTexts(QWidget* stage) {
  std::vector<std::string> texts;
  const auto take = [&](QWidget* widget, const std::string& text) {
    if (widget->isVisibleTo(stage) && text.find("Played") != std::string::npos)
      texts.push_back(text);
  };
  for (auto* block : testing::childViews<TextBlock>(*stage)) take(block, block->text());
  for (auto* tag : testing::childViews<StatusTag>(*stage)) take(tag, tag->text());
  for (auto* line : testing::childViews<FactsLine>(*stage)) take(line, line->text());
  return texts;
}

// After the first play the time played shows in one place with one meaning, the session's:
// the tag over the Play button while the session has just ended, then the last run's card,
// never a total beside it that reads as the same session; on a narrow page and a wide one,
// with the session's facts arriving after the page was shown.
TEST(HeroPanel, TheTimePlayedShowsInOnePlace) {
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "narrow" : "wide");
    StageRig rig;
    if (compact) {
      rig.canvas.resize(640, 560);
      rig.stage->setGeometry(rig.canvas.rect().adjusted(24, 24, -24, -24));
    }
    GameItem game = steamGame("g1", "Lantern Drift", 620);
    game.playtime = 0;
    rig.apply(game, {}, compact);
    EXPECT_TRUE(playedTexts(rig.stage).empty()) << "never played";

    // The session ends: the game's total and its last run come with the same snapshot.
    const Date ended = Environment::of(rig.page).now();
    game.playtime = 240;
    ViewState state;
    state.sessionEnd =
        SessionEnd{.gameID = "g1", .played = 240, .ended = ended, .offersReport = false};
    state.gamePages["g1"] = GamePageFacts::make(
        "g1", std::nullopt, LastRun{ended.adding(-240), ended, std::nullopt, std::nullopt});
    rig.apply(game, state, compact);
    ASSERT_NE(rig.page->sessionTag(), nullptr);
    EXPECT_EQ(rig.page->sessionTag()->text(), "Played 4 min");
    EXPECT_EQ(rig.page->factsLine()->text().find("Played"), std::string::npos);

    // The session line goes: the last run's card says it, and nothing else does.
    state.sessionEnd.reset();
    rig.apply(game, state, compact);
    EXPECT_EQ(rig.page->sessionTag(), nullptr);
    EXPECT_EQ(playedTexts(rig.stage), (std::vector<std::string>{"Played today for 4 min."}));
    EXPECT_TRUE(testing::savePicture(rig.canvas, compact ? "hero_panel_played_narrow"
                                                         : "hero_panel_played_wide"));
  }
}

// Without a last run the facts line gives the total, and never parts "Played" from its time.
TEST(HeroPanel, TheTotalPlayedIsNeverWrapped) {
  StageRig rig;
  GameItem game = steamGame("g1", "Lantern Drift", 620);
  game.playtime = 240;
  rig.apply(game);
  FactsLine* facts = rig.page->factsLine();
  EXPECT_EQ(facts->text(), "Steam starts the game.\u2003\u2003Played 4 min.");
  EXPECT_EQ(playedTexts(rig.stage).size(), 1u);
  const std::string nbsp = "\u00A0";
  for (int width = 60; width <= 400; width += 2) {
    const std::vector<std::string> lines = facts->lines(width);
    const bool whole = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find("Played" + nbsp + "4" + nbsp + "min.") != std::string::npos;
    });
    EXPECT_TRUE(whole) << "at " << width << ": " << lines.front();
  }
}

TEST(RunSparkline, TintOrCreamAndItsSpokenAverages) {
  testing::qtApp();
  Canvas canvas;
  canvas.resize(220, 48);
  Environment environment;
  environment.artTint = BrandColor::fromHex(0x3B84E2);
  Environment::provide(&canvas, environment);
  auto* line = new RunSparkline(&canvas);
  line->setGeometry(12, 12, 196, 24);
  line->setAverages({40.0, 52.0, std::nullopt, 61.0, 58.4});
  canvas.show();
  EXPECT_EQ(line->lineColor(), QColor(0x3B, 0x84, 0xE2)) << "the art tint";
  EXPECT_EQ(line->accessibleName(), "Average FPS per run, oldest first.");
  EXPECT_EQ(line->accessibleDescription(), "40, 52, not measured, 61, 58");
  EXPECT_TRUE(testing::savePicture(canvas, "run_sparkline"));
  environment.demoHighContrast = true;
  Environment::provide(&canvas, environment);
  EXPECT_EQ(line->lineColor(), qColor(Brand::creamColor)) << "cream in high contrast";
}

}  // namespace
}  // namespace ombrel
