// The graphics configuration behind the interfaces the bottles call on: the settings
// compiler, the MetalFX upscaling rules and staging, the engine's own pipeline cache, the
// bottle-wide registry values of first setup, and the MetalFX listings and program roles the
// mod-loader rules ask. install() sets them into the shared holders where the app is
// assembled; tests hand the same classes in, or override a holder for a scope.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bottles/bottle_services.h"
#include "bottles/first_setup.h"
#include "bottles/metalfx_listings.h"
#include "bottles/metalfx_staging.h"
#include "bottles/program_roles.h"

namespace ombrel {

class GraphicsSettingsCompiler final : public EngineSettingsCompilerService {
 public:
  EnvironmentMap storeEnvironment(const std::vector<Game>& games,
                                  const EngineFeatures& features) const override;
  EnvironmentMap gamesEnvironment(const std::vector<Game>& games,
                                  const EngineFeatures& features) const override;
  EnvironmentMap environment(const Game& game) const override;
  std::string profileLines(const ProfileRequest& request) const override;
};

class GraphicsMetalFX final : public MetalFXUpscalingService {
 public:
  bool isActive(const Game& game, const EngineFeatures& features) const override;
  std::string withDLLOverrides(const std::string& overrides) const override;
};

class GraphicsPipelineCache final : public OwnPipelineCacheService {
 public:
  EnvironmentMap environment(const std::filesystem::path& cacheFolder,
                             ShaderCacheSize size) const override;
};

class GraphicsMetalFXStaging final : public MetalFXStaging {
 public:
  bool isPresent(const std::filesystem::path& prefix) const override;
  void release(const std::filesystem::path& prefix,
               const std::filesystem::path& engine) const override;
  bool stage(const std::filesystem::path& engine, const std::filesystem::path& prefix,
             const std::string& owner, bool othersRunning) const override;
};

// The bottle's facts for no games yet, compiled into its bottle-wide values.
class GraphicsBottleSettings final : public BottleSettingsCompiler {
 public:
  RegistryFile bottleRegistryFile(const Bottle& bottle, const std::filesystem::path& engine,
                                  const Preferences& preferences) const override;
};

class GraphicsMetalFXListings final : public MetalFXListings {
 public:
  std::optional<Listing> listing(const Game& game) const override;
};

// Store clients and launchers from the settings compiler's lists; helpers and client names
// stay with process watching's answers.
class GraphicsProgramRoles final : public ProgramRoles {
 public:
  bool isStoreClientProgram(std::string_view name) const override;
  bool isLauncherProgram(std::string_view name, const BottleID& bottle) const override;
  bool isHelperProgram(std::string_view name) const override;
  std::set<std::string> clientNames(Store store) const override;

 private:
  KnownProgramRoles known_;
};

namespace GraphicsServices {
// Sets every implementation above into its shared holder, and the Game Mode apps'
// registration into the engine installer's.
void install();
}  // namespace GraphicsServices

}  // namespace ombrel
