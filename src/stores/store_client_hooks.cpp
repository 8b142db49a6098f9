#include "stores/store_client_hooks.h"

#include "bottles/battlenet_china.h"
#include "stores/background_warm_ups.h"
#include "stores/shader_warm_up.h"
#include "stores/store_client_stop.h"

namespace ombrel::StoreClient {

void Hooks::askToClose(std::string_view program, const BottleID& bottle,
                       const std::filesystem::path& engine, const Preferences& preferences,
                       std::chrono::milliseconds timeLeft, std::stop_token stop) const {
  StoreClient::askToClose(program, bottle, engine, preferences, timeLeft, stop);
}

void Hooks::warmUp(const WarmUp& request, std::stop_token stop) const {
  WarmUpRequest run;
  run.root = request.gameFolder;
  run.log = request.log;
  run.limit = request.wait;
  run.control = request.control;
  run.timeline = request.timeline;
  StoreClient::warmUp(run, stop);
}

void Hooks::stopBackgroundWarmUps(std::chrono::milliseconds wait, std::stop_token) const {
  // Cancellation doesn't cut the wait short: the runs are asked to stop either way.
  BackgroundWarmUps::stopForPlay(wait);
}

void Hooks::install() {
  StoreClientHooks::sharedHolder().set(std::make_shared<const Hooks>());
  // The host's browsers, for the sign-in of the mainland-China client.
  HostBrowsers::sharedHolder().set(std::make_shared<const XdgHostBrowsers>());
}

}  // namespace ombrel::StoreClient
