/*
 * Builds the tray and app icon menus as flat lists of entries from a view state. Small helpers
 * each make one section, which may be empty, and joined() strings them together with dividers. An
 * entry is a variant, and title(), key() and the hash each visit it to get their result from the
 * case it holds. identified() then turns the keys into row ids. Nothing is kept between calls: the
 * state, the time, the frame summaries and the clip entries all come in as arguments.
 */
#include "model/menu_entries.h"

#include <algorithm>

#include "base/brand.h"
#include "base/collation.h"
#include "base/hashing.h"
#include "base/phrase.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/last_run_card.h"
#include "model/still_closing_copy.h"
#include "model/view/facts_rows.h"
#include "model/view/view_state.h"

namespace ombrel {

namespace {

constexpr std::size_t recentLimit = 5;
// In seconds; below this playingLine() leaves the duration out.
constexpr double firstWholeMinute = 60;

// Merges several lambdas into one callable for std::visit. A variant case that no lambda accepts
// fails to compile, so a new kind of entry must be given a title and a key before the code builds.
template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// Lists playing games first, then the clip entries, then starting games, then unfinished work. The
// result is empty when none of these exist, and joined() then leaves the section out.
std::vector<MenuBarEntry> nowSection(const ViewState& state, const Date& now,
                                     const MenuBarEntries::Frames& frames,
                                     const std::vector<MenuBarEntry>& clips) {
  std::vector<MenuBarEntry> section;
  bool showsAGame = false;
  for (const GameItem& game : state.games) {
    if (!isPlaying(game)) continue;
    // A closing game still has the playing state, so it is caught here, before the normal lines.
    // It gets its own status line and Force Stop, without Show, Stop or a frame rate, and doesn't
    // count towards showing the clip entries.
    if (game.closingSince) {
      section.push_back(MenuBarEntry::status(StillClosingCopy::menuLine(game.title)));
      section.push_back(MenuBarEntry::forceStop(game.id, game.title));
      continue;
    }
    section.push_back(MenuBarEntry::status(MenuBarEntries::playingLine(game, now)));
    // The rate line is missing both when the game has no summary and when its summary has no
    // usable average.
    if (const auto found = frames.find(game.id); found != frames.end()) {
      if (auto line = MenuBarEntries::frameRateLine(found->second)) {
        section.push_back(MenuBarEntry::status(std::move(*line)));
      }
    }
    section.push_back(MenuBarEntry::show(game.id, game.title));
    section.push_back(MenuBarEntry::stop(game.id, game.title));
    showsAGame = true;
  }
  // Clips only make sense of a game that is on screen, not of one that is closing.
  if (showsAGame) section.insert(section.end(), clips.begin(), clips.end());
  // A loop of its own, so that starting games come after every playing one, whatever their order
  // in the state. They get a status line but no action.
  for (const GameItem& game : state.games) {
    if (!isStarting(game)) continue;
    section.push_back(MenuBarEntry::status(
        localized("Starting %@", "Tray menu line of a game that is starting", {game.title})));
  }
  for (const ActivityItem& activity : ongoingWork(state)) {
    // Work without a percentage to show still gets its line, with the title alone.
    if (const auto percent = Percent::optionalText(activity.fraction)) {
      section.push_back(MenuBarEntry::status(activity.title + ", " + *percent));
    } else {
      section.push_back(MenuBarEntry::status(activity.title));
    }
  }
  return section;
}

// Shared by both menus, so they offer the same games in the same order.
std::vector<MenuBarEntry> playSection(const ViewState& state) {
  std::vector<MenuBarEntry> section;
  for (const GameItem& game : MenuBarEntries::recentGames(state)) {
    section.push_back(MenuBarEntry::play(game.id, game.title));
  }
  return section;
}

// A store that needs attention or is ready can be opened; an open one can be brought forward or
// quit. Stores in any other state get no row.
std::vector<MenuBarEntry> storesSection(const ViewState& state) {
  std::vector<MenuBarEntry> section;
  for (const StoreItem& item : state.stores) {
    using State = StoreItem::State;
    if (item.state.is<State::NeedsAttention>() || item.state.is<State::Ready>()) {
      section.push_back(MenuBarEntry::openStore(item.store));
    } else if (item.state.is<State::Open>()) {
      section.push_back(MenuBarEntry::openStore(item.store));
      section.push_back(MenuBarEntry::quitStore(item.store));
    }
  }
  return section;
}

}  // namespace

// There is no catch-all lambda here, so each case has its text spelled out. Names are passed as
// arguments to the localized pattern, which keeps them out of the text to be translated.
std::string MenuBarEntry::title() const {
  return std::visit(
      Overloaded{
          [](const Status& entry) { return entry.text; },
          [](const Show& entry) {
            return localized("Show %@", "Menu item that brings a running game to the front",
                             {entry.title});
          },
          [](const Stop& entry) {
            return localized("Stop %@\u2026", "Menu item that asks a running game to quit",
                             {entry.title});
          },
          [](const ForceStop& entry) {
            return localized("Force Stop %@\u2026", "Menu item that ends a game that won't close",
                             {entry.title});
          },
          [](const Play& entry) {
            return localized("Play %@", "Menu item that starts a game", {entry.title});
          },
          [](const SaveClip&) {
            return localized("Save Clip", "Menu item that saves the instant-replay clip");
          },
          [](const OpenStore& entry) {
            return localized("Open %@", "Menu item that opens a store's app",
                             {store::title(entry.store)});
          },
          [](const QuitStore& entry) {
            return localized("Quit %@\u2026", "Menu item that quits a store's app",
                             {store::title(entry.store)});
          },
          [](const AddGame&) {
            return localized("Add a Game\u2026", "Menu item that opens the add-game flow");
          },
          [](const OpenApp&) {
            return localized("Open %@", "Menu item that opens the library window", {Brand::name});
          },
          [](const Settings&) {
            return localized("Settings\u2026", "Menu item that opens the settings window");
          },
          [](const Quit&) {
            return localized("Quit %@", "Menu item that quits the app", {Brand::name});
          },
          [](const Divider&) { return std::string(); },
      },
      value);
}

// Built from ids and fixed words, never from the displayed title, so a key stays the same when the
// language or a game's title changes. Status lines all share one key, as do dividers; identified()
// tells them apart.
std::string MenuBarEntry::key() const {
  return std::visit(
      Overloaded{
          [](const Status&) { return std::string("status"); },
          [](const Show& entry) { return "show:" + entry.gameID; },
          [](const Stop& entry) { return "stop:" + entry.gameID; },
          [](const ForceStop& entry) { return "forceStop:" + entry.gameID; },
          [](const Play& entry) { return "play:" + entry.gameID; },
          [](const SaveClip&) { return std::string("saveClip"); },
          [](const OpenStore& entry) { return "openStore:" + std::string(rawValue(entry.store)); },
          [](const QuitStore& entry) { return "quitStore:" + std::string(rawValue(entry.store)); },
          [](const AddGame&) { return std::string("addGame"); },
          [](const OpenApp&) { return std::string("openApp"); },
          [](const Settings&) { return std::string("settings"); },
          [](const Quit&) { return std::string("quit"); },
          [](const Divider&) { return std::string("divider"); },
      },
      value);
}

namespace MenuBarEntries {

// The last section is never empty, so the menu has at least its three app entries, even for a
// state without games, stores or work.
std::vector<MenuBarEntry> menuBar(const ViewState& state, const Date& now, const Frames& frames,
                                  const std::vector<MenuBarEntry>& clips) {
  return joined({nowSection(state, now, frames, clips),
                 playSection(state),
                 storesSection(state),
                 {MenuBarEntry::openApp(), MenuBarEntry::settings(), MenuBarEntry::quit()}});
}

// Takes no time or frame summaries because it shows no status lines. Starting games are left out
// as well, and "Add a Game…" is present even when nothing else is.
std::vector<MenuBarEntry> dock(const ViewState& state) {
  std::vector<MenuBarEntry> running;
  for (const GameItem& game : state.games) {
    if (!isPlaying(game)) continue;
    if (game.closingSince) {
      running.push_back(MenuBarEntry::forceStop(game.id, game.title));
    } else {
      running.push_back(MenuBarEntry::show(game.id, game.title));
      running.push_back(MenuBarEntry::stop(game.id, game.title));
    }
  }
  return joined({running, playSection(state), {MenuBarEntry::addGame()}});
}

std::vector<IdentifiedMenuBarEntry> identified(const std::vector<MenuBarEntry>& entries) {
  std::map<std::string, std::size_t> seen;
  std::vector<IdentifiedMenuBarEntry> out;
  out.reserve(entries.size());
  for (const MenuBarEntry& entry : entries) {
    std::string key = entry.key();
    // The counter starts at 0 for a new key and is raised before it is read, so the first entry
    // keeps the plain key. Three status lines become "status", "status#2" and "status#3". The
    // numbers follow position, so a row's id can change when an earlier row with the same key
    // comes or goes.
    const std::size_t count = ++seen[key];
    if (count > 1) key += "#" + std::to_string(count);
    out.push_back({std::move(key), entry});
  }
  return out;
}

std::vector<MenuBarEntry> joined(const std::vector<std::vector<MenuBarEntry>>& sections) {
  std::vector<MenuBarEntry> out;
  for (const auto& section : sections) {
    if (section.empty()) continue;
    // The divider goes in before a section, and only if something precedes it, so the list never
    // starts or ends with one of these dividers. Sections {a, b}, {} and {c} give a, b, divider,
    // c.
    if (!out.empty()) out.push_back(MenuBarEntry::divider());
    out.insert(out.end(), section.begin(), section.end());
  }
  return out;
}

std::vector<GameItem> recentGames(const ViewState& state) {
  std::vector<GameItem> games;
  for (const GameItem& game : state.games) {
    // Only the installed state passes, so a game that is playing, starting or downloading isn't
    // offered for play.
    if (game.inLibrary && game.state.is<GameState::Installed>()) games.push_back(game);
  }
  // Digits count as numbers, so "Game 2" comes before "Game 10".
  const TitleCollator collator(TitleCollator::Digits::asNumbers);
  std::stable_sort(games.begin(), games.end(), [&](const GameItem& a, const GameItem& b) {
    // Games with a play date go before those without. After this test both have a date or neither
    // has, which is why the next line checks only one of them before reading both.
    if (a.lastPlayed.has_value() != b.lastPlayed.has_value()) return a.lastPlayed.has_value();
    if (a.lastPlayed && *a.lastPlayed != *b.lastPlayed) return *a.lastPlayed > *b.lastPlayed;
    // Decides between never played games and between equal dates. If the titles tie too, the
    // stable sort keeps the order of the state.
    return collator.less(a.title, b.title);
  });
  // Cut only after sorting, so the games dropped are the last in the order and not the last in the
  // state.
  if (games.size() > recentLimit) games.resize(recentLimit);
  return games;
}

std::string playingLine(const GameItem& game, const Date& now) {
  const auto* playing = game.state.as<GameState::Playing>();
  if (!playing) return game.title;
  const double elapsed = now.secondsSince(playing->since);
  // Written as a negation so that a NaN takes this branch too, as does a negative time after the
  // clock was set back. 59 seconds gives the line without a duration, 60 the one with it.
  if (!(elapsed >= firstWholeMinute)) {
    return localized("Playing %@", "Tray menu line of a game that just started playing",
                     {game.title});
  }
  return localized("Playing %@ for %@", "Tray menu line of a game and how long it has played",
                   {game.title, PlaytimeWords::localizedDurationText(elapsed)});
}

// The checks run from left to right: the summary must exist before it is asked for its frame rate,
// and the average must be there before it is read below.
std::optional<std::string> frameRateLine(const std::optional<FrameSummary>& summary) {
  if (!summary || !summary->hasFrameRate() || !summary->averageFPS) return std::nullopt;
  const int whole = LastRunCard::wholeNumber(*summary->averageFPS);
  // The number is turned into text first and then put in place of "%lld" in the localized pattern.
  return Phrase::filled(localized("%lld FPS on average so far",
                                  "Tray menu line of a running game's average frame rate"),
                        "%lld", {std::to_string(whole)});
}

}  // namespace MenuBarEntries

bool isPlaying(const GameItem& game) { return game.state.is<GameState::Playing>(); }

bool isStarting(const GameItem& game) { return game.state.is<GameState::Starting>(); }

// False for a state without games. MachineAwake uses it to decide whether the display must stay
// on.
bool isPlayingOrStarting(const ViewState& state) {
  return std::any_of(state.games.begin(), state.games.end(),
                     [](const GameItem& game) { return isPlaying(game) || isStarting(game); });
}

// Returns copies, so the result doesn't depend on the state living on. MachineAwake asks only
// whether it is empty, so what is filtered out here also stops keeping the system awake.
std::vector<ActivityItem> ongoingWork(const ViewState& state) {
  std::vector<ActivityItem> work;
  for (const ActivityItem& activity : state.activities) {
    if (!activity.finished && !activity.scope.isApp()) work.push_back(activity);
  }
  return work;
}

}  // namespace ombrel

