/*
 * Works out what the onboarding pages show and allow from a ViewState, the player's choices and
 * the time, and returns plain values without drawing or changing the app. The machine check, the
 * sources and the set-up each turn the view's facts into rows, texts or maps. On the set-up page
 * rows() comes first, and storeToOpen() and progress() then read the rows it made. On the sources
 * page an entry from found() is what storesToSetUp() and importDetail() work on. The rest is
 * motion and geometry: the drift clock's time becomes a phase, the phase a transform, and the
 * wall's sizes all follow from its column count.
 */
#include "ui/onboarding/onboarding_logic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/brand.h"
#include "base/byte_count.h"
#include "core/localizer.h"
#include "core/store_description.h"
#include "engine/engine_features.h"
#include "model/app_model.h"
#include "ui/kit/elapsed_time.h"

namespace ombrel {

namespace {

std::string name() { return std::string(Brand::name); }
// Gives the enumerator's numeric value, so isForward() depends on the order in which
// OnboardingState declares its states.
int order(OnboardingState state) { return static_cast<int>(state); }

// The pointer leads into view.stores, so it must not outlive the view. Null means the view doesn't
// list the store, and callers treat that as a store that isn't set up.
const StoreItem* itemOf(const ViewState& view, Store store) {
  for (const StoreItem& item : view.stores)
    if (item.store == store) return &item;
  return nullptr;
}

// "Steam and Battle.net", "Steam, GOG and EA".
std::string listOf(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  if (names.size() == 1) return names.front();
  std::string joined;
  // Joins all names but the last with commas; the localized pattern then adds the last. For Steam,
  // GOG and EA the loop makes "Steam, GOG" and the result is "Steam, GOG and EA".
  for (std::size_t i = 0; i + 1 < names.size(); ++i) joined += (i ? ", " : "") + names[i];
  return localized("%@ and %@", "", {joined, names.back()});
}

}  // namespace

// ---- Layout.

namespace OnboardingLayout {

RailState railState(int step, int shown) {
  if (step < shown) return RailState::done;
  if (step == shown) return RailState::current;
  return RailState::upcoming;
}

// Step 4 has no case of its own: it and any number outside 1 to 3 read as "Getting ready".
std::string stepTitle(int step) {
  switch (step) {
    case 1:
      return localized("Welcome");
    case 2:
      return localized("Your computer");
    case 3:
      return localized("Your games");
    default:
      return localized("Getting ready");
  }
}

std::string stepCaption(std::optional<int> step) {
  if (!step) return localized("Before you start");
  return localized("Step %@ of %@", "", {std::to_string(*step), std::to_string(stepCount)});
}

// The int turns into a filled optional, so this takes the numbered caption and not "Before you
// start".
std::string stepAccessibilityLabel(int step) {
  return stepCaption(step) + ", " + stepTitle(step);
}

// No value means the page gets no Back. Work on the app itself holds the player on the machine
// check, but doesn't stop the way back from the sources.
std::optional<OnboardingState> backTarget(OnboardingState from, bool appBusy) {
  switch (from) {
    case OnboardingState::mac:
      if (appBusy) return std::nullopt;
      return OnboardingState::welcome;
    case OnboardingState::sources:
      return OnboardingState::mac;
    default:
      return std::nullopt;
  }
}

}  // namespace OnboardingLayout

namespace OnboardingMotion {

// Staying on the same state counts as forward.
bool isForward(OnboardingState from, OnboardingState to) { return order(to) >= order(from); }

// The rail starts one step behind in the direction of travel: step 2 starts from 1 going forward
// and from 3 going back. The limits let it start just outside the four steps, at 0 before the
// first and at 5 after the last.
int railStart(int current, bool forward) {
  return forward ? std::max(current - 1, 0) : std::min(current + 1, 5);
}

}  // namespace OnboardingMotion

// ---- Flow.

namespace OnboardingFlow {

bool showsSkip(OnboardingState shown, std::optional<bool> rosetta) {
  switch (shown) {
    case OnboardingState::moveApp:
    case OnboardingState::welcome:
      return true;
    case OnboardingState::mac:
      // An empty optional also differs from false, so Skip shows while the check is still running
      // and goes away only once Rosetta is known to be missing.
      return rosetta != false;
    default:
      return false;
  }
}

bool appBusy(const ViewState& view) {
  return std::ranges::any_of(view.activities, [](const ActivityItem& item) {
    // Finished activities can still be in the list, so being listed isn't enough to count as busy.
    return item.scope.isApp() && !item.finished;
  });
}

bool tryDirectX12(const ViewState& view) {
  return view.engine.displayedFeatures().contains(EngineFeature::dxmtD3D12Experimental);
}

// Unknown progress gives an empty text instead of 0 percent.
std::string percentValue(std::optional<double> progress) {
  if (!progress) return {};
  // NaN has to be caught first: clamp would hand it through, and lround has no defined result for
  // it. A progress of 0.456 becomes 46, and 1.2 is held at 100.
  const double value = std::isnan(*progress) ? 0 : std::clamp(*progress, 0.0, 1.0);
  return localized("%@ percent", "", {std::to_string(std::lround(value * 100))});
}

std::string percentText(double progress) {
  const double value = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
  return std::to_string(std::lround(value * 100)) + "%";
}

}  // namespace OnboardingFlow

// The DirectX 12 choice changes only the wording of the middle line; its kind stays partly either
// way.
std::vector<WelcomeLine> welcomeLines(bool tryDirectX12) {
  return {
      {WelcomeLine::Kind::works, localized("**Works with** many DirectX 10 and 11 games.")},
      {WelcomeLine::Kind::partly,
       tryDirectX12 ? localized("**Experimental** for games that only use DirectX 12, with Try "
                                "DirectX 12 in a game’s settings.")
                    : localized("**Doesn’t yet run** games that only use DirectX 12.")},
      {WelcomeLine::Kind::never,
       localized("**Won’t run** games with kernel-level anti-cheat, such as Valorant and "
                 "Fortnite.")},
  };
}

// ---- The machine check.

namespace MacCheckStep {

// The activity is recognised by its title, so whatever starts the install must use this same
// AppModel title, or the row's note and rosettaFailed() lose track of it.
bool installingRosetta(const ViewState& view) {
  const std::string title = AppModel::installingRosettaTitle();
  return std::ranges::any_of(view.activities, [&](const ActivityItem& item) {
    return !item.finished && item.scope.isApp() && item.title == title;
  });
}

// A running install outranks the issue, so an issue left from an earlier try doesn't show as a
// failure during the next one.
bool rosettaFailed(const ViewState& view) {
  return !installingRosetta(view) &&
         std::ranges::any_of(view.issues, [](const Issue& issue) {
           return issue.code == IssueCode::rosettaMissing;
         });
}

namespace {

MacRow rosettaRow(const ViewState& view, bool askedForRosetta) {
  const MacCheck& mac = view.mac;
  MacRow rosetta{.label = localized("Rosetta")};
  // Three cases: no value is still checking and gets no mark, true is installed, false is missing.
  if (!mac.rosetta) {
    rosetta.value = localized("Checking…");
  } else if (*mac.rosetta) {
    rosetta.mark = MacRow::Mark::ok;
    rosetta.value = localized("Installed");
  } else {
    rosetta.mark = MacRow::Mark::blocked;
    rosetta.value = localized("Needed to run Windows games.");
    // A failure comes before the advice to follow the prompt, since askedForRosetta can still be
    // true after the attempt has failed.
    if (rosettaFailed(view))
      rosetta.notes.push_back(
          localized("Rosetta isn’t installed yet. Press Install Rosetta to see Apple’s prompt."));
    else if (askedForRosetta || installingRosetta(view))
      rosetta.notes.push_back(localized(
          "Follow Apple’s prompt, then come back. Didn’t see it? Press Install Rosetta again."));
    rosetta.checkAgain = true;
  }
  return rosetta;
}

MacRow thirtyTwoBitRow(const MacCheck& mac) {
  MacRow row{.label = localized("32-bit games")};
  // A half without a result counts as missing here. rows() calls this once at least one of the two
  // has a result.
  const bool wine = mac.wine32.value_or(false);
  const bool graphics = mac.graphics32.value_or(false);
  if (wine && graphics) {
    row.mark = MacRow::Mark::ok;
    row.value = localized("Wine’s 32-bit half and 32-bit graphics are installed.");
    return row;
  }
  row.mark = MacRow::Mark::warning;
  if (!wine && !graphics)
    row.value = localized("Wine’s 32-bit half and the 32-bit graphics drivers are missing.");
  else if (!wine)
    row.value = localized("Wine’s 32-bit half is missing.");
  else
    row.value = localized("The 32-bit graphics drivers are missing.");
  row.notes.push_back(localized(
      "Most installers and many older games are 32-bit programs and won’t start without them. "
      "Install the wine32:i386 and libgl1-mesa-dri:i386 packages, then check again."));
  row.checkAgain = true;
  return row;
}

}  // namespace

// Makes four rows in a fixed order, computer, system, 32-bit or Rosetta, and storage, whatever is
// known so far. A fact that isn't in yet reads "Checking…" in its own row, so the list keeps its
// length while results arrive.
std::vector<MacRow> rows(const ViewState& view, bool askedForRosetta) {
  const MacCheck& mac = view.mac;
  const bool finished = mac.isComplete();
  const std::string checking = localized("Checking…");
  std::vector<MacRow> made;

  // A processor's name is long here; it reads in the face of the rows beside it.
  MacRow machine{.label = localized("Computer"), .style = MacRow::Style::body};
  if (finished && !mac.chip.empty()) {
    machine.mark = mac.lowMemory() ? MacRow::Mark::warning : MacRow::Mark::ok;
    machine.value =
        localized("%@ with %@ GB of memory", "", {mac.chip, std::to_string(mac.memoryGB)});
    if (mac.lowMemory())
      machine.notes.push_back(localized(
          "This computer has little memory to spare, so games take longer to load and hitch "
          "more often. Each app you quit gives the game more room."));
  } else {
    machine.value = checking;
  }
  made.push_back(std::move(machine));

  MacRow system{.label = localized("Linux")};
  if (finished && !mac.macOS.empty()) {
    system.value = mac.macOS;
    if (!mac.macOSSupported) {
      system.mark = MacRow::Mark::blocked;
      system.notes.push_back(localized(
          "%@’s engine needs a newer system. Install your distribution’s updates, then check "
          "again.",
          "", {name()}));
    } else {
      system.mark = MacRow::Mark::ok;
    }
  } else {
    system.value = checking;
  }
  made.push_back(std::move(system));

  // An optional equals a bool only when it holds that value. So an unknown rosetta takes the
  // second branch, as does a true one while neither 32-bit result is in, and only a known false
  // reaches the Rosetta row.
  if (mac.rosetta == true && (mac.wine32 || mac.graphics32)) {
    // No Rosetta here: what 32-bit Windows programs need takes its row.
    made.push_back(thirtyTwoBitRow(mac));
  } else if (mac.rosetta != false) {
    // Still being checked: the row it will be, not one of another system.
    made.push_back(MacRow{.label = localized("32-bit games"), .value = checking});
  } else {
    made.push_back(rosettaRow(view, askedForRosetta));
  }

  MacRow storage{.label = localized("Storage")};
  if (finished && mac.freeBytes) {
    storage.mark = mac.lowSpace() ? MacRow::Mark::warning : MacRow::Mark::ok;
    storage.value = localized("%@ free", "", {ByteCount::fileText(*mac.freeBytes)});
    if (mac.lowSpace()) storage.notes.push_back(localized("Most games need 50 to 150 GB."));
  } else if (finished) {
    // The check is over but gave no number. The row gets no mark, so unreadable space shows
    // neither as fine nor as a warning.
    storage.value = localized("Couldn’t read the free space.");
  } else {
    storage.value = checking;
  }
  made.push_back(std::move(storage));
  return made;
}

Action action(const MacCheck& check) {
  // A missing Rosetta comes before all other results. The button stays enabled even while an
  // install is under way, because the row's note tells the player to press it again if the prompt
  // didn't show.
  if (check.rosetta == false) return {.installRosetta = true, .enabled = true};
  return {.installRosetta = false, .enabled = check.ready()};
}

}  // namespace MacCheckStep

// ---- Sources.

namespace SourcesStep {

// Passes on each store the view lists, whatever its state; onboardingSource::offered() makes the
// choice and the order.
std::vector<OnboardingSource> offered(const ViewState& view) {
  std::set<Store> stores;
  for (const StoreItem& item : view.stores) stores.insert(item.store);
  return onboardingSource::offered(view.storeChoice.suggested, stores);
}

// A source is in the map only when it has at least one game, so a missing key means nothing was
// found.
std::map<OnboardingSource, Found> found(const ViewState& view) {
  std::map<OnboardingSource, Found> made;
  // These names are compared with the app recorded on each game, so they must match it letter for
  // letter. SetupStep::rows() keeps the same pairs, and the two lists have to change together.
  const std::pair<OnboardingSource, const char*> apps[] = {
      {OnboardingSource::crossOver, "CrossOver"}, {OnboardingSource::quarlo, "Quarlo"}};
  for (const auto& [source, app] : apps) {
    Found entry;
    bool allSame = true;
    std::set<Store> stores;
    for (const GameItem& game : view.games) {
      if (!game.crossOver || game.crossOver->app != app) continue;
      ++entry.count;
      // One copy on another volume is enough to make this false: with two games on the same volume
      // and one elsewhere, the text says that the copies take space again.
      allSame = allSame && game.crossOver->sameVolume;
      if (game.store) stores.insert(*game.store);
    }
    if (entry.count > 0) {
      entry.sameVolume = allSame;
      // Walks the stores in allCases order, so the sentence naming them doesn't depend on how the
      // games are sorted.
      for (Store store : ombrel::allCases<Store>())
        if (stores.contains(store)) entry.stores.push_back(store);
    } else if (source == OnboardingSource::crossOver) {
      // With no CrossOver game in the library, the bare count stands in. Nothing is set here about
      // volumes or stores, as no game is there to tell.
      entry.count = int(view.crossOverCount);
    }
    if (entry.count > 0) made.emplace(source, std::move(entry));
  }
  return made;
}

std::map<OnboardingSource, Issue> blocked(const ViewState& view, const BlockingIssue& blocking) {
  std::map<OnboardingSource, Issue> made;
  // Without a callback there is nothing to ask, so no source is blocked.
  if (!blocking) return made;
  for (const StoreItem& item : view.stores)
    if (std::optional<Issue> issue = blocking(item))
      made.insert_or_assign(onboardingSource::of(item.store), std::move(*issue));
  return made;
}

// A store's own description wins over the texts below, which serve the sources that have no such
// line. The result is empty for a source that has neither.
std::string storeDetail(OnboardingSource source, bool globalAndChina) {
  const std::optional<Store> store = onboardingSource::store(source);
  if (store) {
    if (const StoreDescription* description = store::descriptor(*store);
        description && description->sourcesLine)
      return description->sourcesLine();
  }
  switch (source) {
    case OnboardingSource::battlenetCN:
      return localized(
          "For NetEase accounts in mainland China. Its own client and space, next to the global "
          "one.");
    case OnboardingSource::battlenet:
      // When both Battle.net entries are offered, the global one says whom it is for, to tell it
      // from the one for mainland China.
      return globalAndChina ? localized("Blizzard’s Battle.net for accounts outside mainland China.")
                            : localized("For Overwatch and other Blizzard games.");
    case OnboardingSource::steam:
      return localized("%@ installs Steam in its own space. You sign in there.", "", {name()});
    default:
      return {};
  }
}

// Without a value for sameVolume the text ends after the count. The added sentences bring their
// own leading space, so a count of 3 with true reads "3 games found. Copies share…". One game has
// its own wording throughout.
std::string foundText(int count, std::optional<bool> sameVolume) {
  std::string text = count == 1 ? localized("1 game found.")
                                : localized("%@ games found.", "", {std::to_string(count)});
  if (sameVolume == true)
    text += count == 1 ? localized(" The copy shares the original’s data and takes no extra space.")
                       : localized(" Copies share the originals’ data and take no extra space.");
  else if (sameVolume == false)
    text += count == 1 ? localized(" It’s copied, so it takes space again.")
                       : localized(" They’re copied, so they take space again.");
  return text;
}

// The stores an import still needs: those of the found games, less the ones the player chose as
// sources themselves and the ones already set up or on their way.
std::vector<Store> storesToSetUp(const Found& entry, const std::set<OnboardingSource>& chosen,
                                 const ViewState& view) {
  std::vector<Store> left;
  for (Store store : entry.stores) {
    if (chosen.contains(onboardingSource::of(store))) continue;
    // A store the view doesn't list fails this test and stays in the result, as does one in any
    // state other than these three.
    if (const StoreItem* item = itemOf(view, store);
        item && (item->state.is<StoreItem::State::SettingUp>() ||
                 item->state.is<StoreItem::State::Ready>() ||
                 item->state.is<StoreItem::State::Open>()))
      continue;
    left.push_back(store);
  }
  return left;
}

// Builds up to three sentences: the count with its note on space, the stores to set up first when
// there are any, and the promise that the other app keeps its copy.
std::string importDetail(const Found& entry, const std::string& app,
                         const std::set<OnboardingSource>& chosen, const ViewState& view) {
  std::string detail = foundText(entry.count, entry.sameVolume);
  if (const std::vector<Store> first = storesToSetUp(entry, chosen, view); !first.empty()) {
    std::vector<std::string> names;
    for (Store store : first) names.push_back(store::title(store));
    detail += " " + localized("Sets up %@ first.", "", {listOf(names)});
  }
  detail += " " + localized("%@ keeps its copy.", "", {app});
  return detail;
}

std::string installersLine() {
  return localized("%@ downloads the official installers from Valve and Blizzard.", "", {name()});
}

std::string signInLine(bool anyAddOn) {
  return anyAddOn ? localized("You sign in to each store in its own window. %@ never sees your "
                              "passwords.",
                              "", {name()})
                  : localized("You sign in to Steam and Battle.net in their own windows. %@ "
                              "never sees your passwords.",
                              "", {name()});
}

std::string footer(const std::vector<OnboardingSource>& offered) {
  // Sources without a store, such as an import, don't count. A single offered store with a
  // description is enough to switch the sign-in line from naming Steam and Battle.net to speaking
  // of each store.
  const bool anyAddOn = std::ranges::any_of(offered, [](OnboardingSource source) {
    const std::optional<Store> store = onboardingSource::store(source);
    return store && store::hasDescription(*store);
  });
  return installersLine() + " " + signInLine(anyAddOn);
}

}  // namespace SourcesStep

// ---- Set-up.

namespace SetupStep {

namespace {

// A null item, a store the view doesn't list, counts as not ready.
bool readyOrOpen(const StoreItem* item) {
  return item && (item->state.is<StoreItem::State::Ready>() ||
                  item->state.is<StoreItem::State::Open>());
}

}  // namespace

// Rows come in the order engine, stores, games, imports, the player's own game. Their ids carry
// the kind as a prefix, so a store and a game can't end up with the same one.
std::vector<Row> rows(const ViewState& view, const std::set<OnboardingSource>& chosen,
                      const SourcesStep::BlockingIssue& blocking) {
  std::vector<Row> made;

  // The engine.
  const auto engineWork = std::ranges::find_if(view.activities, [](const ActivityItem& item) {
    return item.scope.isEngine() && !item.finished;
  });
  const auto engineIssue = std::ranges::find_if(
      view.issues, [](const Issue& issue) { return issue.scope.isEngine(); });
  Row engine{.id = "engine", .label = localized("Engine")};
  // Running work comes before an issue here, so a new attempt shows its progress and not the
  // earlier failure. With no work, no issue and no installed version, the engine gets no row at
  // all.
  if (engineWork != view.activities.end()) {
    engine.text = engineWork->detail.value_or(engineWork->title);
    engine.status = {Row::Status::Kind::working, engineWork->fraction, std::nullopt};
    engine.startedAt = engineWork->startedAt;
    made.push_back(std::move(engine));
  } else if (engineIssue != view.issues.end()) {
    engine.text = engineIssue->title;
    engine.status = {Row::Status::Kind::failed, std::nullopt, *engineIssue};
    made.push_back(std::move(engine));
  } else if (view.engine.version) {
    engine.text = localized("Ready");
    engine.status = {Row::Status::Kind::ready, std::nullopt, std::nullopt};
    made.push_back(std::move(engine));
  }

  // The stores: the offered ones first, then the rest in their order.
  std::vector<Store> order;
  for (OnboardingSource source : onboardingSource::offered(view.storeChoice.suggested, {}))
    if (std::optional<Store> store = onboardingSource::store(source)) order.push_back(*store);
  // Adds the stores the suggestion left out, skipping those already placed, so that they don't get
  // a second row.
  for (Store store : ombrel::allCases<Store>())
    if (std::ranges::find(order, store) == order.end()) order.push_back(store);
  for (Store store : order) {
    const StoreItem* item = itemOf(view, store);
    const auto work = std::ranges::find_if(view.activities, [&](const ActivityItem& activity) {
      const Store* scoped = activity.scope.storeValue();
      return scoped && *scoped == store;
    });
    const bool hasWork = work != view.activities.end();
    const bool notSetUp = !item || item->state.is<StoreItem::State::NotSetUp>();
    // A store the player didn't choose still gets a row if it has an activity, even a finished
    // one, or is past NotSetUp. The row starts as "Waiting to start" and keeps that text if none
    // of the branches below applies.
    if (!chosen.contains(onboardingSource::of(store)) && !hasWork && notSetUp) continue;
    Row row{.id = "store-" + std::string(rawValue(store)),
            .label = store::title(store),
            .text = localized("Waiting to start")};
    if (item) {
      row.signInNote = item->signInNote;
      row.signInBlocked = item->signInBlocked;
    }
    const auto issue = std::ranges::find_if(view.issues, [&](const Issue& found) {
      const Store* scoped = found.scope.storeValue();
      return scoped && *scoped == store;
    });
    // The callback is asked only about a listed store without an activity, so a blocker can't
    // cover work that has already begun.
    std::optional<Issue> blocker =
        (!hasWork && item && blocking) ? blocking(*item) : std::optional<Issue>();
    // For stores an issue comes before running work, the reverse of the engine row above.
    if (issue != view.issues.end()) {
      row.text = issue->title;
      row.status = {Row::Status::Kind::failed, std::nullopt, *issue};
    } else if (blocker) {
      row.text = blocker->title;
      row.status = {Row::Status::Kind::failed, std::nullopt, *blocker};
    } else if (hasWork && !work->finished) {
      row.text = work->detail.value_or(work->title);
      const auto* installer =
          work->action ? std::get_if<ActivityAction::ShowInstaller>(&work->action->value)
                       : nullptr;
      // The installer's window waits for the player only if the action names this same store. That
      // row gets no start time, so it shows no running time while it waits for them.
      if (installer && installer->store == store) {
        row.status = {Row::Status::Kind::needsYou, std::nullopt, std::nullopt};
        row.installer = store;
      } else {
        row.status = {Row::Status::Kind::working, work->fraction, std::nullopt};
        row.startedAt = work->startedAt;
      }
    } else if (item && item->state.is<StoreItem::State::Open>()) {
      // The store's window is already open, so the row sets no opener and storeToOpen() passes
      // over it.
      row.text = localized("Ready. Sign in to %@ in its window.", "", {store::title(store)});
      row.status = {Row::Status::Kind::ready, std::nullopt, std::nullopt};
      row.storeReady = true;
    } else if (hasWork || (item && item->state.is<StoreItem::State::Ready>())) {
      // Unfinished work was dealt with above, so hasWork here means finished work. The row then
      // counts as ready even if the store's state hasn't caught up yet.
      row.text = localized("Ready. Open %@ to sign in.", "", {store::title(store)});
      row.status = {Row::Status::Kind::ready, std::nullopt, std::nullopt};
      row.storeReady = true;
      row.opener = store;
    }
    made.push_back(std::move(row));
  }

  // Games.
  for (const ActivityItem& activity : view.activities) {
    const std::string* game = activity.scope.gameID();
    // Activities of the app, the engine and the stores have no game id and are passed over.
    if (!game) continue;
    Row row{.id = "game-" + *game, .label = localized("Game"), .text = activity.title};
    if (activity.finished) {
      row.status = {Row::Status::Kind::ready, std::nullopt, std::nullopt};
    } else {
      row.detail = activity.detail;
      row.status = {Row::Status::Kind::working, activity.fraction, std::nullopt};
      row.startedAt = activity.startedAt;
    }
    made.push_back(std::move(row));
  }

  // Games brought over from the other Wine apps.
  const std::pair<OnboardingSource, const char*> apps[] = {
      {OnboardingSource::crossOver, "CrossOver"}, {OnboardingSource::quarlo, "Quarlo"}};
  for (const auto& [source, app] : apps) {
    if (!chosen.contains(source)) continue;
    // Points into view.games, which doesn't change during this call.
    std::vector<const GameItem*> games;
    for (const GameItem& game : view.games)
      if (game.crossOver && game.crossOver->app == app) games.push_back(&game);
    const bool underWay = std::ranges::any_of(view.activities, [&](const ActivityItem& item) {
      const std::string* id = item.scope.gameID();
      return id && std::ranges::any_of(games, [&](const GameItem* game) { return game->id == *id; });
    });
    // Once one of these games has an activity, its own game row above tells the story, and the
    // waiting row for the whole app goes.
    if (underWay) continue;
    // Names the first store in allCases order that has games here but isn't ready. Games without a
    // store hold nothing up.
    std::optional<Store> waiting;
    for (Store store : ombrel::allCases<Store>()) {
      const bool has = std::ranges::any_of(
          games, [&](const GameItem* game) { return game->store == store; });
      if (has && !readyOrOpen(itemOf(view, store))) {
        waiting = store;
        break;
      }
    }
    made.push_back(Row{.id = "bring-" + std::string(rawValue(source)),
                       .label = app,
                       .text = waiting ? localized("Starts once %@ is set up", "",
                                                   {store::title(*waiting)})
                                       : localized("Waiting to start")});
  }

  // The player adds this game by hand later, so the row is only information and progress() leaves
  // it out.
  if (chosen.contains(OnboardingSource::existingGame))
    made.push_back(Row{.id = "existing-game",
                       .label = localized("Your game"),
                       .text = localized("Add it in the library: press + or drop it on the window."),
                       .status = {Row::Status::Kind::info, std::nullopt, std::nullopt}});
  return made;
}

// The first match wins, so the order rows() gave the stores decides which one is opened.
std::optional<Store> storeToOpen(const std::vector<Row>& rows) {
  for (const Row& row : rows)
    if (row.opener) return row.opener;
  return std::nullopt;
}

// The mean over the rows that count. One ready, one working at 0.5 and one failed give (1 + 0.5 +
// 0) / 3 = 0.5.
std::optional<double> progress(const std::vector<Row>& rows) {
  double sum = 0;
  int counted = 0;
  for (const Row& row : rows) {
    switch (row.status.kind) {
      case Row::Status::Kind::info:
        // Goes on with the next row in the loop and so skips the count below; a break would count
        // the row as 0.
        continue;
      case Row::Status::Kind::ready:
        sum += 1;
        break;
      case Row::Status::Kind::needsYou:
        sum += 0.5;
        break;
      case Row::Status::Kind::working:
        // One working row without a fraction makes the whole unknown, as a mean over the others
        // would claim more than is known.
        if (!row.status.fraction) return std::nullopt;
        sum += std::clamp(*row.status.fraction, 0.0, 1.0);
        break;
      // Rows of the other kinds, such as failed ones, add nothing but are still counted, so they
      // hold the mean down.
      default:
        break;
    }
    ++counted;
  }
  // No rows, or none but information: there is nothing to divide by.
  if (counted == 0) return std::nullopt;
  return sum / counted;
}

std::string elapsedText(double seconds) {
  // Short work shows no time: 19.9 seconds gives an empty text, 20 the first formatted one.
  if (seconds < 20) return {};
  return ElapsedTime::format(seconds);
}

}  // namespace SetupStep

// ---- The drift.

namespace OnboardingDrift {

// Starting a clock that already runs keeps its first start, so repeated calls lose no time.
// Stopping moves the current stretch into elapsed, and the next start goes on from there.
void Clock::set(bool running, Date at) {
  if (running) {
    if (!runningSince) runningSince = at;
    return;
  }
  if (runningSince) {
    // A time before the start adds nothing, so the drift can't run backwards.
    elapsed += std::max(0.0, at.secondsSince(*runningSince));
    runningSince.reset();
  }
}

// Adds the stretch still running without storing it. With 10 seconds saved and a start 5 seconds
// ago, this gives 15.
double Clock::time(Date at) const {
  if (!runningSince) return elapsed;
  return elapsed + std::max(0.0, at.secondsSince(*runningSince));
}

double Clock::phase(Date at) const {
  const double t = time(at);
  // The namespace has to be named, because inside Clock the member phase() hides the free
  // function.
  return t <= 0 ? 0 : OnboardingDrift::phase(t);
}

double phase(double time) {
  // Written as a negation so that NaN ends here too, along with zero and negative times.
  if (!(time > 0)) return 0;
  // Folds time into a there-and-back of two half cycles: x rises from 0 to 1 in the first and
  // falls back in the second. One and a half half cycles give 0.5 on the way back.
  double x = std::fmod(time, 2 * halfCycle);
  x = x < halfCycle ? x / halfCycle : (2 * halfCycle - x) / halfCycle;
  // Eases both ends: the slope is zero at 0 and 1, so the drift turns round without a jolt. An x
  // of 0.25 becomes 0.15625.
  return x * x * (3 - 2 * x);
}

// Scales about the centre, from 1.03 to 1.09, and shifts left and up as the phase grows. For a
// width of 1000 at phase 1 the offset is -45 - 20 = -65 and the right edge lies at 1025, so both
// sides stay covered. Larger shifts need a larger scale, or an edge comes into view.
QTransform transform(double phase, QSizeF size) {
  const double s = 1.03 + 0.06 * phase;
  const double w = size.width();
  const double h = size.height();
  return QTransform(s, 0, 0, s, (w / 2) * (1 - s) - 0.02 * w * phase,
                    (h / 2) * (1 - s) - 0.015 * h * phase);
}

}  // namespace OnboardingDrift

namespace OnboardingStageRules {

bool isDrifting(bool stepAllowsDrift, bool reduceMotion, bool demoScene, bool windowShown,
                bool lowPower) {
  return stepAllowsDrift && !reduceMotion && !demoScene && windowShown && !lowPower;
}

QRectF glowRect(QSizeF stage) {
  const double h = stage.height();
  // The floor of 320 keeps a glow in narrow windows, at a width of 352.
  const double width = std::max(stage.width() - OnboardingWallLayout::pageEdge, 320.0) * 1.1;
  // Centred at 0.58 of the height and 0.95 of it tall, so it runs past the bottom edge: a stage
  // 800 high gets a top of 84 and a bottom of 844.
  return {OnboardingWallLayout::pageEdge, 0.58 * h - 0.475 * h, width, 0.95 * h};
}

double fadeEnd(bool highContrast) { return highContrast ? 0.62 : 0.4; }

}  // namespace OnboardingStageRules

// ---- The wall.

int OnboardingWallLayout::columns() const {
  const double w = size.width();
  const double h = size.height();
  // The space right of the page edge is held at zero for narrow windows, and rounding up keeps a
  // column that fits only in part.
  const double count = std::ceil((std::max(w - pageEdge, 0.0) + fadeWidth + 0.16 * h) /
                                 (tile.width() + gap));
  return std::clamp(int(count), 1, maxColumns);
}

// Depends on columns(), since a wider grid needs more height; columns() must not come to depend on
// this in turn.
int OnboardingWallLayout::rows() const {
  const int c = columns();
  const double gridWidth = c * tile.width() + (c - 1) * gap;
  const double count =
      std::ceil((size.height() + 320 + 0.16 * gridWidth) / (tile.height() + gap)) + 1;
  return std::clamp(int(count), 1, maxRows);
}

QSizeF OnboardingWallLayout::contentSize() const {
  const int c = columns();
  // The width has one gap fewer than columns, while the height counts a gap after each row, the
  // last included.
  return {c * tile.width() + (c - 1) * gap, rows() * (tile.height() + gap)};
}

QPointF OnboardingWallLayout::center() const {
  const double h = size.height();
  // Adding half the width fixes the grid's left edge instead of its middle: for a height of 800 it
  // lies 140 + 64 = 204 left of pageEdge, however many columns there are.
  return {pageEdge - 140 - 0.08 * h + contentSize().width() / 2, h / 2 - 40};
}

int OnboardingWallLayout::index(int column, int row, int count) {
  // Avoids a remainder by zero. The 0 is no valid index into an empty list, so callers have to
  // check for that themselves.
  if (count <= 0) return 0;
  // A step to the side moves 5 places through the list and a step down 7, which spreads repeats
  // out. With 12 games, the tile right of the first shows 5, the one below it 7, and the one
  // diagonal to it 0.
  return (column * 5 + row * 7) % count;
}

namespace OnboardingWall {

std::vector<GameItem> choose(const GameList& games) {
  std::vector<GameItem> catalogue;
  for (const GameItem& game : games)
    if (game.origin == Origin::catalog) catalogue.push_back(game);
  // The stable sort keeps games with equal numbers in the library's order, so the wall comes out
  // the same each time for the same list.
  std::ranges::stable_sort(catalogue, {}, &GameItem::number);
  std::vector<GameItem> chosen;
  std::vector<GameItem::Art> seen;
  for (GameItem& game : catalogue) {
    // Label art is exempt from the check for duplicates, so several such games can stand on the
    // wall. Of games that share other art, the one with the lowest number stays.
    if (!std::holds_alternative<GameItem::Art::Label>(game.art.value)) {
      if (std::ranges::find(seen, game.art) != seen.end()) continue;
      // Copies the art before the game is moved out below.
      seen.push_back(game.art);
    }
    chosen.push_back(std::move(game));
  }
  return chosen;
}

}  // namespace OnboardingWall

}  // namespace ombrel
