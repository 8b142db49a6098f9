// A bottle's first setup: the prefix is made, the engine's Wine builds the Windows
// environment in it, the desktop-menu builder goes off (outside store bottles), a store bottle gets its text size, the bottle-wide registry values are applied
// and the ready marker is written. Callers run it whenever the bottle is not ready.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/progress.h"
#include "bottles/program_runner.h"
#include "bottles/registry_file.h"
#include "platform/shared.h"

namespace ombrel {

struct Bottle;
struct BottleServices;
struct Preferences;

// Compiles the bottle-wide registry values (proxy, fonts, certificates, controllers...) that
// a bottle's facts call for. The engine settings compiler owns that; this is its seam.
class BottleSettingsCompiler {
 public:
  virtual ~BottleSettingsCompiler() = default;
  virtual RegistryFile bottleRegistryFile(const Bottle& bottle, const std::filesystem::path& engine,
                                          const Preferences& preferences) const = 0;

  // The graphics configuration's compiler, which the app sets in; the stand-in calls for no
  // bottle-wide values.
  static std::shared_ptr<const BottleSettingsCompiler> shared();
  static Shared<const BottleSettingsCompiler>& sharedHolder();
  // Asks shared() at every call.
  static const BottleSettingsCompiler& live();
};

namespace FirstSetup {

inline constexpr std::chrono::seconds winebootTimeout{300};
inline constexpr std::chrono::seconds stepTimeout{120};

inline constexpr std::string_view readyMarkerName = "ombrel-ready";

// What a setup needs besides the bottle; the defaults are the live ones.
struct Tools {
  ProgramRunner run = shellRunner();
  const BottleSettingsCompiler* compiler = &BottleSettingsCompiler::live();
};

// Sets the bottle up. Throws OmbrelError (environmentFailed, installerSignerUnknown, or the
// runner's stepTimedOut), the file system's errors and cancellation; a setup that fails
// leaves the bottle not ready, so the next caller runs it again from the start.
void prepare(const Bottle& bottle, const std::filesystem::path& engine,
             const Preferences& preferences, const BottleServices& services,
             const ProgressCallback& progress = {}, std::stop_token stop = {},
             const Tools& tools = {});

// Sets a store bottle's text size (LogPixels) when it differs from the wanted one.
void applyStoreLogPixels(const Bottle& bottle, const std::filesystem::path& engine,
                         const Preferences& preferences, const BottleServices& services,
                         std::stop_token stop = {}, const ProgramRunner& run = shellRunner());

// The text size that user.reg sets for the desktop, 96 when it sets none or can't be read.
int currentLogPixels(const Bottle& bottle);
int currentLogPixels(std::string_view userRegistry);

}  // namespace FirstSetup

}  // namespace ombrel