// Covers the fields that equality compares, so equal entries hash alike. A field added to a case
// should be added here too, or entries that differ only in it will collide.
std::size_t std::hash<ombrel::MenuBarEntry>::operator()(
    const ombrel::MenuBarEntry& entry) const noexcept {
  using Entry = ombrel::MenuBarEntry;
  namespace hashing = ombrel::hashing;
  // The generic lambda takes the cases without fields. It is chosen only where no lambda names the
  // type, so a new case with data would compile but hash its data as 0.
  const std::size_t payload =
      std::visit(ombrel::Overloaded{
                     [](const Entry::Status& e) { return hashing::of(e.text); },
                     [](const Entry::Show& e) { return hashing::all(e.gameID, e.title); },
                     [](const Entry::Stop& e) { return hashing::all(e.gameID, e.title); },
                     [](const Entry::ForceStop& e) { return hashing::all(e.gameID, e.title); },
                     [](const Entry::Play& e) { return hashing::all(e.gameID, e.title); },
                     [](const Entry::SaveClip& e) { return hashing::of(e.enabled); },
                     [](const Entry::OpenStore& e) { return hashing::of(e.store); },
                     [](const Entry::QuitStore& e) { return hashing::of(e.store); },
                     [](const auto&) { return std::size_t{0}; },
                 },
                 entry.value);
  // The variant's index is mixed in because Show, Stop, ForceStop and Play of one game have the
  // same payload, as do the cases without fields.
  return hashing::all(entry.value.index(), payload);
}

std::size_t std::hash<ombrel::IdentifiedMenuBarEntry>::operator()(
    const ombrel::IdentifiedMenuBarEntry& entry) const noexcept {
  // The id and the entry both count, as they do in the comparison.
  return ombrel::hashing::all(entry.id, entry.entry);
}
