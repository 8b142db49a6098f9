/*
 * Holds the interface state of one library window: route, palette, couch mode, sheets and the
 * search text's lifetime. The setters store the new value first and then announce its field, so a
 * listener reads the new state. Changes of route, palette and couch mode end by clearing the
 * search text if nothing uses it any more. Sheet requests come together in show(), which makes a
 * new sheet wait while a busy add-game sheet is up.
 */
#include "ui/library/library_ui_state.h"

#include <type_traits>
#include <utility>

#include "base/hashing.h"
#include "base/unicode.h"

namespace ombrel {

namespace {

std::shared_ptr<UIPreferences> windowPreferences(LibraryUIState::Inputs& inputs) {
  if (inputs.preferences) return std::move(inputs.preferences);
  const std::shared_ptr<DemoRun> demo = inputs.demo ? inputs.demo : DemoRun::shared();
  // A demo scene never reads or writes the player's own preferences.
  const bool demoScene = demo && demo->scene().has_value();
  if (!demoScene && inputs.userPreferences) return std::move(inputs.userPreferences);
  return std::make_shared<UIPreferencesStandIn>();
}

}  // namespace

// The game id is part of the identity, so settings for games "a" and "b" are two sheets,
// "gameSettings:a" and "gameSettings:b". Other payload, such as the chosen setting, is left out.
std::string LibraryUIState::Sheet::id() const {
  return std::visit(
      [](const auto& sheet) -> std::string {
        using Case = std::decay_t<decltype(sheet)>;
        if constexpr (std::is_same_v<Case, AddGame>) {
          return "addGame";
        } else if constexpr (std::is_same_v<Case, GameSettings>) {
          return "gameSettings:" + sheet.gameID;
        } else if constexpr (std::is_same_v<Case, PerformanceResult>) {
          return "performanceResult:" + sheet.gameID;
        } else if constexpr (std::is_same_v<Case, Update>) {
          return "update";
        } else if constexpr (std::is_same_v<Case, WhatsNew>) {
          return "whatsNew";
        } else if constexpr (std::is_same_v<Case, RunReport>) {
          return "runReport:" + sheet.gameID;
        } else if constexpr (std::is_same_v<Case, InstallNotice>) {
          return "installNotice:" + sheet.gameID;
        } else if constexpr (std::is_same_v<Case, Vote>) {
          return "vote";
        } else if constexpr (std::is_same_v<Case, ReportGames>) {
          return "reportGames";
        } else if constexpr (std::is_same_v<Case, GameCheck>) {
          return "gameCheck";
        } else {
          return "palette:" + sheet.sheet.id();
        }
      },
      value);
}

// The initializers move different fields out of the inputs, so none of them reads what another has
// already taken.
LibraryUIState::LibraryUIState(Inputs inputs)
    : route_(inputs.route),
      paletteOpen_(inputs.paletteOpen),
      allGames_(inputs.allGames ? std::move(inputs.allGames) : std::make_shared<AllGamesState>()),
      preferences_(windowPreferences(inputs)),
      backdropPreview_(std::make_unique<BackdropPreview>(std::move(inputs.previewTimer))) {}

// Announces even when the route is the same as before, as the other setters here do.
void LibraryUIState::setRoute(Route route) {
  route_ = route;
  changes_.announce(Field::route);
  clearSearchIfIdle();
}

void LibraryUIState::setCouchMode(bool on) {
  couchMode_ = on;
  changes_.announce(Field::couchMode);
  clearSearchIfIdle();
}

void LibraryUIState::setPaletteOpen(bool open) {
  paletteOpen_ = open;
  changes_.announce(Field::paletteOpen);
  clearSearchIfIdle();
}

void LibraryUIState::setCouchPanel(std::optional<CouchPanel> panel) {
  couchPanel_ = std::move(panel);
  changes_.announce(Field::couchPanel);
}

void LibraryUIState::show(std::optional<Sheet> sheet) {
  // Closing works for a busy add-game sheet too and leaves a waiting sheet in place for
  // showWaitingSheet().
  if (!sheet) {
    shownSheet_.reset();
    changes_.announce(Field::shownSheet);
    return;
  }
  // A busy add-game flow is never torn down: the new sheet waits until it closes.
  if (addGameBusy_ && shownSheet_ && shownSheet_->is<Sheet::AddGame>()) {
    if (sheet->is<Sheet::AddGame>()) return;
    // Only one sheet can wait. If an update and then a vote are asked for while the flow is busy,
    // the vote is the one that shows.
    waitingSheet_ = std::move(sheet);
    return;
  }
  // A sheet that can show at once also discards one that was still waiting.
  waitingSheet_.reset();
  shownSheet_ = std::move(sheet);
  changes_.announce(Field::shownSheet);
  setPaletteOpen(false);
  clearSearchIfIdle();
}

void LibraryUIState::showWaitingSheet() {
  // Does nothing while a sheet is still up, so the shown one must be closed first.
  if (shownSheet_ || !waitingSheet_) return;
  shownSheet_ = std::exchange(waitingSheet_, std::nullopt);
  changes_.announce(Field::shownSheet);
}

void LibraryUIState::goHome() { setRoute(Route::home); }

void LibraryUIState::showAllGames() {
  // The route changes while the palette is still open, so the search text is kept.
  setRoute(Route::allGames);
  if (paletteOpen_) setPaletteOpen(false);
}

void LibraryUIState::showGameCheck(const std::optional<std::string>& query) {
  exitCouchMode();
  std::optional<std::string> trimmed;
  if (query) {
    std::string text = Unicode::trimmedWhitespace(*query);
    // A query of blanks alone counts as none, while " abc " is passed on as "abc".
    if (!text.empty()) trimmed = std::move(text);
  }
  show(Sheet{Sheet::GameCheck{std::move(trimmed)}});
}

void LibraryUIState::openPalette() {
  if (couchMode_ || shownSheet_) return;
  setPaletteOpen(true);
}

void LibraryUIState::openSearch() {
  openPalette();
  // The palette may have refused to open, for instance on the home with a sheet up; leftover text
  // is then cleared. If it did open, the search is in use and the text stays.
  clearSearchIfIdle();
}

void LibraryUIState::closePalette() { setPaletteOpen(false); }

void LibraryUIState::closePaletteClearingSearch() {
  // Closing alone would keep the text on the all-games route, where the search still counts as in
  // use, so it is cleared here by hand.
  if (!allGames_->query().empty()) allGames_->setQuery("");
  setPaletteOpen(false);
}

void LibraryUIState::enterCouchMode() {
  if (couchMode_) return;
  setRoute(Route::home);
  setCouchPanel(std::nullopt);
  setPaletteOpen(false);
  // Set after the route, the panel and the palette, so listeners to couch mode find those already
  // settled.
  setCouchMode(true);
  autoEnter_.disarm();
}

void LibraryUIState::exitCouchMode() {
  if (!couchMode_) return;
  setCouchPanel(std::nullopt);
  setCouchMode(false);
  autoEnter_.disarm();
}

bool LibraryUIState::searchInUse() const {
  // Couch mode outranks the rest: even on the all-games route the search then counts as idle.
  if (couchMode_) return false;
  return paletteOpen_ || route_ == Route::allGames;
}

void LibraryUIState::clearSearchIfIdle() {
  if (!searchInUse() && !allGames_->query().empty()) allGames_->setQuery("");
}

void LibraryUIState::show(const LibrarySheetRequest& request) {
  using Kind = LibrarySheetRequest::Kind;
  switch (request.kind) {
    case Kind::addGameChooser:
      show(Sheet{Sheet::AddGame{AddGameStart::chooser()}});
      return;
    case Kind::gameSettings:
      // Without a game id there is nothing to set, and the request is dropped.
      if (request.gameID) show(Sheet{Sheet::GameSettings{*request.gameID, request.setting}});
      return;
    case Kind::whatsNew:
      show(Sheet{Sheet::WhatsNew{}});
      return;
    case Kind::vote:
      show(Sheet{Sheet::Vote{}});
      return;
    case Kind::reportGames:
      show(Sheet{Sheet::ReportGames{}});
      return;
    case Kind::runReport:
      // No verdict chosen yet, an empty note, no logs; without a game, the list of games.
      if (request.gameID)
        show(Sheet{Sheet::RunReport{*request.gameID, std::nullopt, "", false}});
      else
        show(Sheet{Sheet::ReportGames{}});
      return;
    case Kind::saveBackup:
      show(Sheet{Sheet::Palette{PaletteSheet{PaletteSheet::SaveBackup{request.gameID}}}});
      return;
  }
}

void LibraryUIState::showCouchSettings(const std::string& gameID) {
  setCouchPanel(CouchPanel::settings(gameID, 0));
}

void LibraryUIState::pickCollection(const std::string& gameID) {
  setCollectionPick(CollectionPick{gameID});
}

const std::optional<CollectionPick>& LibraryUIState::collectionPick() const {
  // The pick lives in the all-games collections and not in this class; the setter writes to the
  // same place and adds the announcement.
  return allGames_->collections()->picking;
}

void LibraryUIState::setCollectionPick(std::optional<CollectionPick> pick) {
  allGames_->collections()->picking = std::move(pick);
  changes_.announce(Field::collectionPick);
}

}  // namespace ombrel

