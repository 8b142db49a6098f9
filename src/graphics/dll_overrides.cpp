/*
 * Compiles a bottle's games and facts into a WINEDLLOVERRIDES value and registry entries for Wine.
 * The DirectX 12 choice is spread over both: dllOverrides settles it for the whole bottle when the
 * games agree, and otherwise programRegistryFile writes it per program. Wine consults the
 * environment variable before the registry, and a program's AppDefaults before the bottle-wide
 * key, so the functions must agree on which place holds the choice. keepsDirectX12Hidden is the
 * shared test for the mixed store bottle, used for the registry and for the environment alike.
 */
#include "graphics/dll_overrides.h"

#include <algorithm>
#include <set>

#include "base/unicode.h"
#include "bottles/battlenet_china.h"
#include "bottles/cjk_fonts.h"
#include "bottles/korea_accounts.h"
#include "bottles/mod_loaders.h"
#include "bottles/network_proxy.h"
#include "bottles/playstation_controllers.h"
#include "bottles/wine_audio_input.h"
#include "core/game.h"
#include "graphics/metalfx_prefix_staging.h"
#include "graphics/metalfx_upscaling.h"
#include "graphics/program_tests.h"

namespace ombrel::EngineSettingsCompiler {

namespace {

using Value = RegistryFile::Value;

std::string appDefaults(std::string_view program) {
  return std::string(RegistryFile::appDefaultsKey) + "\\" + std::string(program);
}

bool endsWithExe(std::string_view name) { return Unicode::lowercased(name).ends_with(".exe"); }

void setAll(RegistryFile& file, const RegistryFile& other) {
  for (const RegistryFile::Entry& entry : other.entries())
    file.set(entry.key, entry.name, entry.value);
}

// Gives each program one "d3d12" value: the first to claim a program wins.
class DirectX12Values {
 public:
  explicit DirectX12Values(RegistryFile& file) : file_(file) {}

  void set(const std::vector<std::string>& programs, const std::string& value) {
    for (const std::string& program : programs) {
      if (!RegistryFile::isKeyComponent(program) || !endsWithExe(program)) continue;
      // Compared in lower case, so Game.exe and GAME.EXE are one program; the key keeps the
      // spelling that came first. Names skipped above claim nothing.
      if (!given_.insert(Unicode::lowercased(program)).second) continue;
      file_.set(appDefaults(program) + "\\DllOverrides", "d3d12", Value::string(value));
    }
  }

