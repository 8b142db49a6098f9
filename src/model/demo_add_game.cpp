/*
 * Picks the actions behind the add-game sheet: a live model gives its own, a demo model gets a
 * bundle built on a fixture service with no candidates and no games in a folder. Some of the demo
 * actions still call the model, so the closures share ownership of it and keep it alive as long as
 * the bundle exists.
 */
#include "model/demo_add_game.h"

#include "base/error.h"
#include "library/adding/fixture_add_game_service.h"

namespace ombrel {

AddGameActions demoAddGameHooks(const std::shared_ptr<AppModel>& model) {
  if (!model->isDemo) return model->addGameActions();
  return demoAddGameBundle(model);
}

AddGameActions demoAddGameBundle(const std::shared_ptr<AppModel>& model) {
  auto service = std::make_shared<FixtureAddGameService>(std::vector<ImportCandidateItem>{},
                                                         std::vector<ProgramCandidate>{},
                                                         "user:fixture");
  service->inFolder = ImportFolderItems{.games = {}, .partial = false};
  return AddGameActions{
      .service = service,
      .setUpSteam = [model] { model->setUpStore(Store::steam); },
      .openSteam =
          [model] {
            model->bringStoreToFront(Store::steam);
            return true;
          },
      .play = [model](const std::string& gameID) { model->perform(PrimaryAction::play(), gameID); },
      .select = [model](const std::string& gameID) { model->select(gameID); },
      .showInstaller = {},
      .installerShowing = {},
      .coverMatches = {},
      .useCover = [](std::int64_t, const std::string&) {},
      .findSteamGames = {},
      .addSteamGame =
          [model](std::int64_t, AppModel::Answer<std::string> answer) {
            // On a later turn of the main thread, as the live one answers.
            model->setup().main->post([answer] {
              // Adding a Steam game in a demo ends as a cancellation: the answer has no ID and
              // carries a CancellationError.
              answer(std::nullopt, std::make_exception_ptr(CancellationError()));
            });
          },
  };
}

}  // namespace ombrel
