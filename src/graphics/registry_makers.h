// The bottle subsystem's small registry makers that the compiled registry combines: the
// proxy, the PlayStation controller switch, the sign-in root certificate, the voice input
// device and the mod loaders. They are set in where the app is assembled; a maker that is
// not set contributes no values, so nothing is written for a fact the app can't yet act on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bottles/registry_file.h"
#include "platform/shared.h"

namespace ombrel {

struct Game;

struct RegistryMakers {
  // The "DefaultConnectionSettings" value when auto-detect is off; empty when it is on.
  std::function<RegistryFile(bool autoDetect)> networkProxy;
  // The winebus value that shows PlayStation controllers as Xbox controllers, when on.
  std::function<RegistryFile(bool asXbox)> playStationPads;
  // The sign-in root certificate, when needed.
  std::function<RegistryFile(bool needed)> koreaAccounts;
  // The default voice input device, when one is given.
  std::function<RegistryFile(const std::optional<std::string>& defaultInput)> voiceInput;
  // The per-program DLL overrides of a game's mod loaders among the library's games.
  std::function<RegistryFile(const Game& game, const std::vector<Game>& games)> modLoaders;

  static std::shared_ptr<const RegistryMakers> shared();
  static Shared<const RegistryMakers>& sharedHolder();
};

}  // namespace ombrel
