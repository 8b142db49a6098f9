// Couch mode's widget offscreen: keys, clicks, the covers on screen and pictures of it.
#include "ui/couch/couch_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "model/ports/ui_preferences.h"
#include "support/qt/qt_testing.h"
#include "base/brand.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_clock.h"
#include "ui/kit/tokens.h"
#include "ui/library/cover_tile.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {
namespace {

class StillModel final : public CouchModel {
 public:
  ViewState* state = nullptr;
  std::vector<std::string> performed;
  bool demo() const override { return false; }
  void select(const std::string& id) override { state->selectedID = id; }
  void perform(const PrimaryAction&, const std::string& id) override { performed.push_back(id); }
  void resolveIssue(const std::string&) override {}
  void answerRun(const std::string&, RunVerdict) override {}
  void dismissRun(const std::string&) override {}
  void stopWork(const std::string&) override {}
  void quit() override {}
  bool anythingRunning() const override { return false; }
  bool canReport(const std::string&) const override { return false; }
  std::optional<std::string> quitReason(const ViewState&) const override { return std::nullopt; }
  bool canStop(const GameItem&, const ViewState&) const override { return false; }
  void setGameSetting(GameSettingKey key, const GameSettingValue&, const std::string& id) override {
    stored.push_back(std::string(rawValue(key)) + " " + id);
  }
  std::vector<std::string> stored;
};

// Three rows for every game: a toggle, a choice and a read-only toggle.
class ThreeRows final : public CouchSettingsSource {
 public:
  std::vector<CouchSettings::Row> rows(const std::string&) const override {
    auto row = [](GameSettingKey key, std::string value, bool readOnly) {
      CouchSettings::Row made;
      made.key = key;
      made.title = std::string(rawValue(key));
      made.explanation = "What " + made.title + " does, in a sentence long enough to wrap.";
      made.value = std::move(value);
      made.kind = CouchSettings::kindOf(key);
      made.readOnly = readOnly;
      return made;
    };
    return {row(GameSettingKey::gameMode, "On", false),
            row(GameSettingKey::frameRateLimit, "60 fps", false),
            row(GameSettingKey::lowLatency, "Off", true)};
  }
  bool running(const std::string&) const override { return true; }
  std::optional<CouchSettings::Change> change(const std::string&, const CouchSettings::Row& row,
                                              int) const override {
    return CouchSettings::Change{row.key, GameSettingValue::integer(30)};
  }
};

class NoPreview final : public PreviewTimer {
 public:
  void start(std::chrono::milliseconds, std::function<void()>) override {}
  void cancel() override {}
};

class CouchViewTest : public ::testing::Test {
 protected:
  CouchViewTest() {
    testing::qtApp();
    std::vector<GameItem> rows;
    for (int i = 0; i < 30; ++i) {
      GameItem item;
      item.id = "g" + std::to_string(i);
      item.title = "Lantern Chronicle " + std::to_string(i);
      item.inLibrary = true;
      item.state = GameState::installed();
      item.primary = PrimaryAction::play();
      item.playtime = 1000 - i;  // keeps the shelf order by index
      item.lastPlayed = Date::fromUnixSeconds(1'700'000'000 - i * 100);
      rows.push_back(item);
    }
    state.games = rows;
    state.selectedID = "g0";
    model->state = &state;
    ui.enterCouchMode();
  }

  CouchView* make() {
    CouchView::Inputs inputs;
    inputs.ui = &ui;
    inputs.model = model;
    inputs.state = [this]() -> const ViewState& { return state; };
    inputs.pad = GamepadInfo{"Pad", {{std::nullopt, "A"}, {std::nullopt, "B"}, {std::nullopt, "Y"},
                                     {std::nullopt, "Menu"}}};
    inputs.pads = std::vector<ControllerInfo>{
        {1, "Arcade Pad", ControllerKind::xbox, 1,
         ControllerBattery::make(0.1, ControllerBattery::Charge::discharging), true}};
    inputs.displays = displays;
    inputs.openDisplays = [this] { ++displaysOpened; };
    inputs.openHelp = [this] { ++helpOpened; };
    inputs.fullScreen = false;
    inputs.monitor = std::make_shared<GamepadMonitor>(nullptr, nullptr);
    inputs.settings = settings;
    auto* view = new CouchView(std::move(inputs));
    view->resize(1512, 982);
    view->show();
    QApplication::processEvents();
    return view;
  }

  ViewState state;
  std::vector<TVDisplay> displays;
  int displaysOpened = 0;
  int helpOpened = 0;
  std::shared_ptr<const CouchSettingsSource> settings;
  std::shared_ptr<StillModel> model = std::make_shared<StillModel>();
  LibraryUIState ui{LibraryUIState::Inputs{.route = LibraryUIState::Route::home,
                                           .preferences = std::make_shared<UIPreferencesStandIn>(),
                                           .paletteOpen = false,
                                           .allGames = nullptr,
                                           .userPreferences = nullptr,
                                           .demo = nullptr,
                                           .previewTimer = std::make_unique<NoPreview>()}};
};

TEST_F(CouchViewTest, ArrowsMoveHeldKeysRepeatOnlyMovesAndOtherKeysPassOn) {
  std::unique_ptr<CouchView> view(make());
  QTest::keyClick(view.get(), Qt::Key_Right);
  EXPECT_EQ(state.selectedID, "g1");
  QTest::keyClick(view.get(), Qt::Key_Down);
  EXPECT_EQ(state.selectedID, "g6");
  // An arrow's repeat moves again; Return's repeat does not act again.
  QTest::keyPress(view.get(), Qt::Key_Right, Qt::NoModifier, -1);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(view.get(), &repeat);
  EXPECT_EQ(state.selectedID, "g8");
  QTest::keyClick(view.get(), Qt::Key_Return);
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(view.get(), &held);
  EXPECT_EQ(model->performed, std::vector<std::string>{"g8"});
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, "k");
  QApplication::sendEvent(view.get(), &letter);
  EXPECT_FALSE(letter.isAccepted());
  // Escape opens the menu, as Back does.
  QTest::keyClick(view.get(), Qt::Key_Escape);
  ASSERT_TRUE(ui.couchPanel());
  EXPECT_EQ(*ui.couchPanel(), (CouchPanel{CouchPanel::Menu{0}}));
  EXPECT_EQ(view->rowRects().size(), 0u);  // drawn on the next paint
  view->repaint();
  EXPECT_EQ(view->rowRects().size(), 4u);
  EXPECT_TRUE(testing::savePicture(*view, "couch-view-menu"));
}

TEST_F(CouchViewTest, TheFocusedCoverIsScrolledIntoViewAndClicksChoose) {
  std::unique_ptr<CouchView> view(make());
  EXPECT_TRUE(testing::savePicture(*view, "couch-view-grid"));
  for (int i = 0; i < 4; ++i) QTest::keyClick(view.get(), Qt::Key_Down);
  EXPECT_EQ(state.selectedID, "g20");
  // The grid scrolls on the motion clock.
  MotionClock::installed().advance(std::chrono::milliseconds(400));
  view->repaint();
  QRectF cover = view->coverRect("g20");
  ASSERT_FALSE(cover.isEmpty());
  CouchGeometry g = view->geometryNow();
  EXPECT_GE(cover.top(), CouchGeometry::topBand + g.details - 1);
  EXPECT_LE(cover.bottom(), g.height - CouchGeometry::bottomBand);
  // A click on another cover selects it; on the focused one it plays.
  QRectF other = view->coverRect("g21");
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, other.center().toPoint());
  EXPECT_EQ(state.selectedID, "g21");
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, other.center().toPoint());
  EXPECT_EQ(model->performed, std::vector<std::string>{"g21"});
  QTest::mouseClick(view->exitButton(), Qt::LeftButton);
  EXPECT_FALSE(ui.couchMode());
}

