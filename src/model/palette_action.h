// Every command the command palette can run, with the values it carries. Compared and
// hashed by case and values; its text form is the palette row's identity.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/enum_text.h"
#include "compat/game_setting_key.h"
#include "core/store.h"
#include "model/palette_settings.h"
#include "model/ports/settings_router.h"

namespace ombrel {

// A tag with one optional field per sort of value. The type itself does not tie a field to its
// kind: the factories below fill the fields that belong together, and Palette::run() tests the
// optionals it needs before reading them.
struct PaletteAction {
  // In declaration order; the comment names what a case carries.
  enum class Kind {
    play,          // gameID
    gameSettings,  // gameID
    settings,      // pane
    couchMode,
    playOnTV,
    checkForUpdates,
    help,
    addGame,
    reportGames,
    vote,
    discord,
    exportDiagnostics,
    surprise,
    settingRow,   // setting
    gameSetting,  // gameID, key
    home,
    allGames,
    yourWeek,
    testController,          // optional controllerID
    favorite,                // gameID
    addToCollection,         // gameID
    addToApplications,       // gameID
    removeFromApplications,  // gameID
    performanceSummary,      // gameID
    showScreenshots,         // gameID
    showInFinder,            // gameID
    showLogs,
    openStore,        // store
    reportHowItRuns,  // gameID
    tryAnyway,        // gameID
    stop,             // gameID
    remove,           // gameID
    whatsNew,
    reportGame,
    contactSupport,
    supportWebsite,
    whatRuns,
    checkGame,
    backUpSaves,  // optional gameID
    showAllMatches,
  };

  // Must stay the first member, because the factories write PaletteAction{kind} and aggregate
  // initialization fills members in declaration order. The default carries no values, so a
  // default-constructed action is complete.
  Kind kind = Kind::home;
  // Shared by all the kinds that concern one game. Empty means no game was given, which only
  // backUpSaves treats as a request of its own.
  std::optional<std::string> gameID{};
  std::optional<SettingsPane> pane{};
  std::optional<PaletteSetting> setting{};
  std::optional<GameSettingKey> key{};
  std::optional<Store> store{};
  std::optional<std::int64_t> controllerID{};

  // A case without values.
  static PaletteAction of(Kind kind) { return PaletteAction{kind}; }
  // A case that carries a game id.
  static PaletteAction forGame(Kind kind, std::string gameID) {
    // Only the kind is set here; the other fields keep their empty defaults, which equality relies
    // on.
    PaletteAction action{kind};
    action.gameID = std::move(gameID);
    return action;
  }
  static PaletteAction settingsPane(SettingsPane pane) {
    PaletteAction action{Kind::settings};
    action.pane = pane;
    return action;
  }
  static PaletteAction settingRow(PaletteSetting setting) {
    PaletteAction action{Kind::settingRow};
    action.setting = setting;
    return action;
  }
  // The one case with two values. Palette::run() does nothing unless both the id and the key are
  // present.
  static PaletteAction gameSetting(std::string gameID, GameSettingKey key) {
    PaletteAction action = forGame(Kind::gameSetting, std::move(gameID));
    action.key = key;
    return action;
  }
  // An empty id belongs to the row shown while no controller is connected; running it leads to the
  // General settings pane instead of a test, except in the demo.
  static PaletteAction testController(std::optional<std::int64_t> id) {
    PaletteAction action{Kind::testController};
    action.controllerID = id;
    return action;
  }
  static PaletteAction openStore(Store store) {
    PaletteAction action{Kind::openStore};
    action.store = store;
    return action;
  }
  // With an id this is the row for one game, without one the row for every game's saves. Their
  // texts differ too: backUpSaves(gameID: "g1") against backUpSaves(gameID: none).
  static PaletteAction backUpSaves(std::optional<std::string> gameID) {
    PaletteAction action{Kind::backUpSaves};
    action.gameID = std::move(gameID);
    return action;
  }

  // The case name, then the values the case carries in parentheses, each after its label
  // where it has one: "play(gameID: \"g1\")", "testController(id: none)", "home".
  std::string text() const;

  // Compares every field, including those the kind does not use. A stray pane on a play action
  // would make it unequal to the same play action without one, so build actions through the
  // factories.
  bool operator==(const PaletteAction&) const = default;
};

// Spells each Kind exactly as its enumerator, in declaration order. These names become part of a
// row's identity, so renaming one changes the text of its rows.
template <>
struct EnumText<PaletteAction::Kind> {
  using K = PaletteAction::Kind;
  // The array takes its length from this list, so an enumerator left out here is not a compile
  // error at this point. Each pair deduces to Kind and const char*, whatever the length of the
  // name, which gives the array a single element type.
  static constexpr std::array cases{
      std::pair{K::play, "play"},
      std::pair{K::gameSettings, "gameSettings"},
      std::pair{K::settings, "settings"},
      std::pair{K::couchMode, "couchMode"},
      std::pair{K::playOnTV, "playOnTV"},
      std::pair{K::checkForUpdates, "checkForUpdates"},
      std::pair{K::help, "help"},
      std::pair{K::addGame, "addGame"},
      std::pair{K::reportGames, "reportGames"},
      std::pair{K::vote, "vote"},
      std::pair{K::discord, "discord"},
      std::pair{K::exportDiagnostics, "exportDiagnostics"},
      std::pair{K::surprise, "surprise"},
      std::pair{K::settingRow, "settingRow"},
      std::pair{K::gameSetting, "gameSetting"},
      std::pair{K::home, "home"},
      std::pair{K::allGames, "allGames"},
      std::pair{K::yourWeek, "yourWeek"},
      std::pair{K::testController, "testController"},
      std::pair{K::favorite, "favorite"},
      std::pair{K::addToCollection, "addToCollection"},
      std::pair{K::addToApplications, "addToApplications"},
      std::pair{K::removeFromApplications, "removeFromApplications"},
      std::pair{K::performanceSummary, "performanceSummary"},
      std::pair{K::showScreenshots, "showScreenshots"},
      std::pair{K::showInFinder, "showInFinder"},
      std::pair{K::showLogs, "showLogs"},
      std::pair{K::openStore, "openStore"},
      std::pair{K::reportHowItRuns, "reportHowItRuns"},
      std::pair{K::tryAnyway, "tryAnyway"},
      std::pair{K::stop, "stop"},
      std::pair{K::remove, "remove"},
      std::pair{K::whatsNew, "whatsNew"},
      std::pair{K::reportGame, "reportGame"},
      std::pair{K::contactSupport, "contactSupport"},
      std::pair{K::supportWebsite, "supportWebsite"},
      std::pair{K::whatRuns, "whatRuns"},
      std::pair{K::checkGame, "checkGame"},
      std::pair{K::backUpSaves, "backUpSaves"},
      std::pair{K::showAllMatches, "showAllMatches"},
  };
};

}  // namespace ombrel

// Lets actions be keys in unordered containers. It must cover no field that operator== ignores,
// since equal actions have to hash alike; a field added to the struct belongs in both.
template <>
struct std::hash<ombrel::PaletteAction> {
  std::size_t operator()(const ombrel::PaletteAction& action) const noexcept;
};
