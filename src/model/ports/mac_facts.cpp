#include "model/ports/mac_facts.h"

#include "bottles/network_proxy.h"

namespace ombrel {

MacFacts LiveMacFactsProbe::probe() {
  return MacFacts{.findsProxy = NetworkProxy::macFindsProxy(),
                  .mic = VoiceMicStatusProvider::shared()->current(),
                  .gameMode = GameMode::availability()};
}

}  // namespace ombrel
