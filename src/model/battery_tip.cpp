// The one-time offer to switch a game played on battery to the Battery preset.
#include <algorithm>

#include "compat/game_settings_preset.h"
#include "core/localizer.h"
#include "model/app_model.h"

namespace ombrel {

std::string BatteryTip::message() {
  return localized("On battery: the Battery preset lets you play longer.", "battery tip");
}
std::string BatteryTip::useTitle() { return localized("Use Battery Preset", "battery tip button"); }
std::string BatteryTip::doneText(const std::string& title) {
  return localized("Done. %@ uses the Battery preset from its next start.", "battery tip", {title});
}
std::string BatteryTip::dismissTitle() {
  return localized("Don’t show the battery tip again", "battery tip button");
}

// Dismissal is checked before the presets, so a game whose tip was used or closed is not offered
// it again. The preset must also be among those offered for these settings and not already in
// effect, or the tip would have nothing to change.
bool BatteryTip::shouldOffer(bool onBattery, bool dismissed, const GameSettingsSnapshot& snapshot) {
  if (!onBattery || dismissed) return false;
  const std::vector<GameSettingsPreset> presets = game_settings_preset::offered(snapshot);
  if (std::find(presets.begin(), presets.end(), GameSettingsPreset::battery) == presets.end())
    return false;
  return !game_settings_preset::isInEffect(GameSettingsPreset::battery, snapshot);
}

// This also takes a tip down. Once useBatteryPreset has recorded the dismissal, the next call here
// finds the offer no longer holds and clears the tip, whichever game it was for.
void AppModel::offerBatteryTip(const Game& game, bool onBattery) {
  if (isDemo) return;
  const bool dismissed = uiPreferences().isTipDismissed(BatteryTip::tipID(game.id.rawValue));
  const GameSettingsSnapshot snapshot = settingsFacts(game.id.rawValue);
  if (BatteryTip::shouldOffer(onBattery, dismissed, snapshot))
    batteryTip.set(BatteryTip{.gameID = game.id.rawValue, .applied = false});
  else if (batteryTip.get())
    batteryTip.set(std::nullopt);
}

void AppModel::useBatteryPreset(const std::string& gameID) {
  if (isDemo) return;
  if (!library->game(GameID{gameID})) return;
  const GameSettingChanges changes =
      game_settings_preset::apply(GameSettingsPreset::battery, settingsFacts(gameID));
  // With nothing to change the settings are left alone, but the tip still counts as dismissed and
  // applied.
  if (!changes.empty()) applyGameSettings(changes, gameID);
  uiPreferences().dismissTip(BatteryTip::tipID(gameID));
  // The tip stays up, marked as applied, only if it is still this game's; by now another game's
  // tip may have taken its place.
  if (batteryTip.get() && batteryTip.get()->gameID == gameID)
    batteryTip.modify([](auto& tip) { tip->applied = true; });
}

void AppModel::dismissBatteryTip(const std::string& gameID) {
  if (isDemo) return;
  uiPreferences().dismissTip(BatteryTip::tipID(gameID));
  if (batteryTip.get() && batteryTip.get()->gameID == gameID) batteryTip.set(std::nullopt);
}

// Unlike dismissBatteryTip, this records a dismissal only when the tip showing is this game's. A
// game that was never shown the tip can therefore still be offered it later.
void AppModel::retireBatteryTip(const std::string& gameID) {
  if (!batteryTip.get() || batteryTip.get()->gameID != gameID) return;
  uiPreferences().dismissTip(BatteryTip::tipID(gameID));
  batteryTip.set(std::nullopt);
}

}  // namespace ombrel
