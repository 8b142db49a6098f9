// Bringing games over from other Wine applications, and showing a game's files.
#include "model/app_model.h"

namespace ombrel {

void AppModel::bringOver(const ImportCandidate&) {}
void AppModel::revealInFinder(const std::filesystem::path&) {}
void AppModel::locate(const std::string&) {}

}  // namespace ombrel
