/*
 * Turns a game row into the sentences and status words its page shows, keeping no state between
 * calls. The state variant picks the wording through std::visit, and the helpers in the unnamed
 * namespace cover stores, CrossOver copies and waiting. Fixed wording goes through localized with
 * its %@ marks filled from a list, so the order of the arguments has to match the sentence. A
 * compatibility line and a game's note pass through as they are. An empty optional means there is
 * no line to show, not that something failed.
 */
#include "ui/game/game_page_copy.h"

#include <cmath>
#include <cstdint>

#include "base/brand.h"
#include "core/localizer.h"
#include "core/store_description.h"
#include "model/task_center.h"
#include "model/view/facts_rows.h"
#include "model/view/missing_game_copy.h"

namespace ombrel::GamePageCopy {
namespace {

// Both Battle.net stores share the same sentences, so a check against just one of the two values
// would miss the other.
bool isBattleNet(Store store) { return store == Store::battlenet || store == Store::battlenetCN; }

// Falls back to a plain name when the game carries no CrossOver record, so callers need no check
// of their own.
std::string crossOverApp(const GameItem& game) {
  return game.crossOver ? game.crossOver->app : std::string("CrossOver");
}

// A row whose label is the English word or its translation; the first one wins.
const LabelRow* row(const GameItem& game, const std::string& english) {
  // The result points into game.labelRows, so it must not outlive the game or a change to its
  // rows. Null means no row matched.
  const std::string translated = localized(english);
  for (const LabelRow& candidate : game.labelRows) {
    if (candidate.label == english || candidate.label == translated) return &candidate;
  }
  return nullptr;
}

// Lowers ASCII letters only: "Yes" becomes "yes", while the bytes of accented or non-Latin UTF-8
// characters pass through untouched.
std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The order decides: a compatibility line wins over any store wording, a game without a store
// starts directly, and the generic sentence comes last.
std::string playHint(const GameItem& game) {
  if (const auto* compat = std::get_if<GameItem::Compat>(&game.support)) return compat->line;
  if (!game.store) return localized("Starts the game directly.");
  const Store store = *game.store;
  if (isBattleNet(store)) return localized("Battle.net opens and starts the game.");
  if (store == Store::steam) return localized("Steam starts the game.");
  const StoreDescription* description = store::descriptor(store);
  // A store without a descriptor is not an error here; it takes the generic sentence below.
  if (description && description->playOpensStore)
    return OpensStoreCopy::launchStep(store::title(store), game.title);
  return localized("%@ starts the game.", "", {store::title(store)});
}

std::optional<std::string> waitingHint(Store store, const std::vector<ActivityItem>& activities) {
  for (const ActivityItem& activity : activities) {
    if (activity.finished) continue;
    const Store* scoped = activity.scope.storeValue();
    // The first unfinished activity that concerns the engine or this very store gives the text, so
    // the order of the list matters. Engine work counts whichever store is waited for.
    if (activity.scope.isEngine() || (scoped && *scoped == store))
      return TaskCenter::waitingText(activity);
  }
  return localized("Waiting for %@ setup to finish.", "", {store::title(store)});
}

}  // namespace

// Every state but Playing and Starting folds into idle, so a step from downloading to installed is
// no phase change and announces nothing.
Phase phase(const GameState& state) {
  if (state.is<GameState::Playing>()) return Phase::playing;
  if (state.is<GameState::Starting>()) return Phase::starting;
  return Phase::idle;
}

std::optional<std::string> storeHint(const GameItem& game,
                                     const std::vector<ActivityItem>& activities) {
  return std::visit(
      [&](const auto& state) -> std::optional<std::string> {
        using T = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<T, GameState::StoreNotSetUp>) {
          return localized("%@ installs %@ in its own space first.", "",
                           {Brand::name, store::title(state.store)});
        } else if constexpr (std::is_same_v<T, GameState::Downloading>) {
          // A download can belong to a game with no store set; the sentence then names "the store"
          // in general.
          const std::string store = game.store ? store::title(*game.store) : localized("the store");
          return localized("Downloading in %@. You can close this window.", "", {store});
        } else if constexpr (std::is_same_v<T, GameState::Importing>) {
          const std::string app = crossOverApp(game);
          // The sentence names the app twice, so it is passed twice.
          return localized("Copying from %@. Nothing in %@ changes.", "", {app, app});
        } else if constexpr (std::is_same_v<T, GameState::WaitingForStore>) {
          return waitingHint(state.store, activities);
        } else if constexpr (std::is_same_v<T, GameState::Starting> ||
                             std::is_same_v<T, GameState::Playing>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, GameState::NotInstalled>) {
          // Without a store there is no place to send the player for the install, so no hint is
          // given.
          if (!game.store) return std::nullopt;
          const Store store = *game.store;
          if (isBattleNet(store))
            return localized("Battle.net opens. Install %@ there; %@ notices when it’s done.", "",
                             {game.title, Brand::name});
          if (store == Store::steam)
            return localized(
                "Steam opens on the game’s page. Install it there; %@ notices when it’s done.", "",
                {Brand::name});
          return localized("%@ opens. Install %@ there; %@ notices when it’s done.", "",
                           {store::title(store), game.title, Brand::name});
        } else if constexpr (std::is_same_v<T, GameState::Missing>) {
          return MissingGameCopy::detail(game);
        } else {
          // States not named above, Installed among them, explain how the game starts.
          return playHint(game);
        }
      },
      game.state.value);
}

