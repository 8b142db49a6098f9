/*
 * Turns snapshots of the view state into at most one sleep lock. update() stores two flags and
 * calls refresh(), which weighs them against the player's switch and the power source and queues a
 * swap only when the need has changed. The flags and current_ stay with the caller's thread and
 * hold_ with the queue's, so the need crosses over as a copied value.
 */
#include "model/machine_awake.h"

#include <string>

#include "base/brand.h"
#include "base/log.h"
#include "model/menu_entries.h"
#include "model/view/view_state.h"

namespace ombrel {

namespace {

bool downloadsOrImports(const ViewState& state) {
  for (const GameItem& game : state.games)
    if (game.state.is<GameState::Downloading>() || game.state.is<GameState::Importing>())
      return true;
  return false;
}

}  // namespace

MachineAwake::MachineAwake(Setup setup) : setup_(std::move(setup)) {}

MachineAwake::~MachineAwake() {
  // A hold still taken when the owner goes is closed with it.
  queue_.sync([this] { hold_.reset(); });
}

void MachineAwake::update(const ViewState& state) {
  playing_ = isPlayingOrStarting(state);
  working_ = downloadsOrImports(state) || !ongoingWork(state).empty();
  refresh();
}

MachineAwake::Need MachineAwake::needed() const {
  // A missing enabled function counts as switched on.
  if (setup_.enabled && !setup_.enabled()) return Need::none;
  if (playing_) return Need::display;
  // Reached only when nothing plays, so a game keeps the display awake on battery too. Without an
  // onBattery function the machine counts as on mains power.
  if (working_ && !(setup_.onBattery && setup_.onBattery())) return Need::system;
  return Need::none;
}

void MachineAwake::refresh() {
  const Need need = needed();
  if (need == current_) return;
  current_ = need;
  Log::info("app", "keep-awake", {{"need", std::string(rawValue(need))}});
  queue_.async([this, need] {
    // The old lock goes before the new one is asked for, so never two are held.
    hold_.reset();
    if (need == Need::display) {
      hold_ = setup_.inhibitor ? setup_.inhibitor->take(SleepInhibitor::What::displayAndSystem,
                                                        Brand::name, "A game is running")
                               : std::nullopt;
    } else if (need == Need::system) {
      hold_ = setup_.inhibitor ? setup_.inhibitor->take(SleepInhibitor::What::system, Brand::name,
                                                        "A game is downloading or being set up")
                               : std::nullopt;
    }
  });
}

void MachineAwake::settle() {
  // Tasks run in order, so waiting for an empty one waits for those queued before it.
  queue_.sync([] {});
}

}  // namespace ombrel