std::size_t std::hash<ombrel::LibraryUIState::Sheet>::operator()(
    const ombrel::LibraryUIState::Sheet& sheet) const noexcept {
  using Sheet = ombrel::LibraryUIState::Sheet;
  // The identity covers the game ids; the rest of each payload is added on top.
  std::size_t seed = ombrel::hashing::all(sheet.value.index(), sheet.id());
  if (const auto* add = std::get_if<Sheet::AddGame>(&sheet.value)) {
    ombrel::hashing::combine(seed, std::hash<ombrel::AddGameStart>{}(add->start));
  } else if (const auto* report = std::get_if<Sheet::RunReport>(&sheet.value)) {
    ombrel::hashing::combine(seed, ombrel::hashing::all(report->note, report->logs));
    // No verdict adds 0 and a chosen one adds its value plus 1, so a verdict whose value is 0
    // still differs from none.
    ombrel::hashing::combine(seed,
                             report->verdict ? 1 + static_cast<std::size_t>(*report->verdict) : 0);
  } else if (const auto* check = std::get_if<Sheet::GameCheck>(&sheet.value)) {
    ombrel::hashing::combine(seed, ombrel::hashing::of(check->query));
  } else if (const auto* palette = std::get_if<Sheet::Palette>(&sheet.value)) {
    ombrel::hashing::combine(seed, std::hash<ombrel::PaletteSheet>{}(palette->sheet));
  }
  return seed;
}