 private:
  RegistryFile& file_;
  std::set<std::string> given_;
};

}  // namespace

// Builds the bottle's one override string. With no games it is the base value alone.
std::string dllOverrides(const std::vector<Game>& games, const EngineFeatures& features) {
  const bool anyTries = std::any_of(
      games.begin(), games.end(), [&](const Game& game) { return triesDirectX12(game, features); });
  std::string value;
  if (anyTries) {
    // Only when every game tries DirectX 12 and none belongs to a store can the variable turn it
    // on for all. In a mixed bottle no d3d12 entry is added here, since it would outrank the
    // per-program values of programRegistryFile.
    const bool allDirect = std::all_of(games.begin(), games.end(), [&](const Game& game) {
      return !game.store && triesDirectX12(game, features);
    });
    value = allDirect ? directX12DLLOverrides : baseDLLOverrides;
  } else {
    value = baseDLLOverrides;
    // No game tries DirectX 12, so one game that hides it is enough to hide it for the bottle. An
    // empty load order after the equals sign disables the DLL in Wine.
    if (std::any_of(games.begin(), games.end(),
                    [](const Game& game) { return game.settings.hideDX12; })) {
      value += ";d3d12=";
    }
  }
  if (std::any_of(games.begin(), games.end(),
                  [&](const Game& game) { return MetalFXUpscaling::isActive(game, features); })) {
    value += ";" + std::string(MetalFXUpscaling::dllOverride);
  }
  return value;
}

// True when some game tries DirectX 12, some game has a store and some game hides it; these may be
// different games.
bool keepsDirectX12Hidden(const std::vector<Game>& games, const EngineFeatures& features) {
  bool anyTries = false;
  bool anyStore = false;
  bool anyHides = false;
  for (const Game& game : games) {
    const bool tries = triesDirectX12(game, features);
    // One game that tries DirectX 12 although its default says otherwise settles the answer,
    // whatever the other games hold.
    if (tries && !game.defaultTryDirectX12()) return false;
    anyTries = anyTries || tries;
    anyStore = anyStore || game.store.has_value();
    anyHides = anyHides || game.settings.hideDX12;
  }
  return anyTries && anyStore && anyHides;
}

// The key and the name match in any case. A value that is not a string, or a string such as
// "builtin", doesn't count as hidden.
bool hasHiddenDirectX12Entry(const std::vector<RegistryFile::Entry>& applied) {
  return std::any_of(applied.begin(), applied.end(), [](const RegistryFile::Entry& entry) {
    const auto* text = std::get_if<Value::String>(&entry.value.payload);
    return text && text->text.empty() &&
           Unicode::equalIgnoringCase(entry.key, RegistryFile::dllOverridesKey) &&
           Unicode::equalIgnoringCase(entry.name, "d3d12");
  });
}

std::map<std::string, std::string> withD3D12Override(
    std::map<std::string, std::string> environment, const std::vector<Game>& games,
    const EngineFeatures& features, const std::vector<RegistryFile::Entry>& applied) {
  // Once the applied registry holds the hidden value, the variable is left alone: an entry there
  // would also outrank the "builtin" that single programs are given.
  if (!keepsDirectX12Hidden(games, features) || hasHiddenDirectX12Entry(applied)) {
    return environment;
  }
  // Creates the variable when it is absent. An empty value becomes "d3d12=", and "dxgi=b" becomes
  // "dxgi=b;d3d12=".
  std::string& overrides = environment["WINEDLLOVERRIDES"];
  overrides = overrides.empty() ? "d3d12=" : overrides + ";d3d12=";
  return environment;
}

// Works in two passes: first the options tied to each game's main program, then the d3d12 values
// for all program names of all games. A game skipped in the first pass still takes part in the
// second.
RegistryFile programRegistryFile(const std::vector<Game>& games, const EngineFeatures& features) {
  RegistryFile file;
  std::set<std::string> taken;
  for (const Game& game : games) {
    if (!game.mainExe || !RegistryFile::isKeyComponent(*game.mainExe)) continue;
    // When two games share a main program, the first in the list supplies these options and the
    // later one's are ignored.
    if (!taken.insert(Unicode::lowercased(*game.mainExe)).second) continue;
    const std::string& program = *game.mainExe;
    const std::string key = appDefaults(program);
    const std::string macDriver = key + "\\Mac Driver";
    const EffectiveSettings& settings = game.settings;
    if (settings.largeAddressAware) file.set(key, "LargeAddressAware", Value::dword(1));
    // Nothing for the Command and Option keys: those values are read only by the Mac driver,
    // which a Linux engine doesn't run, and a Linux keyboard has Ctrl and Alt of its own.
    if (settings.rawClicks && features.contains(EngineFeature::rawClicks)) {
      file.set(macDriver, "RawClicks", Value::string("y"));
    }
    // The registry is compiled on the launch's own task, which may read Steam's files.
    setAll(file, ModLoaders::registryFile(game, games, nullptr, true));
    if (MetalFXUpscaling::isActive(game, features)) {
      // The game's other processes get the DLL overrides too, not just its main program; done
      // keeps a name listed twice from being written twice.
      std::vector<std::string> names = {program};
      names.insert(names.end(), game.processNames.begin(), game.processNames.end());
      std::set<std::string> done;
      for (const std::string& name : names) {
        if (!RegistryFile::isKeyComponent(name) || !endsWithExe(name)) continue;
        if (!done.insert(Unicode::lowercased(name)).second) continue;
        for (std::string_view dll : MetalFXPrefixStaging::legacyFiles) {
          // The last four characters, the extension, are cut off because the override value is
          // named by the bare DLL name.
          file.set(appDefaults(name) + "\\DllOverrides", std::string(dll.substr(0, dll.size() - 4)),
                   Value::string("builtin"));
        }
      }
    }
  }

  // With no game trying DirectX 12 there is nothing to tell apart by program; dllOverrides already
  // hides it through the variable if a game asks for that.
  if (std::none_of(games.begin(), games.end(),
                   [&](const Game& game) { return triesDirectX12(game, features); })) {
    return file;
  }
  const bool keepsHidden = keepsDirectX12Hidden(games, features);
  DirectX12Values values(file);
  // Hiding games claim their programs first here, so a program shared with a game that tries
  // DirectX 12 stays hidden. Without this pass the game listed first would win.
  if (keepsHidden) {
    for (const Game& game : games) {
      if (!triesDirectX12(game, features) && game.settings.hideDX12) {
        values.set(programNames(game), "");
      }
    }
  }
  for (const Game& game : games) {
    if (triesDirectX12(game, features)) {
      values.set(programNames(game), "builtin");
    } else if (game.settings.hideDX12) {
      values.set(programNames(game), "");
    }
  }
  // The store's own processes come last: one that is also a game's program keeps the value the
  // game gave it.
  for (Store store : store::allCases()) {
    if (std::any_of(games.begin(), games.end(),
                    [store](const Game& game) { return game.store == store; })) {
      auto programs = storeProcesses().find(store);
      if (programs != storeProcesses().end()) values.set(programs->second, "");
    }
  }
  // Covers programs no game or store names; the per-program "builtin" values still win over it.
  if (keepsHidden) file.set(std::string(RegistryFile::dllOverridesKey), "d3d12", Value::string(""));
  return file;
}

// Store window scaling is written per program, so it touches only the listed store programs and
// leaves the games' own scaling alone.
RegistryFile bottleRegistryFile(const BottleFacts& facts) {
  RegistryFile file = NetworkProxy::registryFile(facts.proxyAutoDetect);
  if (facts.storeWindowsPerProgram && facts.store) {
    auto programs = storeWindowPrograms().find(*facts.store);
    if (programs != storeWindowPrograms().end()) {
      for (const std::string& program : programs->second) {
        if (!RegistryFile::isKeyComponent(program)) continue;
        file.set(appDefaults(program) + "\\Control Panel\\Desktop", "LogPixels",
                 Value::dword(storeWindowLogPixels));
      }
    }
  }
  setAll(file, CJKFonts::registryFile(facts.cjkFonts));
  setAll(file, ControllerMapping::registryFile(facts.playStationAsXbox));
  return file;
}

// The audio input values are taken for every bottle; the other two depend on the store, and a
// bottle without one gets neither.
RegistryFile liveRegistryFile(const BottleFacts& facts) {
  RegistryFile file;
  if (facts.store == Store::battlenet) setAll(file, KoreaAccounts::registryFile(facts.nexonFiles));
  setAll(file, WineAudioInput::registryFile(facts.defaultInput));
  if (facts.store && store::battlenetRegion(*facts.store) == BattlenetRegion::china) {
    setAll(file, BattlenetChina::registryFile(facts.signInBrowser));
  }
  return file;
}

RegistryFile registryFile(const std::vector<Game>& games, const EngineFeatures& features,
                          const BottleFacts& facts) {
  RegistryFile file = programRegistryFile(games, features);
  setAll(file, bottleRegistryFile(facts));
  return file;
}

// Compares lowered text, with the roots lowered once on first use. Most roots match the key itself
// and what lies below it; the certificate root ends in a backslash and so matches only keys below.
bool isLiveKey(std::string_view key) {
  static const std::vector<std::string> roots = [] {
    std::vector<std::string> lowered;
    for (std::string_view root :
         {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
          "Settings\\Connections",
          "HKEY_CURRENT_USER\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\",
          "HKEY_CURRENT_USER\\Software\\Wine\\Drivers\\winepulse.drv",
          "HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements",
          "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\winebus\\Devices"}) {
      lowered.push_back(Unicode::lowercased(root));
    }
    return lowered;
  }();
  const std::string lowered = Unicode::lowercased(key);
  for (const std::string& root : roots) {
    if (lowered.starts_with(root)) return true;
  }
  // The per-program scaling keys written by bottleRegistryFile count as live, while a DllOverrides
  // key under the same program does not.
  return lowered.starts_with(Unicode::lowercased(RegistryFile::appDefaultsKey) + "\\") &&
         lowered.ends_with("\\control panel\\desktop");
}

}  // namespace ombrel::EngineSettingsCompiler
