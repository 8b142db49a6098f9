#include "model/machine_awake.h"

#include "base/brand.h"
#include "base/log.h"
#include "model/app_model.h"
#include "model/ports/ui_preferences.h"

namespace ombrel {

MachineAwake::MachineAwake(std::shared_ptr<SleepInhibitor> inhibitor)
    : inhibitor_(std::move(inhibitor)) {}

MachineAwake::~MachineAwake() {
  // A hold still taken when the model goes is closed with it.
  queue_.sync([this] { hold_.reset(); });
}

void MachineAwake::playing(const std::string& gameID, bool playing) {
  const bool wasHolding = !games_.empty();
  if (playing)
    games_.insert(gameID);
  else
    games_.erase(gameID);
  const bool holding = !games_.empty();
  if (holding == wasHolding) return;
  queue_.async([this, holding] {
    if (!holding) {
      hold_.reset();
      Log::info("model", "awake.released");
      return;
    }
    if (hold_) return;
    hold_ = inhibitor_ ? inhibitor_->take(Brand::name, "A game is playing") : std::nullopt;
    if (hold_)
      Log::info("model", "awake.held");
    else
      Log::info("model", "awake.unavailable");
  });
}

void MachineAwake::settle() {
  queue_.sync([] {});
}

void AppModel::keepAwake(const std::string& gameID, bool playing) {
  if (isDemo) return;
  // The player's switch decides only the taking: a game that ends always lets go.
  if (playing && !uiPreferences().keepAwake()) return;
  if (!machineAwake) machineAwake = std::make_shared<MachineAwake>(SleepInhibitor::system());
  machineAwake->playing(gameID, playing);
}

}  // namespace ombrel
