/*
 * Builds the demo scenes for a game's advanced settings and for quitting the store after play. A
 * scene pairs a fixed view state with a root, a function that makes the widgets once it is handed
 * a parent. That call comes after the code here has returned, so the roots keep their data by
 * value or behind a shared pointer. The mods scenes give the sheet ModsDemo::modsState as its
 * source of mods, and the countdown scene applies a state with a single activity to a popover. The
 * countdown's key, texts and length come from StoreQuitBook and follow it when it changes.
 */
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "base/brand.h"
#include "core/localizer.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/game_settings_fixtures.h"
#include "demo/look_games.h"
#include "demo/mods_demo.h"
#include "model/ports/ui_preferences.h"
#include "model/store_quit_after_play.h"
#include "ui/kit/activity_popover.h"
#include "ui/kit/tokens.h"
#include "ui/settings/game_settings_sheet.h"
#include "ui/settings/settings_form_parts.h"
#include "ui/settings/settings_window.h"

// The mods group of the game settings sheet's Advanced tab with a loader chosen, with none and
// for a game that has no mods state, and quitting Steam after play: its setting and the
// countdown in the activity popover once a game closed.
namespace ombrel {

namespace {

namespace F = GameSettingsFixtures;

ViewState modsSceneState(const std::string& gameID) {
  return LookGames::with(F::stateWithAddedGames(gameID), gameID);
}

// The settings the Advanced tab needs to show its processor group.
GameSettingsSnapshot modsSnapshot(const std::string& gameID) {
  GameSettingsSnapshot snapshot;
  snapshot.gameID = GameID{gameID};
  // Zero is both the value and, through the copy below, the default, so no setting here differs
  // from its default.
  snapshot.values = {{GameSettingKey::cpuLimit, GameSettingValue::integer(0)}};
  snapshot.defaults = snapshot.values;
  snapshot.running = false;
  snapshot.directX12Only = false;
  return snapshot;
}

// The id, snapshot and game are copied into the function, which can run after the caller's own are
// gone. An empty game is passed on to the sheet as it is.
DemoRootKind settingsRoot(std::string gameID, GameSettingsSnapshot snapshot,
                          std::optional<GameItem> game) {
  return DemoRootKind::content([gameID, snapshot, game](QWidget* parent) -> QWidget* {
    // Fresh preferences on each build, with the advanced settings shown.
    auto preferences = std::make_shared<UIPreferences>();
    preferences->setFlag(UIPreferences::Flag::showAdvanced, true);
    GameSettingsSheet::Inputs inputs;
    inputs.gameID = gameID;
    inputs.demoGame = game;
    inputs.demoSnapshot = snapshot;
    inputs.demoMods = [](const std::string& id) { return ModsDemo::modsState(id); };
    // Holding the shared pointer here keeps the preferences alive for as long as the sheet can ask
    // for them.
    inputs.showAdvanced = [preferences] { return preferences->showAdvanced(); };
    inputs.section = GameSettingsSection::advanced;
    inputs.fixedContext = F::context();
    return new GameSettingsSheet(std::move(inputs), parent);
  });
}

DemoScene modsScene(std::string id, const std::string& gameID) {
  ViewState state = modsSceneState(gameID);
  std::optional<GameItem> game;
  // A copy is needed, as found points into state, which is moved from below. An id that state does
  // not know leaves game empty.
  if (const GameItem* found = state.game(gameID)) game = *found;
  return DemoScenes::planned(std::move(id), {680, 600},
                             settingsRoot(gameID, modsSnapshot(gameID), std::move(game)),
                             std::move(state));
}

// The settings row on the window's panel, in one group with nothing above or below it.
DemoRootKind quitSettingRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    auto* form = new QWidget(parent);
    QPalette colours = form->palette();
    colours.setColor(QPalette::Window, qColor(Brand::canvasColor));
    form->setPalette(colours);
    // A plain child widget does not fill its own background, so without this the palette's Window
    // colour would not show.
    form->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(24, 18, 24, 18);
    auto* group = new SettingsGroup(form);
    // Always on: the scene's switch changes nothing.
    group->add(settings_form::quitStoreAfterPlayRow(true, [](bool) {}));
    layout->addWidget(group);
    layout->addStretch(1);
    return form;
  });
}

// The popover on the sheet colour it is shown on, padded all round.
class PopoverBackground final : public QWidget {
 public:
  // DemoScenes::mods() adds this twice to the popover's width, 2 * 24 = 48, so that the scene is
  // just wide enough for both margins.
  static constexpr int padding = 24;
  static constexpr double radius = Radius::xl + 2;

