/*
 * Compares two successive view states, turns what changed into events, and turns events into notes
 * for the player. Notifications::handOff drives this: it reports whether a game is starting or
 * playing, then hands on the events found between the last view and the new one. A posted event
 * passes the player's switches, a check against the ids already seen, and a queue that holds notes
 * during play. Notes are delivered only while the app isn't frontmost. The comparison keeps no
 * state, so each change must be offered once, with the view that directly preceded it.
 */
#include "model/user_notes.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "base/brand.h"
#include "core/localizer.h"
#include "core/preference_store.h"
#include "model/ports/ui_preferences.h"
#include "model/view/view_state.h"

namespace ombrel {

namespace {

using Event = NotifierEvent;

bool isBattlenetStore(Store store) { return store == Store::battlenet || store == Store::battlenetCN; }

std::string name() { return Brand::name; }

// The pointer leads into the given view and is valid only as long as that view is; the same holds
// for activity below.
const StoreItem* firstRow(const ViewState& view, Store store) {
  for (const StoreItem& row : view.stores)
    if (row.store == store) return &row;
  return nullptr;
}

const ActivityItem* activity(const ViewState& view, const std::string& id) {
  for (const ActivityItem& item : view.activities)
    if (item.id == id) return &item;
  return nullptr;
}

}  // namespace

UserNotes::UserNotes(Setup setup) : setup_(std::move(setup)) {
  // The store has to be settled first, because the default preferences are built on it. With
  // neither given, both live in memory and share the same values.
  if (!setup_.store) setup_.store = std::make_shared<MemoryPreferenceStore>();
  if (!setup_.preferences) setup_.preferences = std::make_shared<UIPreferences>(setup_.store);
}

// The id is what post uses to recognise a repeat, so it carries exactly what makes two notes the
// same: a store, a game, an activity, a version or an app id. Two failures of one activity
// therefore make one note, while a second version gets its own.
UserNotes::Note UserNotes::note(const NotifierEvent& event) {
  return std::visit(
      [](const auto& e) -> Note {
        using Case = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Case, Event::StoreReady>) {
          const std::string title = store::title(e.store);
          return {"store-ready-" + std::string(rawValue(e.store)),
                  localized("%@ is ready", {}, {title}),
                  e.opened ? localized("Sign in to %@ in its window to see your games.", {}, {title})
                           : localized("Open it in %@ to sign in and see your games.", {}, {name()})};
        } else if constexpr (std::is_same_v<Case, Event::SetupNeedsYou>) {
          return {"needs-you-" + std::string(rawValue(e.store)),
                  localized("%@ needs you", {}, {store::title(e.store)}),
                  isBattlenetStore(e.store) ? localized("Click Continue in Blizzard’s installer.")
                                            : localized("Open %@ to continue.", {}, {name()})};
        } else if constexpr (std::is_same_v<Case, Event::GameInstalled>) {
          return {"installed-" + e.gameID, localized("%@ is ready to play", {}, {e.title}),
                  e.store ? localized("Installed in %@.", {}, {store::title(*e.store)})
                          : localized("Installed.")};
        } else if constexpr (std::is_same_v<Case, Event::Imported>) {
          if (e.locate)
            return {"imported-" + e.gameID, localized("%@ is copied", {}, {e.title}),
                    localized("In Battle.net, choose Locate the game on its page.")};
          return {"imported-" + e.gameID, localized("%@ is ready to play", {}, {e.title}),
                  localized("Brought over from %@.", {}, {e.source})};
        } else if constexpr (std::is_same_v<Case, Event::TaskFailed>) {
          return {"failed-" + e.activityID, localized("%@ didn’t finish", {}, {e.task}),
                  localized("Open %@ to try again.", {}, {name()})};
        } else if constexpr (std::is_same_v<Case, Event::UpdateReady>) {
          return {"update-" + e.version, localized("%@ %@ is ready", {}, {name(), e.version}),
                  e.downloaded ? localized("It installs when you quit %@.", {}, {name()})
                               : localized("Open %@ to install it.", {}, {name()})};
        } else {
          // This last branch takes whatever kind isn't named above, so a new kind of event needs
          // its own branch before it. The id built here is the one voteAppID reads back.
          std::string body = e.title + " is now Tuned in " + name();
          if (e.version) body += " " + *e.version;
          body += ".";
          return {voteNotePrefix + std::to_string(e.appID), localized("Your vote came true"),
                  body};
        }
      },
      event.value);
}

