// The model's side of the add-game work: the hooks of the live service, and the actions the
// add-game flow gets.
#include "model/add_game_hooks.h"

#include <future>
#include <iterator>
#include <stdexcept>

#include "base/error.h"
#include "compat/compat_db.h"
#include "library/library_store.h"
#include "model/demo_add_game.h"
#include "model/ready_add_game_service.h"
#include "model/steam_store.h"
#include "model/task_runner.h"
#include "stores/store_client.h"

namespace ombrel {

namespace {

// Runs `fn` with the model: here when this is the main thread, else through it.
template <class Fn>
auto withModel(const std::weak_ptr<AppModel>& weak, Fn fn)
    -> decltype(fn(std::declval<AppModel&>())) {
  // On the main thread `fn` must run directly: handing it to the main queue and waiting would
  // block the very thread that has to run it. The locked pointer keeps the model alive until `fn`
  // returns.
  if (auto model = weak.lock(); model && model->setup().main->isMain()) return fn(*model);
  return onMain(weak, {}, std::move(fn));
}

// The prepare hook: waits on the calling worker for the model's answer. The caller's stop
// cancels the set-up task it waits on.
std::filesystem::path prepareFrom(const std::weak_ptr<AppModel>& weak, const BottleID& bottle,
                                  std::stop_token stop) {
  // Waiting here on the main thread would wait for itself.
  if (auto model = weak.lock(); model && model->setup().main->isMain())
    throw std::logic_error("The add-game service prepares bottles off the main thread only.");
  // Shared with the callback, which may still answer after a stop has made this function leave;
  // the promise must outlive the wait.
  auto outcome = std::make_shared<std::promise<std::filesystem::path>>();
  std::future<std::filesystem::path> answer = outcome->get_future();
  const std::optional<std::string> key = onMain(weak, stop, [bottle, outcome](AppModel& model) {
    return model.prepareEnvironmentKeyed(
        bottle, [outcome](std::optional<std::filesystem::path> folder, std::exception_ptr error) {
          // The error is looked at first, because `folder` is dereferenced on the strength of
          // there being none.
          if (error)
            outcome->set_exception(error);
          else
            outcome->set_value(*folder);
        });
  });
  // Waits in steps of 50 ms so that a stop or the end of the model is noticed; a plain get() would
  // see neither. The expiry test is needed because `outcome`, held here, keeps the promise alive,
  // so the future wouldn't break by itself.
  while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (weak.expired()) throw CancellationError();
    if (!stop.stop_requested()) continue;
    // The runner is reached on the main thread, so the cancel is posted there and not waited for:
    // the worker leaves at once with CancellationError. Without a key there is no task to cancel.
    if (key) {
      if (std::shared_ptr<MainQueue> main = detail::mainOf(weak)) {
        main->post([weak, key = *key] {
          if (auto model = weak.lock()) model->runner().cancel(key);
        });
      }
    }
    throw CancellationError();
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    // The model went before it answered.
    throw CancellationError();
  }
}

}  // namespace

