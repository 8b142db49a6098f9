// The entries of the tray menu and of the app icon's menu, worked out afresh from the view
// state each time a menu is shown, and the questions the menus and their neighbours ask of
// the view state: which games play or start, and which work is unfinished. Pure functions;
// what an entry does when chosen lives with the menu actions.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/date.h"
#include "compat/game_page_sources.h"
#include "core/game_item.h"
#include "core/store.h"
#include "model/view/activity_item.h"

namespace ombrel {

struct ViewState;

struct MenuBarEntry {
  // A line of information, not an action; its text is already in the app's language.
  struct Status {
    std::string text;
    bool operator==(const Status&) const = default;
  };
  // Bring a running game to the front.
  struct Show {
    std::string gameID;
    std::string title;
    bool operator==(const Show&) const = default;
  };
  // Ask a running game to quit.
  struct Stop {
    std::string gameID;
    std::string title;
    bool operator==(const Stop&) const = default;
  };
  // End a game that does not close.
  struct ForceStop {
    std::string gameID;
    std::string title;
    bool operator==(const ForceStop&) const = default;
  };
  struct Play {
    std::string gameID;
    std::string title;
    bool operator==(const Play&) const = default;
  };
  // Save the instant-replay clip now.
  struct SaveClip {
    bool enabled = false;
    bool operator==(const SaveClip&) const = default;
  };
  // Open or bring forward a store's client.
  struct OpenStore {
    Store store = Store::steam;
    bool operator==(const OpenStore&) const = default;
  };
  struct QuitStore {
    Store store = Store::steam;
    bool operator==(const QuitStore&) const = default;
  };
  // Open the add-game flow.
  struct AddGame {
    bool operator==(const AddGame&) const = default;
  };
  // Open the library window.
  struct OpenApp {
    bool operator==(const OpenApp&) const = default;
  };
  struct Settings {
    bool operator==(const Settings&) const = default;
  };
  struct Quit {
    bool operator==(const Quit&) const = default;
  };
  struct Divider {
    bool operator==(const Divider&) const = default;
  };

  std::variant<Status, Show, Stop, ForceStop, Play, SaveClip, OpenStore, QuitStore, AddGame,
               OpenApp, Settings, Quit, Divider>
      value{Divider{}};

  static MenuBarEntry status(std::string text) { return {Status{std::move(text)}}; }
  static MenuBarEntry show(std::string gameID, std::string title) {
    return {Show{std::move(gameID), std::move(title)}};
  }
  static MenuBarEntry stop(std::string gameID, std::string title) {
    return {Stop{std::move(gameID), std::move(title)}};
  }
  static MenuBarEntry forceStop(std::string gameID, std::string title) {
    return {ForceStop{std::move(gameID), std::move(title)}};
  }
  static MenuBarEntry play(std::string gameID, std::string title) {
    return {Play{std::move(gameID), std::move(title)}};
  }
  static MenuBarEntry saveClip(bool enabled) { return {SaveClip{enabled}}; }
  static MenuBarEntry openStore(Store store) { return {OpenStore{store}}; }
  static MenuBarEntry quitStore(Store store) { return {QuitStore{store}}; }
  static MenuBarEntry addGame() { return {AddGame{}}; }
  static MenuBarEntry openApp() { return {OpenApp{}}; }
  static MenuBarEntry settings() { return {Settings{}}; }
  static MenuBarEntry quit() { return {Quit{}}; }
  static MenuBarEntry divider() { return {Divider{}}; }

  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }
  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }

  // What the menu shows, in the app's language; game, store and product names go in
  // unchanged. A status line's text as it is; the empty text for a divider. Menus that read
  // "&" as a mnemonic must double it themselves.
  std::string title() const;
  // The base of the entry's row id: "status", "show:<game id>", "openStore:<store raw
  // value>", "divider" and so on.
  std::string key() const;

  bool operator==(const MenuBarEntry&) const = default;
};

// An entry with an id that is unique within its list.
struct IdentifiedMenuBarEntry {
  std::string id;
  MenuBarEntry entry;
  bool operator==(const IdentifiedMenuBarEntry&) const = default;
};

namespace MenuBarEntries {

// Game id to the latest frame summary of the game's current session.
using Frames = std::map<std::string, FrameSummary>;

// The tray menu: what plays, starts and runs now (with the clip entries while a game plays
// and is not closing), up to five games to play, the stores' clients, then the app's own
// entries; dividers between the sections that have entries.
std::vector<MenuBarEntry> menuBar(const ViewState& state, const Date& now,
                                  const Frames& frames = {},
                                  const std::vector<MenuBarEntry>& clips = {});

// The app icon's menu: Show and Stop of each running game (Force Stop alone for one still
// closing), up to five games to play, and "Add a Game…".
std::vector<MenuBarEntry> dock(const ViewState& state);

// The same entries in the same order, each with its key as id, or the key, "#" and n for
// the n-th entry of a key already seen (n from 2).
std::vector<IdentifiedMenuBarEntry> identified(const std::vector<MenuBarEntry>& entries);

// The sections that have entries, in order, with one divider between two of them.
std::vector<MenuBarEntry> joined(const std::vector<std::vector<MenuBarEntry>>& sections);

// The installed library games, the most recently played first, then the never played ones
// by title in the order a file manager lists names; at most five.
std::vector<GameItem> recentGames(const ViewState& state);

// "Playing <title>", with " for " and the play time from the first whole minute on; the
// title alone for a game that does not play.
std::string playingLine(const GameItem& game, const Date& now);

// "<n> FPS on average so far" for a summary that counted frames and has an average; none
// otherwise.
std::optional<std::string> frameRateLine(const std::optional<FrameSummary>& summary);

}  // namespace MenuBarEntries

// The game's state is playing.
bool isPlaying(const GameItem& game);
// The game's state is starting.
bool isStarting(const GameItem& game);
// Some game of the state plays or starts.
bool isPlayingOrStarting(const ViewState& state);
// The activities that have not finished and are not the app's own, in their order.
std::vector<ActivityItem> ongoingWork(const ViewState& state);

}  // namespace ombrel

template <>
struct std::hash<ombrel::MenuBarEntry> {
  std::size_t operator()(const ombrel::MenuBarEntry& entry) const noexcept;
};

template <>
struct std::hash<ombrel::IdentifiedMenuBarEntry> {
  std::size_t operator()(const ombrel::IdentifiedMenuBarEntry& entry) const noexcept;
};
