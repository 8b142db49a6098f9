// Removing the app: refused while anything runs, planned, then every Wine session ended and
// the plan carried out to the Trash; the process ends at once after.
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include "base/app_removing.h"
#include "base/data_folders.h"
#include "base/log.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "bottles/bottle_stop.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "model/app_model.h"
#include "platform/trash.h"

namespace ombrel {

namespace fs = std::filesystem;

bool AppModel::removalBusy() const {
  if (!tasks->active().empty()) return true;
  return *feedActivity && !(*feedActivity)->finished;
}

std::optional<OmbrelRemoval::Refusal> AppModel::removalRefusal() const {
  return OmbrelRemoval::refusal(*running, launches->size(), removalBusy());
}

std::vector<fs::path> AppModel::removalGameFolders() const { return removalGameFolders(*library); }

std::vector<fs::path> AppModel::removalGameFolders(const GameLibrary& games) {
  std::vector<fs::path> folders;
  const fs::path bottles = Paths::bottles();
  for (const Game& game : games.games()) {
    if (!game.installDir) continue;
    const fs::path folder = *game.installDir;
    if (folder.empty() || OmbrelRemoval::isWithin(folder, bottles)) continue;
    folders.push_back(folder);
  }
  return folders;
}

OmbrelRemoval::PlanResult AppModel::removalPlan(OmbrelRemoval::Choice choice) const {
  return removalPlanner()(choice);
}

std::function<OmbrelRemoval::PlanResult(OmbrelRemoval::Choice)> AppModel::removalPlanner() const {
  return [layoutOf = supportSeams.removalLayout, games = *library](OmbrelRemoval::Choice choice) {
    const OmbrelRemoval::Layout layout = layoutOf ? layoutOf() : OmbrelRemoval::Layout::current();
    return OmbrelRemoval::plan(choice, layout, removalGameFolders(games));
  };
}

void AppModel::stopAllBottles(const Preferences& settings,
                              const std::optional<fs::path>& engineInUse,
                              const SupportSeams& seams) {
  std::vector<std::string> names;
  for (const OwnFile::FolderEntry& entry : DataFolders::entries(DataFolder::bottles))
    names.push_back(entry.name);
  for (const std::string& name : names) {
    if (!OmbrelRemoval::isPlainName(name) || name.starts_with('.')) continue;
    const std::optional<BottleID> id = BottleID::fromRaw(name);
    if (!id) continue;
    const Bottle bottle{*id};
    const bool serving =
        seams.serverRunning ? seams.serverRunning(bottle) : bottle.serverRunning();
    std::optional<fs::path> engine;
    if (serving) engine = seams.serverEngine ? seams.serverEngine(bottle) : bottle.serverProcess();
    if (!engine) engine = engineInUse;
    if (!engine) continue;
    try {
      if (seams.stopBottle)
        seams.stopBottle(bottle, *engine, settings);
      else
        BottleSession::stop(bottle, *engine, settings, BottleServices::fromShared());
    } catch (...) {
      // A session that won't end doesn't keep the app.
    }
  }
}

void AppModel::removeApp(OmbrelRemoval::Choice choice,
                         std::function<void(std::optional<std::string>)> done) {
  removeApp(choice, std::nullopt, std::move(done));
}

void AppModel::removeApp(OmbrelRemoval::Choice choice,
                         std::optional<SavesCenter::RemovalSaves> acceptedSaves,
                         std::function<void(std::optional<std::string>)> done,
                         std::optional<OmbrelRemoval::Plan> shown) {
  assertMain();
  if (isDemo || support->removing) {
    done(std::nullopt);
    return;
  }
  // A fresh look at what runs and the plan made again, both away from the main thread, then
  // everything else on it.
  auto snapshot = setup_.snapshot;
  spawn([weak = weak_from_this(), main = setup_.main, snapshot, games = *library, choice,
         acceptedSaves, done = std::move(done), shown = std::move(shown),
         layoutOf = supportSeams.removalLayout](std::stop_token) mutable {
    Processes::Snapshot fresh = snapshot(games);
    const OmbrelRemoval::Layout layout = layoutOf ? layoutOf() : OmbrelRemoval::Layout::current();
    OmbrelRemoval::PlanResult planned =
        OmbrelRemoval::plan(choice, layout, removalGameFolders(games));
    main->post([weak, fresh = std::move(fresh), acceptedSaves, done = std::move(done),
                shown = std::move(shown), layout, planned = std::move(planned)] {
      auto model = weak.lock();
      if (!model) return;
      if (model->support->removing) return done(std::nullopt);
      std::optional<OmbrelRemoval::Refusal> refused =
          OmbrelRemoval::refusal(fresh, model->launches->size(), model->removalBusy());
      if (!refused) refused = model->removalRefusal();
      if (refused) return done(OmbrelRemoval::message(*refused));
      const SupportSeams seams = model->supportSeams;
      if (!planned.plan) return done(OmbrelRemoval::message(*planned.error));
      // From here no game starts (the play path reads the flag).
      model->support.modify([](SupportStatus& status) { status.removing = true; });
      // Both held back, not dropped: a removal that stops short lets them go on.
      model->cancelShaderPrep(true);
      if (model->stopFeedWork) model->stopFeedWork();
      OmbrelRemoval::Plan plan = *planned.plan;
      // What took an item's name since the player saw the plan stays.
      if (shown) OmbrelRemoval::takeShown(plan, *shown);
      const Preferences settings = model->settings();
      const std::optional<fs::path> engineInUse = model->engineFolder();
      model->spawn([seams, layout, plan, settings, engineInUse, saves = model->setup_.ports.saves,
                    acceptedSaves, weak, main = model->setup_.main, done](std::stop_token) {
        AppModel::stopAllBottles(settings, engineInUse, seams);
        // The saves that would go with the app are backed up first; when they can't be,
        // nothing is removed.
        if (saves) {
          if (auto notCovered = saves->backUpBeforeRemovingAppAccepting(
                  plan.choice == OmbrelRemoval::Choice::keepGames, acceptedSaves)) {
            main->post([weak, done, notCovered] {
              if (auto held = weak.lock()) {
                held->support.modify([](SupportStatus& status) { status.removing = false; });
                // The shader queue starts its job again by itself once removing is off.
                if (held->resumeFeedWork) held->resumeFeedWork();
              }
              done(notCovered);
            });
            return;
          }
        }
        Log::info("app", "remove-ombrel",
                  {{"choice", std::string(rawValue(plan.choice))},
                   {"items", std::to_string(plan.items.size())},
                   {"left", std::to_string(plan.leftInPlace.size())}});
        // Nothing may make the data root again once it goes to the Trash.
        AppRemoving::begin();
        const OmbrelRemoval::HeldRemove trash =
            seams.trash ? seams.trash
                        : [](const FileHandle& folder, const std::string& name,
                             const EntryIdentity& checked, const fs::path& shownAs) {
                            Trash::shared()->moveToTrash(folder, name, checked, shownAs);
                          };
        OmbrelRemoval::StayedWhy why;
        const std::vector<fs::path> stayed = OmbrelRemoval::perform(plan, layout, trash, &why);
        // No quit steps: they would write into the folders just removed.
        auto end = [exit = seams.exit] {
          if (exit)
            exit(0);
          else
            ::_exit(0);
        };
        if (!stayed.empty()) {
          bool revealed = true;
          if (seams.reveal)
            seams.reveal(stayed);
          else
            revealed = AppModel::revealNow(stayed);
          // Ending now would leave the player no word of where the left items are, or why.
          if (!revealed || !why.empty()) {
            std::vector<fs::path> notShown;
            if (!revealed) notShown = stayed;
            // The sheet the player confirmed in says what stayed, every item.
            std::vector<std::string> left;
            for (const fs::path& item : stayed) {
              const auto told = why.find(item);
              left.push_back(told != why.end() ? told->second
                                               : localized("%@ stays where it is.",
                                                           "Where the app's removal left an item",
                                                           {item.lexically_normal().string()}));
            }
            main->post([weak, notShown, why, end, left = std::move(left)] {
              if (auto held = weak.lock()) held->endAfterNotShown(notShown, end, why, left);
            });
            return;
          }
        }
        end();
      });
    });
  });
}

void AppModel::endRemovedApp() {
  assertMain();
  if (endAfterRemoval) std::exchange(endAfterRemoval, nullptr)();
}

void AppModel::endAfterNotShown(const std::vector<fs::path>& stayed, std::function<void()> end,
                                const OmbrelRemoval::StayedWhy& told,
                                std::vector<std::string> left) {
  assertMain();
  endAfterRemoval = std::move(end);
  // Set before the cards are posted: their change is what tells the sheet.
  removalLeft = std::move(left);
  tasks.modify([&](TaskCenter& center) {
    for (const auto& [item, why] : told) {
      const fs::path whole = item.lexically_normal();
      const Issue card{.id = "removalStayed@" + whole.string(),
                       .code = IssueCode::unexpected,
                       .scope = ActivityItem::Scope::app(),
                       .title = localized("Left where it was", "Title of a card"),
                       .message = why,
                       .recovery = Recovery::copyPathOf(whole.string()),
                       .log = std::nullopt};
      removalCardsLeft.insert(card.id);
      center.post(card);
    }
    for (const fs::path& item : stayed) {
      if (told.contains(item)) continue;
      const Issue card = notShownIssue(item, Shown::selected);
      removalCardsLeft.insert(card.id);
      center.post(card);
    }
  });
}

}  // namespace ombrel