TEST_F(CouchViewTest, TheKeyCatcherKeepsTheFocusAndAnEmptyLibraryShowsItsWayOut) {
  std::unique_ptr<CouchView> view(make());
  view->setFocus();
  QTest::keyClick(view.get(), Qt::Key_Tab);
  EXPECT_TRUE(view->hasFocus() || !QApplication::focusWidget());
  std::vector<GameItem> rows = state.games.rows();
  for (GameItem& row : rows) row.inLibrary = false;
  state.games = rows;
  view->update();
  EXPECT_TRUE(testing::savePicture(*view, "couch-view-empty"));
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_FALSE(ui.couchMode());
}

TEST_F(CouchViewTest, TheSettingsPanelsRowsAreClickedAsThePadPressesThem) {
  settings = std::make_shared<ThreeRows>();
  std::unique_ptr<CouchView> view(make());
  ui.setCouchPanel(CouchPanel::settings("g0", 0));
  view->repaint();
  ASSERT_EQ(view->rowRects().size(), 3u);
  // The focused row holds its explanation.
  EXPECT_GT(view->rowRects()[0].height(), view->rowRects()[1].height());
  EXPECT_TRUE(testing::savePicture(*view, "couch-view-settings"));
  // The first click focuses a row, the second presses it; the read-only row takes none.
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                    view->rowRects()[1].center().toPoint());
  EXPECT_EQ(*ui.couchPanel(), CouchPanel::settings("g0", 1));
  EXPECT_TRUE(model->stored.empty());
  view->repaint();
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                    view->rowRects()[1].center().toPoint());
  EXPECT_EQ(model->stored, std::vector<std::string>{"frameRateLimit g0"});
  view->repaint();
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                    view->rowRects()[2].center().toPoint());
  EXPECT_EQ(*ui.couchPanel(), CouchPanel::settings("g0", 1));
  // Right adjusts the focused choice row; Escape closes the panel.
  QTest::keyClick(view.get(), Qt::Key_Right);
  EXPECT_EQ(model->stored.size(), 2u);
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_FALSE(ui.couchPanel());
}