  explicit PopoverBackground(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    popover_ = new ActivityPopover(nullptr, {}, {}, this);
    popover_->setFixedWidth(ActivityPopover::popoverWidth);
    // Given an alignment, the layout keeps the popover at its own height instead of stretching it
    // over the space left.
    layout->addWidget(popover_, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch(1);
  }
  ActivityPopover* popover() const { return popover_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::canvasColor));
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The geometry is in this widget's coordinates, so the rounded panel follows the popover
    // wherever the layout puts it. Children are painted after their parent, which leaves the
    // popover on top of the panel.
    shape.addRoundedRect(QRectF(popover_->geometry()), radius, radius);
    painter.fillPath(shape, qColor(Brand::raisedColor));
  }

 private:
  ActivityPopover* popover_;
};

DemoRootKind countdownRoot(ViewState state) {
  // Copies of the function share this one constant state instead of each carrying its own.
  auto shown = std::make_shared<const ViewState>(std::move(state));
  return DemoRootKind::content([shown](QWidget* parent) -> QWidget* {
    auto* background = new PopoverBackground(parent);
    background->popover()->apply(*shown);
    return background;
  });
}

}  // namespace

std::filesystem::path ModsDemo::steamCommonFolder() {
  // The parts after the first must stay relative: appending a path that starts with a slash would
  // drop everything before it.
  return std::filesystem::path("/home/player/.local/share") / Brand::folderName /
         "stores/steam/drive_c/Program Files (x86)/Steam/steamapps/common";
}

std::optional<GameModsState> ModsDemo::modsState(const std::string& gameID) {
  // Fills in what the games have in common: exactly one folder and no typed overrides. Only the
  // chosen and found lists and the folder differ.
  const auto state = [&](std::vector<std::string> chosen, std::filesystem::path folder,
                         std::vector<std::string> found) {
    return GameModsState{.gameID = gameID,
                         .chosen = std::move(chosen),
                         .folders = {std::move(folder)},
                         .found = std::move(found),
                         .typedOverrides = false};
  };
  // One game has a loader both chosen and found, the next two have a folder but neither. The third
  // lies outside the Steam folder.
  if (gameID == "lethal-company")
    return state({"winhttp"}, steamCommonFolder() / "Lethal Company", {"winhttp"});
  if (gameID == "repo") return state({}, steamCommonFolder() / "REPO", {});
  if (gameID == "added-velvet-frontier")
    return state({}, "/home/player/Games/Velvet Frontier", {});
  // Any other id has no mods state. The "overwatch-2" scene relies on this.
  return std::nullopt;
}

ViewState ModsDemo::countdownState() {
  // The fraction and the start are both worked out from the seconds left, so they agree. With a
  // length of 60, say, 36 seconds would have passed: the fraction would be 36 / 60 = 0.6 and the
  // start 36 seconds before the demo's now. The casts to double matter, as whole-number division
  // would give 0. The length must not be below 24, or the fraction turns negative.
  constexpr std::int64_t left = 24;
  const std::int64_t length = StoreQuitBook::countdownSeconds;
  ViewState state = DemoFixtures::baseState();
  state.activities = {ActivityItem{
      .id = StoreQuitBook::key(Store::steam),
      .scope = ActivityItem::Scope::app(),
      .title = StoreQuitBook::countdownTitle(Store::steam),
      .detail = StoreQuitBook::countdownDetail(Store::steam, "Dota 2", left),
      .fraction = double(length - left) / double(length),
      .cancellable = true,
      .startedAt = DemoFixtures::now().adding(-double(length - left)),
      .action = std::nullopt,
      .finished = false,
      .kind = ActivityItem::Kind::other}};
  return state;
}

// The list is made anew on each call. The countdown state is built twice, once for the root and
// once for the scene, and both come out the same.
std::vector<DemoScene> DemoScenes::mods() {
  return {
      modsScene("mods-r2-on", "lethal-company"),
      modsScene("mods-r2-off", "repo"),
      modsScene("mods-r2-anticheat", "overwatch-2"),
      planned("quit-store-r2-setting", {620, 240}, quitSettingRoot(), DemoFixtures::baseState()),
      planned("quit-store-r2-countdown",
              {ActivityPopover::popoverWidth + 2.0 * PopoverBackground::padding, 260},
              countdownRoot(ModsDemo::countdownState()), ModsDemo::countdownState()),
  };
}

}  // namespace ombrel