std::shared_ptr<AddGameServiceLive> AppModel::makeAddGameService() {
  // The hooks below hold the model weakly, so the service can't keep it alive through them.
  std::weak_ptr<AppModel> weak = weak_from_this();
  // Starts from the seams set on the model and fills only the empty ones, so a hook that was set
  // beforehand stays in force.
  AddGameServiceLive::Seams seams = addGameSeams;
  // Either form of the prepare hook keeps this default out.
  if (!seams.prepare && !seams.prepareUntil) {
    seams.prepareUntil = [weak](const BottleID& bottle, std::stop_token stop) {
      if (weak.expired()) throw CancellationError();
      return prepareFrom(weak, bottle, stop);
    };
  }
  if (!seams.settings) {
    seams.settings = [weak] {
      try {
        return withModel(weak, [](AppModel& model) { return model.settings(); });
      } catch (const CancellationError&) {
        // With the model gone the saved preferences stand in, so the service still gets settings.
        return Preferences::load();
      }
    };
  }
  if (!seams.imports.candidates) {
    seams.imports.candidates = [weak] {
      try {
        return withModel(weak, [](AppModel& model) {
          // The rows are built on the main thread and returned as values, so a worker never walks
          // the model's own list.
          std::vector<ImportCandidateItem> rows;
          for (const ImportCandidate& candidate : *model.importCandidates)
            rows.push_back(candidate.item());
          return rows;
        });
      } catch (const CancellationError&) {
        return std::vector<ImportCandidateItem>{};
      }
    };
  }
  if (!seams.imports.bringOver) {
    seams.imports.bringOver = [weak](const std::vector<std::string>& ids) {
      // Locked here only to reach the main queue, and again inside the task, since the model may
      // go before the task runs. The caller returns before anything is brought over.
      if (auto model = weak.lock()) {
        model->setup().main->post([weak, ids] {
          if (auto owner = weak.lock()) owner->bringOver(ids);
        });
      }
    };
  }
  if (!seams.imports.bringOverGames) {
    seams.imports.bringOverGames = [weak](const std::vector<ImportCandidate>& games) {
      if (auto model = weak.lock()) {
        model->setup().main->post([weak, games] {
          for (const ImportCandidate& game : games) {
            // Locked anew for each game, so the rest are dropped if the model goes between two of
            // them.
            auto owner = weak.lock();
            if (!owner) return;
            owner->bringOver(game);
          }
        });
      }
    };
  }
  return std::shared_ptr<AddGameServiceLive>(
      AddGameServiceLive::live(LibraryStore::shared(), std::move(seams)));
}

AddGameServiceLive& AppModel::addGameService() {
  // Made on first use and kept, so seams changed on the model afterwards don't reach the service.
  if (!addGameService_) addGameService_ = makeAddGameService();
  return *addGameService_;
}

AddGameActions AppModel::addGameActions() {
  if (isDemo) return demoAddGameBundle(shared_from_this());
  // Called for its effect: it fills addGameService_, which the bundle below uses directly. The
  // demo has returned by then with a bundle of its own.
  addGameService();
  std::weak_ptr<AppModel> weak = weak_from_this();
  AddGameActions actions{
      .service = std::make_shared<ReadyAddGameService>(addGameService_, shared_from_this()),
      .setUpSteam =
          [weak] {
            if (auto model = weak.lock()) model->setUpStore(Store::steam);
          },
      .openSteam =
          [weak] {
            auto model = weak.lock();
            return model && static_cast<bool>(model->openStore(Store::steam));
          },
      .play =
          [weak](const std::string& gameID) {
            if (auto model = weak.lock()) model->perform(PrimaryAction::play(), gameID);
          },
      .select =
          [weak](const std::string& gameID) {
            if (auto model = weak.lock()) model->select(gameID);
          },
      .showInstaller = {},
      .installerShowing = {},
      .coverMatches =
          [weak](const std::string& title, Answer<std::vector<TitleMatch>> answer) {
            auto model = weak.lock();
            if (!model) {
              // A missing model counts as "no covers" here, with no error, whereas the two Steam
              // game actions below answer with a cancellation.
              answer(std::vector<TitleMatch>{}, nullptr);
              return;
            }
            model->coverMatches(title, std::move(answer));
          },
      .useCover =
          [weak](std::int64_t appID, const std::string& gameID) {
            if (auto model = weak.lock()) model->setSteamAppID(appID, gameID);
          },
      .findSteamGames =
          [weak](const std::string& term, Answer<std::vector<SteamGameResult>> answer) {
            auto model = weak.lock();
            if (!model) {
              answer(std::nullopt, std::make_exception_ptr(CancellationError()));
              return;
            }
            model->steamGames(term, std::move(answer));
          },
      .addSteamGame =
          [weak](std::int64_t appID, Answer<std::string> answer) {
            auto model = weak.lock();
            if (!model) {
              answer(std::nullopt, std::make_exception_ptr(CancellationError()));
              return;
            }
            model->addSteamGame(appID, std::move(answer));
          },
  };
  // Reports true once the service is gone, and otherwise what the service says.
  actions.installerShowing = [service = std::weak_ptr<AddGameServiceLive>(addGameService_)] {
    auto live = service.lock();
    return !live || live->installerShowing();
  };
  // Set only when the service has an installer at the moment the bundle is made; otherwise
  // showInstaller stays empty and must be tested before it is called.
  if (addGameService_->runningInstaller()) {
    actions.showInstaller = [service = std::weak_ptr<AddGameServiceLive>(addGameService_)] {
      auto live = service.lock();
      if (!live) return;
      // The installer that runs now, if one still does.
      if (auto installer = live->runningInstaller(); installer && installer->isRunning())
        StoreClient::activateWindow(installer->pid());
    };
  }
  return actions;
}

