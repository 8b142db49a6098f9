/*
 * Fills the facts in one pass, asking for proxy, microphone and GameMode in that order; the
 * GameMode watch and its handle come straight from the platform.
 */
#include "model/ports/mac_facts.h"

#include <utility>

#include "bottles/network_proxy.h"

namespace ombrel {

MacFacts LiveMacFactsProbe::probe() {
  return MacFacts{.findsProxy = NetworkProxy::macFindsProxy(),
                  .mic = VoiceMicStatusProvider::shared()->current(),
                  .gameMode = GameMode::availability()};
}

std::shared_ptr<void> LiveMacFactsProbe::watchGameMode(std::function<void()> changed) {
  return GameMode::watchDaemon(std::move(changed));
}

}  // namespace ombrel