TEST_F(CouchViewTest, ThePlayOnTVCardOpensTheDisplaySettingsWithTwoDisplaysAndTheHelpAlways) {
  const TVDisplay builtIn{1, "Built-in", true, true, std::nullopt, 1512, 982, 60};
  const TVDisplay tv{2, "Living Room TV", false, false, std::nullopt, 1920, 1080, 60};
  struct Case {
    std::vector<TVDisplay> displays;
    bool settingsButton;
  };
  for (const Case& c : {Case{{builtIn}, false}, Case{{builtIn, tv}, true}}) {
    displays = c.displays;
    displaysOpened = helpOpened = 0;
    std::unique_ptr<CouchView> view(make());
    ui.setCouchPanel(CouchPanel{CouchPanel::TV{0}});
    view->repaint();
    SCOPED_TRACE(c.displays.size());
    EXPECT_EQ(!view->displaysSettingsRect().isEmpty(), c.settingsButton);
    const QRectF help = view->streamingHelpRect();
    ASSERT_FALSE(help.isEmpty());
    // The help line sits under the last TV row, inside the view.
    ASSERT_FALSE(view->rowRects().empty());
    EXPECT_GE(help.top(), view->rowRects()[view->controller().tvRows().size() - 1].bottom());
    EXPECT_LE(help.bottom(), view->height());
    if (c.settingsButton) {
      EXPECT_TRUE(testing::savePicture(*view, "couch-view-tv-two-displays"));
      QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                        view->displaysSettingsRect().center().toPoint());
    }
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, help.center().toPoint());
    EXPECT_EQ(displaysOpened, c.settingsButton ? 1 : 0);
    EXPECT_EQ(helpOpened, 1);
    // Neither click ran a TV row: the card stays open.
    EXPECT_TRUE(ui.couchPanel());
    ui.setCouchPanel(std::nullopt);
  }
}