std::string UserNotes::permissionReason() {
  static const std::string reason =
      localized("%@ can tell you when downloads finish and setups need you.", {}, {name()});
  return reason;
}

// The prefix followed by "12" gives 12. The prefix alone, or with anything but digits after it,
// gives none.
std::optional<std::int64_t> UserNotes::voteAppID(const std::string& noteID) {
  const std::string_view prefix = voteNotePrefix;
  if (noteID.size() <= prefix.size() || !noteID.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = std::string_view(noteID).substr(prefix.size());
  // from_chars would accept a leading minus, so "-5" has to be turned away here.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for 64 signed bits is reported through error and gives none instead of a
  // wrapped value.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Failed tasks have no switch and always pass. The last branch covers installed and imported games
// as well as votes.
bool UserNotes::allowed(const NotifierEvent& event) const {
  const UIPreferences& preferences = *setup_.preferences;
  return std::visit(
      [&](const auto& e) {
        using Case = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Case, Event::StoreReady> ||
                      std::is_same_v<Case, Event::SetupNeedsYou>) {
          return preferences.notifySetup();
        } else if constexpr (std::is_same_v<Case, Event::UpdateReady>) {
          return preferences.notifyUpdates();
        } else if constexpr (std::is_same_v<Case, Event::TaskFailed>) {
          return true;
        } else {
          return preferences.notifyGameReady();
        }
      },
      event.value);
}

void UserNotes::post(const NotifierEvent& event) {
  const Note made = note(event);
  // A switched-off kind isn't remembered, so the note can still come once it is on.
  if (!allowed(event)) return;
  // The id is remembered before the checks below, so a note withheld because the app is frontmost
  // doesn't come up again when the same event is posted later.
  if (!seen_.insert(made.id).second) return;
  if (playing_) {
    queued_.push_back(made);
    return;
  }
  if (frontmost()) return;
  if (setup_.deliver) setup_.deliver(made);
}

// Only a change counts; repeating the current state delivers nothing. When play ends with the app
// frontmost, the waiting notes are dropped, just as post drops them in that case.
void UserNotes::setPlaying(bool playing) {
  if (playing == playing_) return;
  playing_ = playing;
  if (playing_ || queued_.empty()) return;
  // The queue is emptied before anything is delivered, so a deliver that calls back into post
  // can't alter the list being walked.
  std::vector<Note> waiting = std::move(queued_);
  queued_.clear();
  if (frontmost()) return;
  for (const Note& held : waiting)
    if (setup_.deliver) setup_.deliver(held);
}

// A stored value that isn't a boolean counts as not asked.
bool UserNotes::permissionAsked() const {
  const auto stored = setup_.store->object(permissionAskedKey);
  return stored && stored->is_boolean() && stored->get<bool>();
}

void UserNotes::askPermissionOnce() {
  if (permissionAsked()) return;
  // Recorded before asking, so the question isn't put a second time if the request is interrupted
  // or its answer never arrives.
  setup_.store->set(nlohmann::json(true), permissionAskedKey);
  if (setup_.authorize) setup_.authorize();
}

std::vector<NotifierEvent> UserNotes::events(const ViewState& from, const ViewState& to) {
  std::vector<NotifierEvent> found;
  // Stores that finished their set-up.
  for (const StoreItem& row : to.stores) {
    // A store missing from the earlier view gives no event. This keeps a first, empty view from
    // announcing every store that is already set up.
    const StoreItem* old = firstRow(from, row.store);
    if (!old) continue;
    const auto* settingUp = std::get_if<StoreItem::State::SettingUp>(&old->state.value);
    if (!settingUp || settingUp->activityID.empty()) continue;
    if (!row.state.is<StoreItem::State::Ready>() && !row.state.is<StoreItem::State::Open>())
      continue;
    // Assumes the store was opened unless the set-up's own activity still offers to open that same
    // store. The answer picks the wording: sign in to its window, or open it first.
    bool opened = true;
    if (const ActivityItem* work = activity(to, settingUp->activityID); work && work->action) {
      const auto* open = std::get_if<ActivityAction::Open>(&work->action->value);
      if (open && open->store == row.store) opened = false;
    }
    found.push_back({Event::StoreReady{row.store, opened}});
  }
  // Installers waiting for a click.
  for (const ActivityItem& work : to.activities) {
    if (work.finished || !work.action) continue;
    const auto* show = std::get_if<ActivityAction::ShowInstaller>(&work.action->value);
    if (!show) continue;
    const ActivityItem* old = activity(from, work.id);
    // Fires when the installer's action is new or differs from before; an unchanged one was
    // already reported. An activity absent from the earlier view counts as new here, unlike stores
    // and games.
    if (!old || !old->action || !(*old->action == *work.action))
      found.push_back({Event::SetupNeedsYou{show->store}});
  }
  // Games that finished installing or coming over.
  for (const GameItem& game : to.games) {
    if (!game.state.is<GameState::Installed>()) continue;
    const GameItem* old = from.game(game.id);
    if (!old) continue;
    if (old->state.is<GameState::Downloading>()) {
      found.push_back({Event::GameInstalled{game.id, game.title, game.store}});
    } else if (old->state.is<GameState::Importing>()) {
      // The earlier view is asked first, since the finished game may no longer carry where it came
      // from; the new view and then a fixed name stand in.
      std::string source = old->crossOver  ? old->crossOver->app
                           : game.crossOver ? game.crossOver->app
                                            : std::string("CrossOver");
      const bool locate =
          game.store && isBattlenetStore(*game.store) && game.origin == Origin::imported;
      found.push_back({Event::Imported{game.id, game.title, std::move(source), locate}});
    }
  }
  // Work that ended with a new issue of its scope.
  std::vector<const Issue*> newIssues;
  for (const Issue& issue : to.issues) {
    const bool known = std::any_of(from.issues.begin(), from.issues.end(),
                                   [&](const Issue& old) { return old.id == issue.id; });
    if (!known) newIssues.push_back(&issue);
  }
  // Work counts as ended when it is finished or gone from the new view. It is reported as failed
  // only if an issue with a new id shares its scope, so ordinary endings and older issues stay
  // silent.
  for (const ActivityItem& work : from.activities) {
    if (work.finished) continue;
    const ActivityItem* now = activity(to, work.id);
    if (now && !now->finished) continue;
    const auto failed = std::find_if(newIssues.begin(), newIssues.end(),
                                     [&](const Issue* issue) { return issue->scope == work.scope; });
    if (failed != newIssues.end()) found.push_back({Event::TaskFailed{work.id, work.title}});
  }
  // An update that became ready.
  if (to.update.kind == UpdateBadge::Kind::ready && to.update.offered) {
    // The version is part of the comparison: a newer one is announced even if an update was ready
    // before, while a mere change of the downloaded flag is not.
    const bool wasReady = from.update.kind == UpdateBadge::Kind::ready && from.update.offered &&
                          from.update.offered->version == to.update.offered->version;
    if (!wasReady)
      found.push_back(
          {Event::UpdateReady{to.update.offered->version, to.update.offered->downloaded}});
  }
  return found;
}

namespace Notifications {

void handOff(Notifier& notifier, const ViewState& last, const ViewState& view) {
  const bool startsOrPlays = std::any_of(view.games.begin(), view.games.end(), [](const GameItem& g) {
    return g.state.is<GameState::Starting>() || g.state.is<GameState::Playing>();
  });
  // Play is reported before the events, so notes from the very view in which a game starts can
  // already be held back.
  notifier.setPlaying(startsOrPlays);
  for (const NotifierEvent& event : UserNotes::events(last, view)) {
    // Minor events are skipped, not kept for later, until permission has been asked; the others go
    // through regardless.
    if (event.isMinor() && !notifier.wasPermissionAsked()) continue;
    notifier.postEvent(event);
  }
}

}  // namespace Notifications

}  // namespace ombrel
