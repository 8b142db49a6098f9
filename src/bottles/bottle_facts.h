// The bottle-wide inputs of a bottle's registry, worked out from the bottle, the engine's
// features, the app's settings and the games about to run in it. The graphics configuration
// compiles them into registry values (graphics/dll_overrides.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bottles/battlenet_china.h"
#include "bottles/cjk_fonts.h"
#include "core/store.h"

namespace ombrel {

struct Bottle;
struct Game;
struct Preferences;
class EngineFeatures;

namespace EngineSettingsCompiler {

struct BottleFacts {
  // The store whose own bottle this is.
  std::optional<Store> store;
  bool proxyAutoDetect = true;
  // Large store windows are wanted and the engine declares "per-program-dpi".
  bool storeWindowsPerProgram = false;
  // In the Battle.net bottle only: the Korean sign-in modules lie beside its games.
  bool nexonFiles = false;
  // The voice input device's endpoint identifier.
  std::optional<std::string> defaultInput;
  std::optional<CJKFonts::Script> cjkFonts;
  std::optional<ChinaSignInBrowser> signInBrowser;
  bool playStationAsXbox = false;

  bool operator==(const BottleFacts&) const = default;
};

// The facts of the bottle for the games (none at first setup).
BottleFacts facts(const Bottle& bottle, const EngineFeatures& features,
                  const Preferences& preferences, const std::vector<Game>& games);

}  // namespace EngineSettingsCompiler

}  // namespace ombrel
