/*
 * Gathers the bottle-wide facts in one pass from the bottle, the engine's features, the settings
 * and the games. The store is worked out first because later facts depend on it, and the costlier
 * lookups run only when their condition holds, so a skipped one leaves its field at the default.
 */
#include "bottles/bottle_facts.h"

#include <algorithm>

#include "base/utf8.h"
#include "base/whole_file.h"
#include "bottles/bottle.h"
#include "bottles/korea_accounts.h"
#include "bottles/network_proxy.h"
#include "bottles/wine_audio_input.h"
#include "core/game.h"
#include "core/preferences.h"
#include "engine/engine_features.h"
#include "platform/voice_mic_status.h"

namespace ombrel {

namespace {

// A registry file of a large bottle runs to tens of megabytes.
constexpr std::uint64_t registryFileCap = 256ull << 20;

// Gives nullopt for a file that can't be read within the cap or isn't valid UTF-8, so callers
// never see broken text.
std::optional<std::string> readUTF8(const std::filesystem::path& file) {
  auto bytes = readWholeFileText(file, registryFileCap);
  if (!bytes || !isValidUTF8(*bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

namespace EngineSettingsCompiler {

BottleFacts facts(const Bottle& bottle, const EngineFeatures& features,
                  const Preferences& preferences, const std::vector<Game>& games) {
  BottleFacts result;
  result.store = bottle.store();
  // The system's proxy settings are consulted only when the bottle's own preference is off.
  result.proxyAutoDetect =
      preferences.proxyAutoDetectFor(bottle.id) || NetworkProxy::macFindsProxy();
  result.storeWindowsPerProgram = result.store && preferences.largeStoreWindows &&
                                  features.contains(EngineFeature::perProgramDPI);
  if (bottle.id == BottleID::battlenet()) {
    result.nexonFiles =
        KoreaAccounts::containsModules(KoreaAccounts::searchFolders(games, bottle.prefix()), 2);
  }
  // One game with voice on is enough. With none, or an empty list, user.reg is not read and
  // defaultInput stays absent.
  if (std::any_of(games.begin(), games.end(),
                  [](const Game& game) { return game.settings.voice; })) {
    result.defaultInput = WineAudioInput::defaultInput(true, VoiceMicStatus::current(),
                                                       readUTF8(bottle.prefix() / "user.reg"));
  }
  result.cjkFonts = CJKFonts::script(result.store, CJKFonts::preferredLanguages());
  if (result.store && store::battlenetRegion(*result.store) == BattlenetRegion::china) {
    result.signInBrowser = BattlenetChina::signInBrowser();
  }
  result.playStationAsXbox = preferences.playStationAsXbox;
  return result;
}

}  // namespace EngineSettingsCompiler

}  // namespace ombrel