FactLines factLines(const GameItem& game, bool lastPlayed) {
  FactLines lines;
  if (const LabelRow* online = row(game, "Online")) {
    // A help text replaces the short form. Without one, a value of "Yes" reads "Online: yes."
    lines.online = online->help ? *online->help
                                : localized("Online: %@.", "", {lowered(online->value)});
  }
  if (const LabelRow* played = row(game, "Played")) {
    // A "Played" row wins over the counted playtime, which is used from 60 up; at 59 there is no
    // played line.
    lines.played = localized("Played %@.", "", {played->value});
  } else if (game.playtime >= 60) {
    lines.played =
        localized("Played %@.", "", {PlaytimeWords::localizedDurationText(game.playtime)});
  } else {
    // Leaving here matters: the code below appends to lines.played and dereferences it, so it must
    // hold a value by then.
    return lines;
  }
  if (lastPlayed && !game.labelRows.empty()) {
    if (const LabelRow* last = row(game, "Last played"))
      *lines.played += localized(" Last played %@.", "", {dayPhrase(last->value)});
  }
  return lines;
}

std::string sourceLine(const GameItem& game) {
  if (game.store) return store::title(*game.store);
  if (game.origin == Origin::imported) return localized("From %@", "", {crossOverApp(game)});
  return localized("Added by you");
}

std::string statusWord(const GameItem& game) {
  return std::visit(
      [&](const auto& state) -> std::string {
        using T = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<T, GameState::StoreNotSetUp> ||
                      std::is_same_v<T, GameState::NotInstalled>) {
          return localized("Not installed");
        } else if constexpr (std::is_same_v<T, GameState::Downloading>) {
          return FactsRows::progressWord(localized("Downloading"), state.fraction);
        } else if constexpr (std::is_same_v<T, GameState::Importing>) {
          return FactsRows::progressWord(localized("Copying"), state.fraction);
        } else if constexpr (std::is_same_v<T, GameState::WaitingForStore> ||
                             std::is_same_v<T, GameState::Installed>) {
          // A game waiting for its store already counts as installed here; storeHint is what tells
          // about the wait.
          return localized("Installed");
        } else if constexpr (std::is_same_v<T, GameState::Starting>) {
          return localized("Starting");
        } else if constexpr (std::is_same_v<T, GameState::Playing>) {
          return localized("Playing");
        } else if constexpr (std::is_same_v<T, GameState::NeedsAttention>) {
          return localized("Needs attention");
        } else if constexpr (std::is_same_v<T, GameState::InCrossOver>) {
          return localized("In %@", "", {crossOverApp(game)});
        } else {
          return MissingGameCopy::label(game);
        }
      },
      game.state.value);
}

