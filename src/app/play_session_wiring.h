// The play-session services the live app sets in around its model: keeping the machine
// awake and the chat-app status, each fed every new snapshot, refreshed at every poll and
// ended at quit.
#pragma once

#include <memory>

namespace ombrel {

class AppModel;

void setInPlaySessionServices(const std::shared_ptr<AppModel>& model);

}  // namespace ombrel
