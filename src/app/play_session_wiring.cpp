#include "app/play_session_wiring.h"

#include <QCoreApplication>
#include <string>

#include "base/brand.h"
#include "model/app_model.h"
#include "model/machine_awake.h"
#include "model/ports/ui_preferences.h"
#include "platform/power_state.h"
#include "platform/sleep_inhibitor.h"
#include "play/discord_status.h"

namespace ombrel {

void setInPlaySessionServices(const std::shared_ptr<AppModel>& model) {
  const std::shared_ptr<UIPreferences> preferences = model->ports().uiPreferences;
  // Awake while a game starts or plays, and while work goes on on mains power; each new
  // snapshot and each poll work the level out again, so the switch and the power source
  // are seen within a poll.
  auto awake = std::make_shared<MachineAwake>(MachineAwake::Setup{
      .inhibitor = SleepInhibitor::system(),
      .enabled = [preferences] { return !preferences || preferences->keepAwake(); },
      .onBattery = [] { return PowerState::current().onBattery; },
  });
  // The chat app shows the game being played while the player's switch is on; at quit it
  // is cleared and its connection closed before the app goes.
  auto discord = std::make_shared<DiscordStatus>(
      [preferences] { return preferences && preferences->discordStatus(); },
      std::string(Brand::discordApplicationID));
  model->view.subscribeShared([awake, discord](const std::shared_ptr<const ViewState>& snapshot) {
    if (!snapshot) return;
    awake->update(*snapshot);
    discord->setGames(snapshot->games);
  });
  model->onPolled([awake] { awake->refresh(); });
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [discord] { discord->stop(); });
}

}  // namespace ombrel
