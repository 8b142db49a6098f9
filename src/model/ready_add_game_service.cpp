/*
 * Puts the live add-game service behind the model, so that its long steps appear as activities and
 * its result reaches the library. Lookups pass straight to the live service; running an installer
 * and copying a folder go through AppModel::addGameTask, which hands the work its own stop token.
 * A copy first asks the model, on the main thread, whether it is ready for that many bytes, while
 * the calling worker waits. After a game is added, by copy or in place, the model is asked to scan
 * its library.
 */
#include "model/ready_add_game_service.h"

#include <future>

#include "base/error.h"
#include "core/localizer.h"
#include "model/task_runner.h"

namespace ombrel {

namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

// Waits on the calling worker for a main-thread check of the model.
void requireReadyFrom(const std::shared_ptr<AppModel>& model, const Readiness::Action& action,
                      std::stop_token stop) {
  // Shared, because a stop makes this function leave while the check may still be pending; a late
  // answer then still has a promise to write to.
  auto outcome = std::make_shared<std::promise<void>>();
  std::future<void> ready = outcome->get_future();
  onMain(model, stop, [action, outcome](AppModel& shown) {
    shown.requireReady(action, [outcome](std::exception_ptr error) {
      if (error)
        outcome->set_exception(error);
      else
        outcome->set_value();
    });
  });
  // Waiting on a future can't be woken by a stop token, so the wait is cut into 50 ms slices with
  // a look at the token after each.
  while (ready.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (stop.stop_requested()) throw CancellationError();
  }
  // Rethrows the check's error, which ends addGame before the copy starts.
  ready.get();
}

}  // namespace

ReadyAddGameService::ReadyAddGameService(std::shared_ptr<AddGameServiceLive> live,
                                         std::shared_ptr<AppModel> model)
    : live_(std::move(live)), model_(std::move(model)) {}

std::string ReadyAddGameService::copyingTitle(const std::string& name,
                                              const std::filesystem::path& folder) {
  const std::string shown = trimmed(name);
  return localized("Copying %@", "An activity's title",
                   {shown.empty() ? folder.filename().string() : shown});
}

std::vector<ImportCandidateItem> ReadyAddGameService::importCandidates() const {
  return live_->importCandidates();
}

std::vector<ProgramCandidate> ReadyAddGameService::programs(const std::filesystem::path& folder,
                                                            std::stop_token stop) {
  return live_->programs(folder, stop);
}

std::vector<ProgramCandidate> ReadyAddGameService::runInstaller(
    const std::filesystem::path& installer, const std::string& name, std::stop_token stop) {
  std::vector<ProgramCandidate> found;
  // The work writes to found by reference, which relies on addGameTask returning only when the
  // work is over.
  AppModel::addGameTask(
      model_, localized("Running %@", "An activity's title", {installer.filename().string()}),
      [&](std::stop_token work) { found = live_->runInstaller(installer, name, work); }, stop,
      localized("%@ finished", "A finished activity's title", {installer.filename().string()}));
  return found;
}

std::string ReadyAddGameService::addGame(const std::string& name,
                                         const std::filesystem::path& program,
                                         const std::filesystem::path& folder, bool copy,
                                         std::stop_token stop) {
  std::string id;
  if (copy) {
    const std::int64_t bytes = copySize ? copySize(folder) : live_->copySize(folder);
    // Before any file is touched.
    requireReadyFrom(model_, Readiness::Install{.bytes = bytes}, stop);
    AppModel::addGameTask(
        model_, copyingTitle(name, folder),
        [&](std::stop_token work) { id = live_->addGame(name, program, folder, true, work); },
        stop);
  } else {
    id = live_->addGame(name, program, folder, false, stop);
  }
  // An empty token: the game is already in, so a stop that comes now must not keep the library
  // from being scanned.
  onMain(model_, {}, [](AppModel& model) { model.scanLibrary(true); });
  return id;
}

void ReadyAddGameService::bringOver(const std::vector<std::string>& ids) { live_->bringOver(ids); }

ImportFolderItems ReadyAddGameService::lookInFolder(const std::filesystem::path& folder,
                                                    const std::optional<std::string>& app,
                                                    std::stop_token stop) {
  return live_->lookInFolder(folder, app, stop);
}

}  // namespace ombrel
