/*
 * Turns a game into the row the list shows, in two steps: `inputs` copies out of the model and the
 * build context what concerns this one game, and `item` works the row out from the game, those
 * inputs and the context. The split serves GameRowCache, which keeps a row while the game and its
 * inputs compare equal. So whatever `item` reads beyond these two has to be a fact the cache
 * tracks for all rows at once, such as the engine features or the artwork setting; otherwise a
 * kept row would go stale. Within `item` the state and button are settled first, and later steps
 * read them back from the row.
 */
#include "model/view/game_rows.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <variant>

#include "compat/compat_db.h"
#include "compat/compat_labels.h"
#include "core/localizer.h"
#include "core/row_values.h"
#include "model/app_model.h"
#include "model/view/facts_rows.h"

namespace ombrel::GameRows {

namespace {

// The earliest date there is: when a running game's start was never recorded.
constexpr Date distantPast{-63114076800.0};

// The first activity whose scope names this game, or null. The pointer goes into `active`, so it
// lasts only as long as that list is left alone.
const ActivityItem* ownActivity(const std::vector<ActivityItem>& active, const std::string& id) {
  for (const ActivityItem& activity : active) {
    const std::string* scoped = activity.scope.gameID();
    if (scoped && *scoped == id) return &activity;
  }
  return nullptr;
}

// An activity counts when it is a bring-over scoped to this game, or when its title is the
// bring-over title, in plain English or translated. Store setups are passed over before titles are
// compared, so one can never match by its title.
const ActivityItem* bringOverActivity(const std::vector<ActivityItem>& active, const Game& game) {
  if (active.empty()) return nullptr;
  const std::string plain = "Bringing over " + game.title;
  const std::string translated = AppModel::bringingOverTitle(game.title);
  for (const ActivityItem& activity : active) {
    if (activity.kind == ActivityItem::Kind::storeSetup) continue;
    const std::string* scoped = activity.scope.gameID();
    if (activity.kind == ActivityItem::Kind::bringingOver && scoped && *scoped == game.id.rawValue)
      return &activity;
    if (activity.title == plain || activity.title == translated) return &activity;
  }
  return nullptr;
}

bool startsDirectly(const Game& game) {
  return game.launch && std::holds_alternative<DirectLaunch>(game.launch->value);
}

// The order decides: a missing or installed game never gets as far as the candidate, and a
// candidate goes before the store. A store game that is not installed but has a candidate gives
// `bringOver`, not `install`.
PrimaryAction::Kind defaultKind(const Game& game, bool hasCandidate) {
  if (std::holds_alternative<InstallState::Missing>(game.state.value))
    return PrimaryAction::Kind::locate;
  if (std::holds_alternative<InstallState::Installed>(game.state.value))
    return PrimaryAction::Kind::play;
  if (hasCandidate) return PrimaryAction::Kind::bringOver;
  return game.store ? PrimaryAction::Kind::install : PrimaryAction::Kind::none;
}

PrimaryAction actionOf(PrimaryAction::Kind kind) {
  switch (kind) {
    case PrimaryAction::Kind::install:
      return PrimaryAction::install();
    case PrimaryAction::Kind::bringOver:
      return PrimaryAction::bringOver();
    case PrimaryAction::Kind::play:
      return PrimaryAction::play();
    case PrimaryAction::Kind::locate:
      return PrimaryAction::locate();
    default:
      return PrimaryAction::none();
  }
}

// Casts the variant's index straight to the enum, so the enumerators of FactsRows::State must
// stand in the same order as the alternatives of GameState. A state added to one needs the same
// place in the other.
FactsRows::State factsState(const GameState& state) {
  return static_cast<FactsRows::State>(state.value.index());
}

// Also empty for a download or copy whose own fraction is unset, as `item` makes for an updating
// game.
std::optional<double> progressFraction(const GameState& state) {
  if (const auto* down = state.as<GameState::Downloading>()) return down->fraction;
  if (const auto* copying = state.as<GameState::Importing>()) return copying->fraction;
  return std::nullopt;
}

std::optional<std::int64_t> positive(std::int64_t value) {
  if (value > 0) return value;
  return std::nullopt;
}

}  // namespace

// Tries the game's own number, then the profile's first one, then the digits of a "steam:" id. A
// number on the game that is zero or negative skips the profile and goes on to the id. "steam:620"
// gives 620; "steam:620x" gives nothing, because the parse has to end at the last character.
std::optional<std::int64_t> reportSteamAppID(const Game& game) {
  if (game.steamAppID) {
    if (auto id = positive(*game.steamAppID)) return id;
  } else if (game.profile && !game.profile->match.steamAppIDs.empty()) {
    if (auto id = positive(game.profile->match.steamAppIDs.front())) return id;
  }
  constexpr std::string_view prefix = "steam:";
  const std::string& raw = game.id.rawValue;
  if (!raw.starts_with(prefix)) return std::nullopt;
  const char* first = raw.data() + prefix.size();
  const char* last = raw.data() + raw.size();
  // from_chars takes no "+", and a "-" gives a number below 1; overflow is an error.
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return positive(value);
}

// A choice made for the game goes before its Steam number. With Steam artwork off, a Steam choice
// falls back to the label, while a chosen file is shown whatever the setting.
GameItem::Art artSource(const Game& game, bool steamArtwork) {
  if (game.artwork) {
    if (const auto* steam = std::get_if<ArtChoice::Steam>(&game.artwork->value))
      return steamArtwork ? GameItem::Art::steam(steam->appID) : GameItem::Art::label();
    if (const auto* file = std::get_if<ArtChoice::File>(&game.artwork->value))
      return GameItem::Art::file(file->file.url(game.bottle));
    return GameItem::Art::label();
  }
  if (steamArtwork && game.steamAppID && *game.steamAppID > 0)
    return GameItem::Art::steam(*game.steamAppID);
  return GameItem::Art::label();
}

// `context.model` must not be null. A lookup that finds nothing leaves its field at the default,
// which `item` reads as "not so" or "not known".
Inputs inputs(const Game& game, const ViewState::Context& context) {
  const AppModel& model = *context.model;
  const std::string& id = game.id.rawValue;
  Inputs in;
  // Looked up only for games that are not installed, so an installed game's row never carries
  // candidate details.
  if (!game.isInstalled()) {
    auto found = context.candidates.find(id);
    if (found != context.candidates.end()) in.candidate = found->second;
  }
  in.runs = model.running->games.contains(id);
  if (auto opening = model.openingWindows->find(id); opening != model.openingWindows->end())
    in.opening = opening->second;
  if (auto launch = model.launches->find(id); launch != model.launches->end())
    in.launch = launch->second;
  if (auto since = model.playingSince->find(id); since != model.playingSince->end())
    in.playingSince = since->second;
  in.ownActivity = ownActivity(context.active, id) != nullptr;
  if (in.ownActivity) {
    const ActivityItem::Scope own = ActivityItem::Scope::game(id);
    // Looks through all activities, since the first one scoped to the game may be something other
    // than its removal.
    in.removing = std::any_of(context.active.begin(), context.active.end(),
                              [&](const ActivityItem& activity) {
                                return activity.scope == own && activity.id.starts_with("remove#");
                              });
  }
  if (const ActivityItem* bringing = bringOverActivity(context.active, game)) {
    in.bringingOver = true;
    in.bringingFraction = RowValues::fraction(bringing->fraction);
  }
  if (!context.active.empty()) {
    const ActivityItem::Scope own = ActivityItem::Scope::game(id);
    // The first overlapping activity settles both flags. If one with another scope stands before
    // the game's own, the game counts as blocked from elsewhere.
    for (const ActivityItem& activity : context.active) {
      if (!activity.scope.overlaps(own, context.storeOf)) continue;
      in.blocked = true;
      in.blockedElsewhere = activity.scope != own;
      break;
    }
  }
  if (game.store) {
    in.bottleReady = model.bottleReady->contains(*game.store);
    in.clientReady = model.clientReady->contains(*game.store);
  }
  if (auto issue = context.gameIssues.find(id); issue != context.gameIssues.end())
    in.issueID = issue->second.id;
  if (auto played = model.playtime->seconds.find(id); played != model.playtime->seconds.end())
    in.playtime = RowValues::seconds(played->second);
  if (auto at = model.playtime->lastPlayed.find(id); at != model.playtime->lastPlayed.end())
    in.playedAt = at->second;
  if (auto closing = model.closing->find(id); closing != model.closing->end())
    in.closing = closing->second;
  if (auto windowless = model.windowless->find(id); windowless != model.windowless->end())
    in.windowless = windowless->second;
  return in;
}

GameItem item(const Game& game, const ViewState::Context& context) {
  return item(game, inputs(game, context), context);
}

// `in` must have been gathered for this same game. `candidate` points into it, and the row takes
// copies of what it needs.
GameItem item(const Game& game, const Inputs& in, const ViewState::Context& context) {
  const std::string& id = game.id.rawValue;
  const ImportCandidate* candidate = in.candidate ? &*in.candidate : nullptr;
  const bool runs = in.runs;
  const bool launching = in.launch.has_value();
  const PrimaryAction::Kind fallback = defaultKind(game, candidate != nullptr);
  // While an activity blocks the game, the button keeps the title it would have had but can't be
  // pressed.
  const PrimaryAction usual = in.blocked
                                  ? PrimaryAction::disabled(PrimaryAction::buttonTitle(fallback))
                                  : actionOf(fallback);

  GameItem row;
  row.id = id;
  row.title = game.title;
  row.origin = game.origin;
  row.store = game.store;

  // The first branch that holds wins, so the order is the rule: a running process outranks a
  // launch, a launch outranks copying or removing, and these outrank what the library says of the
  // install. `opening` counts only while the game runs.
  if (runs && in.opening) {
    row.state = GameState::starting(*in.opening);
    row.primary = PrimaryAction::disabled(localized("Starting…"));
  } else if (runs) {
    row.state = GameState::playing(in.playingSince.value_or(distantPast));
    row.primary = PrimaryAction::showGame();
  } else if (launching) {
    row.state = GameState::starting(*in.launch);
    row.primary = PrimaryAction::disabled(localized("Starting…"));
  } else if (in.bringingOver) {
    row.state = GameState::importing(in.bringingFraction);
    row.primary = PrimaryAction::disabled(localized("Copying…"));
  } else if (in.removing) {
    // Not "Folder missing": the uninstaller took the folder and the removal goes on.
    row.state = GameState::installed();
    row.primary = PrimaryAction::disabled(localized("Removing…"));
  } else if (std::holds_alternative<InstallState::Missing>(game.state.value)) {
    row.state = GameState::missing();
    row.primary =
        startsDirectly(game) ? PrimaryAction::locate() : PrimaryAction::disabled(localized("Play"));
  } else if (std::holds_alternative<InstallState::Updating>(game.state.value)) {
    row.state = GameState::downloading(std::nullopt);
    row.primary = PrimaryAction::disabled(localized("Downloading"));
  } else if (game.store && in.blocked && in.blockedElsewhere) {
    row.state = GameState::waitingForStore(*game.store);
    row.primary = PrimaryAction::disabled(PrimaryAction::buttonTitle(fallback));
  } else if (game.store && (!in.bottleReady || !in.clientReady)) {
    row.state = GameState::storeNotSetUp(*game.store);
    row.primary = in.ownActivity
                      ? PrimaryAction::disabled(localized("Set Up ") + store::title(*game.store))
                      : PrimaryAction::setUpStore(*game.store);
  } else if (game.isInstalled()) {
    row.state = GameState::installed();
    row.primary = usual;
  } else if (candidate) {
    row.state = GameState::inCrossOver();
    row.primary = usual;
  } else {
    row.state = GameState::notInstalled();
    row.primary = usual;
  }

  // Replaces the state but leaves the button chosen above. The steps below see the new state: a
  // missing game with an issue gets neither the drive nor the program detail.
  if (!runs && !launching && in.issueID) row.state = GameState::needsAttention(*in.issueID);

  std::optional<CompatLabel> label;
  // A label is worked out only for a game without a profile; the compatibility database must then
  // be there, as it is dereferenced.
  if (game.profile) {
    row.support = game.profile->support;
    row.searchTerms = game.profile->searchTerms;
  } else {
    label = CompatLabels::label(game, context.features, *context.compatDB);
    row.support = GameItem::Compat{label->tag, label->line, label->blocksPlay};
  }
  // Takes away only play and install. A blocked game can still be located or brought over, and a
  // running one still shown.
  if (label && label->blocksPlay &&
      (row.primary.kind == PrimaryAction::Kind::play ||
       row.primary.kind == PrimaryAction::Kind::install))
    row.primary = PrimaryAction::none();

  row.number = game.number.value_or(0);
  row.note = FactsRows::supportNote(game, label);
  if (game.profile && !game.profile->tips.empty()) {
    const TuningProfile::Tip& tip = game.profile->tips.front();
    row.tip = GameTip{game.profile->id + "-tip", tip.text, tip.code, tip.credit};
  }
  row.art = artSource(game, context.steamArtwork);
  // A candidate is enough to count as in the library, and so is any install state but
  // `NotInstalled`, missing and updating included.
  row.inLibrary = runs || launching || candidate || game.origin == Origin::added ||
                  game.origin == Origin::imported || game.inYourGames ||
                  !std::holds_alternative<InstallState::NotInstalled>(game.state.value);

  row.playtime = in.playtime;
  // Play counted by the app is as recent as what the library (a store's own record) says.
  row.lastPlayed = game.lastPlayedAt;
  if (in.playedAt && (!row.lastPlayed || *in.playedAt > *row.lastPlayed))
    row.lastPlayed = in.playedAt;

  // Depends on the candidate, not the state, so the details are there while the game is being
  // copied too.
  if (candidate) {
    CrossOverInfo info;
    info.bottle = candidate->bottleLabel();
    info.size = candidate->sizeBytes;
    info.sameVolume = candidate->sameVolume;
    info.app = candidate->source.appName();
    info.volume = CrossOverInfo::volumeName(candidate->folder());
    row.crossOver = std::move(info);
  }
  if (game.profile) {
    row.caveat = game.profile->caveat;
    row.lastTested = game.profile->lastTested;
  }
  // Has to follow the merge of the two last-played times above: a time from either source rules
  // out a first session.
  row.firstSession = row.playtime == 0 && !row.lastPlayed;
  if (runs) {
    // Closing goes before windowless, so at most one of the two is set, and neither once the game
    // has stopped running.
    row.closingSince = in.closing;
    if (!row.closingSince) row.windowlessSince = in.windowless;
  }
  if (row.state.is<GameState::Missing>()) {
    row.driveNotConnected = game.driveNotConnected;
    const auto* missing = std::get_if<InstallState::Missing>(&game.state.value);
    // Names the program only when the folder is there and the drive is not the cause. A path
    // ending in "Foo/foo.exe" gives "foo.exe".
    if (missing && missing->folderThere && !row.driveNotConnected)
      row.programMissing = std::visit(
          [](const auto& where) { return std::filesystem::path(where.path).filename().string(); },
          missing->path.value());
  }
  row.steamAppID = reportSteamAppID(game);
  row.storesScanned = context.storesScanned;

  // Filled from the finished row rather than from the inputs, so the fact rows agree with the
  // state, playtime and last-played time shown. It has to stay after every step that sets those.
  FactsRows::Row facts;
  facts.store = row.store;
  facts.origin = row.origin;
  facts.state = factsState(row.state);
  facts.fraction = progressFraction(row.state);
  if (row.crossOver) facts.crossOverApp = row.crossOver->app;
  facts.driveNotConnected = row.driveNotConnected.has_value();
  facts.programMissing = row.programMissing.has_value();
  facts.playtime = row.playtime;
  facts.lastPlayed = row.lastPlayed;
  row.labelRows = FactsRows::factsRows(game, facts, context.facts);
  return row;
}

}  // namespace ombrel::GameRows
