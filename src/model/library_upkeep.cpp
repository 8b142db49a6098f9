// Keeping the library current after each discovery, and changes the player makes to it.
#include "model/app_model.h"

namespace ombrel {

bool AppModel::editLibrary(const std::function<void(LibraryFile&)>&) { return false; }
void AppModel::learnFromPlay(const std::set<std::string>&, const Date&) {}
void AppModel::releaseMetalFX(const Game&) {}
void AppModel::notifyChanged() {
  notice_();
  scheduleViewUpdate();
}

}  // namespace ombrel