std::optional<std::string> storeStaysOpen(const GameItem& game) {
  if (!game.store) return std::nullopt;
  if (isBattleNet(*game.store)) return localized("Battle.net stays open while you play.");
  if (*game.store == Store::steam)
    return localized("Steam stays open while you play. Your game needs it.");
  return localized("%@ stays open while you play.", "", {store::title(*game.store)});
}

std::vector<std::string> playingLines(const GameItem& game,
                                      const std::optional<std::string>& debugLoggingLine,
                                      const std::optional<std::string>& engineNote) {
  std::vector<std::string> lines;
  if (auto store = storeStaysOpen(game)) lines.push_back(std::move(*store));
  if (engineNote) lines.push_back(*engineNote);
  if (debugLoggingLine) lines.push_back(*debugLoggingLine);
  return lines;
}

std::string duration(double seconds) {
  // Not a number, or below zero, counts as no time at all.
  const double whole = std::isfinite(seconds) && seconds > 0 ? std::trunc(seconds / 60) : 0;
  // The cap keeps the conversion within the range of int64, since converting a larger double is
  // undefined behaviour.
  const auto minutes = whole > 9e15 ? std::int64_t(9e15) : static_cast<std::int64_t>(whole);
  if (minutes < 60) return localized("%@ min", "", {std::to_string(minutes)});
  // 7500 seconds are 125 minutes, which read "2 h 5 min".
  return localized("%@ h %@ min", "",
                   {std::to_string(minutes / 60), std::to_string(minutes % 60)});
}

std::string playingFor(double seconds) {
  // The comparison is negated on purpose of its result for a NaN: it is false for every
  // comparison, so NaN also ends up as plain "Playing".
  if (!(seconds >= 60)) return localized("Playing");
  return localized("Playing for %@", "", {duration(seconds)});
}

std::string playedFor(double seconds) { return localized("Played %@", "", {duration(seconds)}); }

// The day word may arrive in English or already translated, so both forms are compared. Anything
// else gets the "on" form.
std::string dayPhrase(const std::string& dayWord) {
  if (dayWord == "Today" || dayWord == localized("Today")) return localized("today");
  if (dayWord == "Yesterday" || dayWord == localized("Yesterday")) return localized("yesterday");
  return localized("on %@", "", {dayWord});
}

std::vector<std::string> lastTestedLines(const std::optional<TuningProfile::Tested>& tested) {
  return testedLines(tested);
}

std::optional<std::string> summary(const GameItem& game) {
  // An empty note counts as no note and falls through to the standard sentence.
  if (game.note && !game.note->empty()) return *game.note;
  const auto* compat = std::get_if<GameItem::Compat>(&game.support);
  // The standard sentence promises that the game runs, so it is kept from games that are blocked
  // and from those the player did not add.
  if (game.origin != Origin::added || (compat && compat->blocksPlay)) return std::nullopt;
  return localized("Added by you. %@ runs it with its standard settings; we haven’t tested it yet.",
                   "", {Brand::name});
}

std::optional<std::string> announcement(Phase from, Phase to, const std::string& title) {
  if (from == to) return std::nullopt;
  switch (to) {
    case Phase::starting:
      return localized("%@ is starting.", "", {title});
    case Phase::playing:
      return localized("%@ is running.", "", {title});
    case Phase::idle:
      // Only a game that was playing can close; a start that falls back to idle stays silent.
      if (from == Phase::playing) return localized("%@ closed.", "", {title});
      return std::nullopt;
  }
  // Reached only by a value outside the enum; it gives every path a return.
  return std::nullopt;
}

std::string frameRatesText(const PlayerFrameRateLine& line) {
  // The first piece ends in a space that the second relies on, so a translation has to keep it.
  const std::string start = localized("On %@, %@ players shared a typical ", "",
                                      {line.chip, std::to_string(line.players)});
  if (line.low)
    return start + localized("%@ frames a second (1% low %@).", "",
                             {std::to_string(line.fps), std::to_string(*line.low)});
  return start + localized("%@ frames a second.", "", {std::to_string(line.fps)});
}

}  // namespace ombrel::GamePageCopy
