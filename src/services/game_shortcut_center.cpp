/*
 * Keeps the shortcut folder in step with the model by passing work between the main thread and
 * background jobs. An operation reads the view on the main thread and hands its job copies of what
 * it needs; the job posts its outcome back through a weak pointer, so a center destroyed meanwhile
 * is left alone. Writes and removals end in reload(), which publishes the ids the folder then
 * holds. Until attach() supplies a host there is no view, so add() and viewChanged() do nothing.
 */
#include "services/game_shortcut_center.h"

#include <map>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "base/serial_queue.h"
#include "model/app_model.h"
#include "model/failure_description.h"
#include "model/view/view_state.h"

namespace ombrel {

namespace {

constexpr std::string_view category = "shortcuts";

std::string describe(const std::exception& error) {
  if (const auto* failure = dynamic_cast<const GameShortcuts::Failure*>(&error))
    return failure->description();
  return error.what();
}

}  // namespace

// The jobs rely on weak_from_this(), which needs a shared owner. std::make_shared can't reach the
// private constructor, hence the plain new.
std::shared_ptr<GameShortcutCenter> GameShortcutCenter::make(Setup setup) {
  return std::shared_ptr<GameShortcutCenter>(new GameShortcutCenter(std::move(setup)));
}

GameShortcutCenter::GameShortcutCenter(Setup setup) : setup_(std::move(setup)) {
  if (setup_.demoIDs) gameIDs_ = *setup_.demoIDs;
  if (!setup_.background) {
    queue_ = std::make_unique<SerialQueue>();
    // The raw pointer stays valid for every call, as the function and the queue belong to the same
    // center.
    setup_.background = [queue = queue_.get()](std::function<void()> work) {
      queue->async(std::move(work));
    };
  }
}

// Defined here because destroying the unique_ptr needs the complete SerialQueue, which the header
// only declares.
GameShortcutCenter::~GameShortcutCenter() = default;

void GameShortcutCenter::runInBackground(std::function<void()> work) {
  setup_.background(std::move(work));
}

std::map<std::string, GameShortcutCenter::Facts> GameShortcutCenter::facts(const ViewState& view) {
  std::map<std::string, Facts> all;
  // emplace keeps the first row should two share an id.
  for (const GameItem& row : view.games) all.emplace(row.id, Facts{row.title, row.art, row.inLibrary});
  return all;
}

void GameShortcutCenter::attach(const std::shared_ptr<AppModel>& model) {
  // The host's functions hold the model weakly, so the center never keeps it alive; once the model
  // is gone they do nothing, and view gives null.
  std::weak_ptr<AppModel> weak = model;
  Host host;
  host.demo = model->isDemo;
  host.view = [weak]() -> std::shared_ptr<const ViewState> {
    auto held = weak.lock();
    return held ? held->currentView() : nullptr;
  };
  const auto post = [weak](const std::string& title, const std::string& gameID,
                           const std::string& message) {
    auto held = weak.lock();
    if (!held) return;
    IssueContext context;
    context.game = title;
    context.gameID = gameID;
    const FailureDescription describer{.catalog = *held->ports().issues, .readiness = nullptr,
                                       .missingFiles = {}};
    if (const std::optional<Issue> issue = describer.describe(
            std::make_exception_ptr(OmbrelError(message)), context, std::nullopt))
      held->tasks.modify([&](TaskCenter& centre) { centre.post(*issue); });
  };
  host.writeFailed = [post](const std::string& title, const std::string& gameID) {
    post(title, gameID, title + " couldn\u2019t be added to Applications.");
  };
  host.removeFailed = [post](const std::string& title, const std::string& gameID) {
    post(title, gameID,
         title +
             " couldn\u2019t be removed from Applications: the Trash didn\u2019t take its "
             "shortcut, which stays where it was.");
  };
  host.showFolder = [weak](const std::filesystem::path& folder) {
    if (auto held = weak.lock()) held->openInFileManager(folder);
  };
  host.after = [weak](std::chrono::milliseconds delay, std::function<void()> fire) {
    if (auto held = weak.lock()) held->after(delay, std::move(fire));
  };
  attach(std::move(host));
  // A center that isn't live would ignore each change, so it doesn't subscribe.
  if (!live()) return;
  model->onChange([weak = weak_from_this(), main = setup_.main] {
    // The notice comes before the change: look once it is published.
    main->post([weak] {
      if (auto center = weak.lock()) center->viewChanged();
    });
  });
}

void GameShortcutCenter::attach(Host host) {
  host_ = std::move(host);
  if (!live()) return;
  // Neither call waits for the other: reload() publishes the ids, while the first viewChanged()
  // records the facts and starts the delay before the first refresh.
  reload();
  viewChanged();
}

void GameShortcutCenter::viewChanged() {
  if (!live() || !host_.view) return;
  const std::shared_ptr<const ViewState> view = host_.view();
  if (!view) return;
  std::map<std::string, Facts> now = facts(*view);
  // lastFacts_ starts empty, which differs even from an empty map, so the first view counts as a
  // change. Later views that alter nothing a shortcut is made from stop here.
  if (lastFacts_ == now) return;
  lastFacts_ = std::move(now);
  // Each change outdates the timers before it. With changes at 0 and 1500 ms, the timer at 2000 ms
  // holds 1 while the counter is 2 and does nothing; the one at 3500 ms holds 2 and refreshes.
  const std::uint64_t change = ++factsChanges_;
  if (!host_.after) return;
  host_.after(debounce, [weak = weak_from_this(), change] {
    auto center = weak.lock();
    if (center && center->factsChanges_ == change) center->refresh();
  });
}

void GameShortcutCenter::activated() {
  if (live()) reload();
}

bool GameShortcutCenter::isAvailable() const { return live() || setup_.demoIDs.has_value(); }

void GameShortcutCenter::reload() {
  if (!live()) return;
  // Only the newest read may publish: if reload() runs twice before the first answer arrives, that
  // answer carries 1 while reads_ is 2 and is dropped.
  const std::uint64_t token = ++reads_;
  runInBackground([weak = weak_from_this(), store = *setup_.store, main = setup_.main, token] {
    std::set<std::string> ids;
    for (const DesktopShortcuts::Shortcut& held : store.list()) ids.insert(held.gameID);
    main->post([weak, ids = std::move(ids), token] {
      auto center = weak.lock();
      if (!center || center->reads_ != token) return;
      // The set is replaced whole, so a shortcut deleted by hand disappears from it too.
      center->gameIDs_ = ids;
    });
  });
}

void GameShortcutCenter::add(const std::string& gameID) {
  if (!live() || !host_.view) return;
  const std::shared_ptr<const ViewState> view = host_.view();
  const GameItem* row = view ? view->game(gameID) : nullptr;
  if (!row || !row->inLibrary) return;
  write(*row, [] {});
}

void GameShortcutCenter::write(const GameItem& row, std::function<void()> then) {
  // The row is copied because the view it points into may be replaced before the job runs. The
  // continuation runs on the main thread after success and failure alike.
  runInBackground([weak = weak_from_this(), store = *setup_.store, key = setup_.key,
                   picture = setup_.picture, main = setup_.main, row, then = std::move(then)] {
    std::optional<std::string> failure;
    try {
      // The first write makes the key if there is none; as jobs run one at a time, the next one
      // finds it in the file.
      const std::string made = key.loadOrCreate();
      std::optional<std::string> icon = picture ? picture->iconPNG(row) : std::nullopt;
      store.write(row.id, row.title, DesktopShortcuts::artText(row.art), icon, made);
    } catch (const std::exception& error) {
      // The error is caught inside the job and travels to the main thread as text.
      failure = describe(error);
    }
    main->post([weak, row, failure, then] {
      if (failure) {
        Log::error(category, "write.failed", {{"game", row.id}, {"error", *failure}});
      } else {
        Log::info(category, "written", {{"game", row.id}});
      }
      if (auto center = weak.lock()) {
        if (failure && center->host_.writeFailed) center->host_.writeFailed(row.title, row.id);
        // Reloads after a failure too, so gameIDs_ follows what the folder really holds.
        center->reload();
      }
      // Called outside the check for the center and whatever the result, because refresh() counts
      // these calls to know when it is done.
      then();
    });
  });
}

void GameShortcutCenter::remove(const std::string& gameID) { removeIDs({gameID}, false); }

void GameShortcutCenter::removeShortcuts(const std::set<std::string>& gameIDs) {
  removeIDs(gameIDs, true);
}

void GameShortcutCenter::removeIDs(const std::set<std::string>& gameIDs, bool leftLibrary) {
  if (!live() || gameIDs.empty()) return;
  // Taken now: a game that left the library is gone from the view by the time the Trash answers.
  std::map<std::string, std::string> titles;
  if (const std::shared_ptr<const ViewState> view = host_.view ? host_.view() : nullptr)
    for (const GameItem& row : view->games)
      if (gameIDs.contains(row.id)) titles.emplace(row.id, row.title);
  runInBackground([weak = weak_from_this(), store = *setup_.store, main = setup_.main, gameIDs,
                   leftLibrary, titles = std::move(titles)] {
    std::set<std::string> present;
    for (const DesktopShortcuts::Shortcut& held : store.list()) present.insert(held.gameID);
    std::vector<std::string> removed;
    std::vector<std::string> refused;
    // std::set keeps the ids in ascending order of their text.
    for (const std::string& id : gameIDs) {
      // An id without a shortcut is skipped silently, so a game that never had one leaves no log
      // entry and no issue.
      if (!present.contains(id)) continue;
      // Caught per id, so one refusal doesn't keep the remaining shortcuts from being removed.
      try {
        store.remove(id);
        removed.push_back(id);
      } catch (const std::exception& error) {
        Log::error(category, "remove.failed", {{"game", id}, {"error", describe(error)}});
        refused.push_back(id);
      }
    }
    main->post([weak, removed, refused, leftLibrary, titles] {
      if (leftLibrary)
        for (const std::string& id : removed)
          Log::info(category, "removed-with-game", {{"game", id}});
      auto center = weak.lock();
      if (!center) return;
      if (center->host_.removeFailed)
        for (const std::string& id : refused) {
          const auto title = titles.find(id);
          // A game that was already missing from the view when the removal was asked for is named
          // by its id.
          center->host_.removeFailed(title != titles.end() ? title->second : id, id);
        }
      center->reload();
    });
  });
}

void GameShortcutCenter::removeAll() {
  if (!live()) return;
  runInBackground([weak = weak_from_this(), store = *setup_.store, main = setup_.main] {
    try {
      const std::size_t count = store.removeAll();
      Log::info(category, "removed-all", {{"count", static_cast<std::int64_t>(count)}});
    } catch (const std::exception& error) {
      // A failure here is only logged; the host gets no message. The reload below still shows what
      // is left.
      Log::error(category, "remove-all.failed", {{"error", describe(error)}});
    }
    main->post([weak] {
      if (auto center = weak.lock()) center->reload();
    });
  });
}

void GameShortcutCenter::openFolder() {
  // The setup's function takes precedence over the host's.
  const auto& show = setup_.showFolder ? setup_.showFolder : host_.showFolder;
  if (!live() || !show) return;
  std::error_code error;
  // With the error code a missing folder gives false instead of throwing, and nothing is opened.
  if (std::filesystem::is_directory(setup_.store->folder(), error)) show(setup_.store->folder());
}

void GameShortcutCenter::refresh() {
  if (!live() || refreshing_) return;
  // Every path from here must clear the flag while the center lives, or no later refresh would
  // start: the two early returns below do so, and otherwise the last write does.
  refreshing_ = true;
  runInBackground([weak = weak_from_this(), store = *setup_.store, key = setup_.key,
                   main = setup_.main] {
    // Only reads the key. Without one no shortcut counts as current, so each one of a library game
    // is rewritten, and the first of those writes creates the key.
    const std::optional<std::string> held = key.read();
    std::vector<std::pair<DesktopShortcuts::Shortcut, bool>> read;
    for (DesktopShortcuts::Shortcut& shortcut : store.list()) {
      const bool current = held && store.isCurrent(shortcut, *held);
      read.emplace_back(std::move(shortcut), current);
    }
    // The folder is read in the job, but titles and art are compared on the main thread, against
    // the view as it is by then.
    main->post([weak, read = std::move(read)] {
      auto center = weak.lock();
      if (!center) return;
      center->reload();
      const std::shared_ptr<const ViewState> view =
          center->host_.view ? center->host_.view() : nullptr;
      if (read.empty() || !view) {
        center->refreshing_ = false;
        return;
      }
      const std::map<std::string, Facts> all = facts(*view);
      auto rows = std::make_shared<std::vector<GameItem>>();
      for (const auto& [shortcut, current] : read) {
        const auto found = all.find(shortcut.gameID);
        const GameItem* row = view->game(shortcut.gameID);
        // A shortcut whose game is unknown or outside the library is left as it is; refresh()
        // never removes one.
        if (found == all.end() || !found->second.inLibrary || !row) continue;
        // All three must match to skip the write. After a retitling the command is still current,
        // but the name differs from appName() of the new title, so the shortcut is rewritten.
        if (current && shortcut.name == DesktopShortcuts::appName(found->second.title) &&
            shortcut.art == DesktopShortcuts::artText(found->second.art))
          continue;
        rows->push_back(*row);
      }
      // With nothing to write, no continuation would come back to clear the flag.
      if (rows->empty()) {
        center->refreshing_ = false;
        return;
      }
      // One after the other; the flag clears when the last write has come back.
      auto left = std::make_shared<std::size_t>(rows->size());
      for (const GameItem& row : *rows)
        center->write(row, [weak, left] {
          // With three rows the count goes 3, 2, 1, 0 and only the third return clears the flag.
          // The count needs no lock, as the continuations run on the main thread.
          if (--*left > 0) return;
          if (auto owner = weak.lock()) owner->refreshing_ = false;
        });
    });
  });
}

}  // namespace ombrel