void AppModel::setSteamAppID(std::int64_t appID, const std::string& gameID) {
  editAddedLibrary([&](LibraryFile& file) {
    // Resolves the ID first, because entries are compared by their canonical one. When no entry
    // has it, nothing is changed.
    const std::string id = file.canonicalID(gameID);
    for (LibraryEntry& entry : file.entries) {
      if (entry.id.rawValue == id) {
        entry.steamAppID = appID;
        return;
      }
    }
  });
}

std::vector<TitleMatch> titleMatches(SteamStoreClient& store, const std::string& title,
                                     std::size_t limit, std::stop_token stop) {
  // Keeps two groups, each in the store's order, so that exact titles can go first. Any failure of
  // the search, a cancellation included, gives an empty list.
  std::vector<TitleMatch> exact;
  std::vector<TitleMatch> others;
  const std::string wanted = CompatDB::normalizedTitle(title);
  try {
    for (const auto& item : store.search(title, stop)) {
      TitleMatch match{.appID = item.appID, .name = item.name, .exact = false};
      // An empty normalised title never counts as exact; otherwise it would match every name that
      // also normalises to nothing.
      match.exact = !wanted.empty() && CompatDB::normalizedTitle(item.name) == wanted;
      (match.exact ? exact : others).push_back(std::move(match));
    }
  } catch (...) {
    // No store, no cover: the sheet simply offers none.
    return {};
  }
  exact.insert(exact.end(), std::make_move_iterator(others.begin()),
               std::make_move_iterator(others.end()));
  // Cut after joining, so inexact matches are dropped first: with 2 exact, 6 others and a limit of
  // 5, both exact ones and 3 others remain.
  if (exact.size() > limit) exact.resize(limit);
  return exact;
}

void AppModel::coverMatches(const std::string& title, Answer<std::vector<TitleMatch>> answer) {
  if (!steamStore) steamStore = std::make_shared<OfflineSteamStore>();
  // The worker gets its own references to the client and the queue and never touches the model;
  // the answer is posted back to the main thread.
  std::shared_ptr<SteamStoreClient> client = steamStore;
  std::shared_ptr<MainQueue> main = setup_.main;
  spawn([client, main, title, answer](std::stop_token stop) {
    std::vector<TitleMatch> matches = titleMatches(*client, title, 5, stop);
    main->post([matches = std::move(matches), answer] { answer(matches, nullptr); });
  });
}

void AppModel::steamGames(const std::string& term, Answer<std::vector<SteamGameResult>> answer) {
  if (!steamStore) steamStore = std::make_shared<OfflineSteamStore>();
  std::shared_ptr<SteamStoreClient> client = steamStore;
  std::shared_ptr<MainQueue> main = setup_.main;
  spawn([client, main, term, answer](std::stop_token stop) {
    std::optional<std::vector<SteamGameResult>> results;
    std::exception_ptr failed;
    try {
      // Set before the search, so a search that finds nothing answers with an empty list, while
      // none is left to mean failure.
      results.emplace();
      for (const auto& item : client->search(term, stop))
        if (item.windows) results->push_back({.appID = item.appID, .title = item.name, .support = std::nullopt});
    } catch (...) {
      // Drops rows gathered before the failure, so the answer carries either results or an error,
      // not both.
      results.reset();
      failed = std::current_exception();
    }
    main->post([results, failed, answer] { answer(results, failed); });
  });
}

}  // namespace ombrel
