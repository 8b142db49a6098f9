// Fixing, dismissing and cancelling: what the player's answer to an issue does.
#include "model/app_model.h"

namespace ombrel {

void AppModel::fixIssue(const std::string&) {}
void AppModel::dismissIssue(const std::string&) {}
void AppModel::cancelWork(const std::string&) {}
void AppModel::stopAllWork(std::chrono::milliseconds, std::function<void(bool)> done) {
  if (done) done(true);
}
bool AppModel::canRestart(Store) const { return true; }
void AppModel::announceStoreRecoveries() {}
void AppModel::perform(const PrimaryAction&, const std::string&) {}
void AppModel::keepAwake(const std::string&, bool) {}

}  // namespace ombrel
