// Starting a game and following it while it runs.
#include "model/app_model.h"

namespace ombrel {

void AppModel::start(const Game&) {}
void AppModel::launchEnded(const std::string&, std::exception_ptr, bool) {}
void AppModel::showLaunchStep(const std::string&, const std::optional<std::string>&,
                              std::optional<double>) {}
void AppModel::follow(const Processes::Snapshot&) {}
bool AppModel::isCountingPlay(const std::string&) const { return false; }
void AppModel::forgetBottleSessionEngines(const BottleID&) {}
void AppModel::finishPlayAtQuit() {}

}  // namespace ombrel