TEST_F(CouchViewTest, AGameWithoutAPictureShowsTheLibrarysLabelCover) {
  std::unique_ptr<CouchView> view(make());
  view->repaint();
  const QImage picture = view->grab().toImage();
  // The focused cover carries no veil, so its corner shows the title's own poster colour.
  for (const std::string id : {"g0", "g3"}) {
    const GameItem* game = state.game(id);
    ASSERT_NE(game, nullptr);
    const QRectF cover = view->coverRect(id);
    ASSERT_FALSE(cover.isEmpty());
    // The poster's gradient starts at its top-left corner, above and before its title.
    const QColor top = picture.pixelColor(QPointF(cover.left() + 6, cover.top() + 6).toPoint());
    QColor expected = QColor::fromRgb(LabelCover::tint(LabelCover::paletteIndex(game->title)).topHex);
    if (id != "g0") {
      // Unfocused covers lie under the canvas-coloured veil.
      const QColor canvas = qColor(Brand::canvasColor);
      auto mix = [](int a, int b) { return static_cast<int>(std::lround(a * 0.58 + b * 0.42)); };
      expected = QColor(mix(expected.red(), canvas.red()), mix(expected.green(), canvas.green()),
                        mix(expected.blue(), canvas.blue()));
    }
    EXPECT_NEAR(top.red(), expected.red(), 12) << id;
    EXPECT_NEAR(top.green(), expected.green(), 12) << id;
    EXPECT_NEAR(top.blue(), expected.blue(), 12) << id;
  }
  EXPECT_TRUE(testing::savePicture(*view, "couch-view-label-covers"));
}

TEST_F(CouchViewTest, AFocusMoveLiftsItsCoverAndCrossFadesTheDetailsAndAPanelArrivesStillUnderReduceMotion) {
  using std::chrono::milliseconds;
  MotionClock& clock = MotionClock::installed();
  for (const bool still : {false, true}) {
    SCOPED_TRACE(still ? "Reduce Motion" : "motion");
    state.selectedID = "g0";
    std::unique_ptr<CouchView> view(make());
    Environment::Layer layer;
    layer.demoReduceMotion = still;
    Environment::adjust(view.get(), layer);
    view->repaint();
    // What the first frame shows is already still.
    EXPECT_EQ(view->liftShown(), 1);
    EXPECT_EQ(view->detailsShown(), 1);
    const double width = view->coverRect("g1").width();

    QTest::keyClick(view.get(), Qt::Key_Right);
    view->repaint();
    if (still) {
      EXPECT_EQ(view->liftShown(), 1);
      EXPECT_EQ(view->detailsShown(), 1);
    } else {
      clock.advance(milliseconds(96));
      view->repaint();
      EXPECT_GT(view->liftShown(), 0);
      EXPECT_LT(view->liftShown(), 1);
      EXPECT_GT(view->detailsShown(), 0);
      EXPECT_LT(view->detailsShown(), 1);
      // On its way: the new cover grows, the one left shrinks back, both partly.
      EXPECT_GT(view->coverRect("g1").width(), width);
      EXPECT_LT(view->coverRect("g1").width(), width * CouchGeometry::focusScale - 0.01);
      EXPECT_GT(view->coverRect("g0").width(), width);
      EXPECT_TRUE(testing::savePicture(*view, "couch-view-focus-moving"));
    }
    clock.advance(milliseconds(400));
    view->repaint();
    EXPECT_EQ(view->liftShown(), 1);
    EXPECT_EQ(view->detailsShown(), 1);
    // Reduce Motion lifts nothing; otherwise the focused cover ends at its full lift.
    EXPECT_NEAR(view->coverRect("g1").width(), still ? width : width * CouchGeometry::focusScale, 0.01);
    EXPECT_NEAR(view->coverRect("g0").width(), width, 0.01);

    // The menu's card arrives over a quarter second, or at once.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    view->repaint();
    if (still) {
      EXPECT_EQ(view->panelShown(), 1);
    } else {
      EXPECT_LT(view->panelShown(), 1);
      clock.advance(milliseconds(96));
      view->repaint();
      EXPECT_GT(view->panelShown(), 0);
      EXPECT_LT(view->panelShown(), 1);
    }
    clock.advance(milliseconds(300));
    view->repaint();
    EXPECT_EQ(view->panelShown(), 1);
    QTest::keyClick(view.get(), Qt::Key_Escape);
  }
}

}  // namespace
}  // namespace ombrel
