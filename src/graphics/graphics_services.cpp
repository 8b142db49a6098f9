/*
 * Connects the interfaces the bottles call to the graphics code that does the work. The classes
 * are thin adapters: most pass their arguments straight to functions of EngineSettingsCompiler,
 * MetalFXUpscaling, OwnPipelineCache or MetalFXPrefixStaging, and only the program roles hold a
 * member, known_. install() puts one instance of each class into its interface's shared holder,
 * from where callers reach them, so a rule is changed in the code called here and not in the
 * adapter.
 */
#include "graphics/graphics_services.h"

#include "bottles/bottle.h"
#include "bottles/bottle_facts.h"
#include "core/game.h"
#include "core/preferences.h"
#include "graphics/dll_overrides.h"
#include "graphics/launch_environment.h"
#include "graphics/metalfx_prefix_staging.h"
#include "graphics/metalfx_upscaling.h"
#include "graphics/profile_composition.h"
#include "graphics/program_tests.h"
#include "graphics/shader_cache.h"

namespace ombrel {

EnvironmentMap GraphicsSettingsCompiler::storeEnvironment(const std::vector<Game>& games,
                                                          const EngineFeatures& features) const {
  return EngineSettingsCompiler::playEnvironment(games, features);
}

EnvironmentMap GraphicsSettingsCompiler::gamesEnvironment(const std::vector<Game>& games,
                                                          const EngineFeatures& features) const {
  return EngineSettingsCompiler::bottleEnvironment(games, features);
}

EnvironmentMap GraphicsSettingsCompiler::environment(const Game& game) const {
  return EngineSettingsCompiler::environment(game);
}

std::string GraphicsSettingsCompiler::profileLines(const ProfileRequest& request) const {
  return EngineSettingsCompiler::profileLines(request);
}

bool GraphicsMetalFX::isActive(const Game& game, const EngineFeatures& features) const {
  return MetalFXUpscaling::isActive(game, features);
}

std::string GraphicsMetalFX::withDLLOverrides(const std::string& overrides) const {
  return MetalFXUpscaling::withNGXOverride(overrides);
}

EnvironmentMap GraphicsPipelineCache::environment(const std::filesystem::path& cacheFolder,
                                                  ShaderCacheSize size) const {
  return OwnPipelineCache::environment(cacheFolder, size);
}

bool GraphicsMetalFXStaging::isPresent(const std::filesystem::path& prefix) const {
  return MetalFXPrefixStaging::isPresent(prefix);
}

// Takes the prefix first and the engine second, while stage() has them the other way round. Both
// are plain paths, so a mix-up compiles without a word.
void GraphicsMetalFXStaging::release(const std::filesystem::path& prefix,
                                     const std::filesystem::path& engine) const {
  MetalFXPrefixStaging::release(prefix, engine);
}

bool GraphicsMetalFXStaging::stage(const std::filesystem::path& engine,
                                   const std::filesystem::path& prefix, const std::string& owner,
                                   bool othersRunning) const {
  return MetalFXPrefixStaging::stage(engine, prefix, owner, othersRunning);
}

// The engine's features are read anew on each call, so the values follow the engine passed in. The
// empty last argument stands for a bottle without games.
RegistryFile GraphicsBottleSettings::bottleRegistryFile(const Bottle& bottle,
                                                        const std::filesystem::path& engine,
                                                        const Preferences& preferences) const {
  return EngineSettingsCompiler::bottleRegistryFile(
      EngineSettingsCompiler::facts(bottle, EngineFeatures::read(engine), preferences, {}));
}

// The two Listing types are separate, so the row is copied over field by field. The braces fill by
// position: pvp has to stay ahead of online. A game without a row gives nullopt, which differs
// from a row with both fields false.
std::optional<MetalFXListings::Listing> GraphicsMetalFXListings::listing(const Game& game) const {
  std::optional<MetalFXUpscaling::Listing> row = MetalFXUpscaling::listing(game);
  if (!row) return std::nullopt;
  return Listing{row->pvp, row->online};
}

bool GraphicsProgramRoles::isStoreClientProgram(std::string_view name) const {
  return EngineSettingsCompiler::isStoreClientProgram(name);
}

// The only role question that needs the bottle: the same name may get another answer in another
// bottle.
bool GraphicsProgramRoles::isLauncherProgram(std::string_view name, const BottleID& bottle) const {
  return EngineSettingsCompiler::isStoreLauncherProgram(name, bottle);
}

// Helpers and client names are answered by known_, not by the settings compiler, so a change to
// the compiler's lists doesn't reach these two.
bool GraphicsProgramRoles::isHelperProgram(std::string_view name) const {
  return known_.isHelperProgram(name);
}

std::set<std::string> GraphicsProgramRoles::clientNames(Store store) const {
  return known_.clientNames(store);
}

namespace GraphicsServices {

// The holders share ownership of the instances. The calls don't depend on one another's order, but
// a new adapter takes effect through its holder only once it has a line here.
void install() {
  EngineSettingsCompilerService::sharedHolder().set(
      std::make_shared<const GraphicsSettingsCompiler>());
  MetalFXUpscalingService::sharedHolder().set(std::make_shared<const GraphicsMetalFX>());
  OwnPipelineCacheService::sharedHolder().set(std::make_shared<const GraphicsPipelineCache>());
  MetalFXStaging::sharedHolder().set(std::make_shared<const GraphicsMetalFXStaging>());
  BottleSettingsCompiler::sharedHolder().set(std::make_shared<const GraphicsBottleSettings>());
  MetalFXListings::sharedHolder().set(std::make_shared<GraphicsMetalFXListings>());
  ProgramRoles::sharedHolder().set(std::make_shared<GraphicsProgramRoles>());
}

}  // namespace GraphicsServices

}  // namespace ombrel
