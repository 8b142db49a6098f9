/*
 * Passes the recovery and game actions on to AppModel, which is held weakly and locked anew for
 * each call. The lock keeps the model alive until the call returns. Once the model is gone,
 * actions do nothing and those with an answer give none or false; only storeSessionRuns works
 * without it, as it asks the store's bottle directly.
 */
#include "model/action_targets.h"

#include "bottles/bottle.h"
#include "model/app_model.h"

namespace ombrel {
namespace {

class LiveActionTargets final : public ActionTargets {
 public:
  explicit LiveActionTargets(std::weak_ptr<AppModel> model) : model_(std::move(model)) {}

  std::optional<std::string> setUp(Store store, const std::optional<Game>& game) override {
    auto model = model_.lock();
    return model ? model->setUp(store, game) : std::nullopt;
  }
  bool openStore(Store store) override {
    auto model = model_.lock();
    // False both when the model is gone and when it reports that nothing was opened.
    return model && model->openStore(store);
  }
  void bringStoreToFront(Store store) override {
    if (auto model = model_.lock()) model->bringStoreToFront(store);
  }
  std::optional<std::string> closeStore(Store store) override {
    auto model = model_.lock();
    // A pending quit after play gives way to this close, which asks without forcing.
    return model ? model->closeStore(store, true, false) : std::nullopt;
  }
  // Builds the bottle from the store alone, so the answer reflects the Wine server even when no
  // model is left.
  bool storeSessionRuns(Store store) override { return Bottle(store).serverRunning(); }
  void useDirectX11(const std::string& gameID) override {
    if (auto model = model_.lock()) model->useDirectX11(gameID);
  }
  void install(const Game& game, bool force) override {
    if (auto model = model_.lock()) model->install(game, force);
  }
  void start(const Game& game) override {
    if (auto model = model_.lock()) model->start(game);
  }
  void advance(const Game& game) override {
    if (auto model = model_.lock()) model->advance(game);
  }
  void showGame(const std::string& gameID) override {
    if (auto model = model_.lock()) model->showGame(gameID);
  }
  void locate(const std::string& gameID) override {
    if (auto model = model_.lock()) model->locate(gameID);
  }
  void bringOver(const ImportCandidate& candidate) override {
    if (auto model = model_.lock()) model->bringOver(candidate);
  }
  void revealInFinder(const std::filesystem::path& path) override {
    if (auto model = model_.lock()) model->revealInFinder(path);
  }
  void openInFileManager(const std::filesystem::path& folder) override {
    if (auto model = model_.lock()) model->openInFileManager(folder);
  }
  void installComponent(const std::string& component, const std::string& gameID,
                        const std::optional<std::string>& issueID) override {
    if (auto model = model_.lock()) model->installComponent(component, gameID, issueID);
  }
  void discoverGames(bool fresh) override {
    if (auto model = model_.lock()) model->scanLibrary(fresh);
  }
  void repairEngine() override {
    if (auto model = model_.lock()) model->repairEngine();
  }
  void installRosetta() override {
    if (auto model = model_.lock()) model->installRosetta();
  }
  void showSettings(const SettingLink& link) override {
    if (auto model = model_.lock()) model->showSettings(link);
  }
  void moveToApplications() override {
    // Only switches the onboarding state; this call moves nothing itself.
    if (auto model = model_.lock()) model->onboarding.set(OnboardingState::moveApp);
  }
  bool open(const std::string& address) override {
    // Judged by the opener's answer off the main thread; where nothing opens, the card says so.
    auto model = model_.lock();
    if (!model) return false;
    model->openAddress(address);
    // True says that a model took the address, not that anything opened it.
    return true;
  }
  void stopFeedWork() override {
    auto model = model_.lock();
    // The model's stopFeedWork is a hook that may be unset, so it is tested before the call.
    if (model && model->stopFeedWork) model->stopFeedWork();
  }

 private:
  std::weak_ptr<AppModel> model_;
};

}  // namespace

// The result may outlive the model, and holding it doesn't keep the model alive.
std::shared_ptr<ActionTargets> ActionTargets::live(const std::weak_ptr<AppModel>& model) {
  return std::make_shared<LiveActionTargets>(model);
}

}  // namespace ombrel
