// Stand-ins for the later subsystems a bottle's environments and profile files call on, each
// answering what the test put into it and noting what it was asked.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bottles/bottle_services.h"
#include "core/game.h"
#include "core/preferences.h"
#include "support/game_builder.h"

namespace ombrel::testing {

// The environment calls return the maps a test filled in, whatever games and features they are
// given. The call lists are mutable because the service's methods are const.
class FakeCompiler final : public EngineSettingsCompilerService {
 public:
  EnvironmentMap storeEntries;
  EnvironmentMap gamesEntries;
  EnvironmentMap gameEntries;
  // Appended to the base text, after a line naming the games and the canvas.
  bool describeRequest = true;

  // One inner list for each call, in call order, so a test can check both how often the compiler
  // was asked and for which games.
  mutable std::vector<std::vector<std::string>> storeCalls;
  mutable std::vector<std::vector<std::string>> gamesCalls;
  mutable std::vector<ProfileRequest> profileCalls;

  static std::vector<std::string> ids(const std::vector<Game>& games) {
    std::vector<std::string> result;
    for (const Game& game : games) result.push_back(game.id.rawValue);
    return result;
  }

  EnvironmentMap storeEnvironment(const std::vector<Game>& games,
                                  const EngineFeatures&) const override {
    storeCalls.push_back(ids(games));
    return storeEntries;
  }
  EnvironmentMap gamesEnvironment(const std::vector<Game>& games,
                                  const EngineFeatures&) const override {
    gamesCalls.push_back(ids(games));
    return gamesEntries;
  }
  // Unlike the two calls above, this one keeps no note of being asked.
  EnvironmentMap environment(const Game&) const override { return gameEntries; }
  std::string profileLines(const ProfileRequest& request) const override {
    profileCalls.push_back(request);
    // With describeRequest off, the base text comes back unchanged, though the request is still
    // noted.
    if (!describeRequest) return request.base;
    std::string names;
    // The comma goes in front of every id but the first: games "a" and "b" give "# games a,b
    // canvas " and then the width and height.
    for (const std::string& id : ids(request.games)) names += (names.empty() ? "" : ",") + id;
    return request.base + "\n# games " + names + " canvas " + std::to_string(request.canvasWidth) +
           "x" + std::to_string(request.canvasHeight);
  }
};

class FakeMetalFX final : public MetalFXUpscalingService {
 public:
  bool active = false;
  bool isActive(const Game&, const EngineFeatures&) const override { return active; }
  // Adds its entry whether or not active is set, so it is for the caller to ask isActive first:
  // "dxgi=b" becomes "dxgi=b;nvngx=n".
  std::string withDLLOverrides(const std::string& overrides) const override {
    return overrides + ";nvngx=n";
  }
};

class FakePipelineCache final : public OwnPipelineCacheService {
 public:
  // The budget stays at 4096 whatever size is asked for, so a test can't read the player's choice
  // from it; the path does follow the folder passed in.
  EnvironmentMap environment(const std::filesystem::path& folder, ShaderCacheSize) const override {
    return {{"OMBREL_PIPELINE_CACHE_DIR", (folder / "pipelines").string()},
            {"OMBREL_PIPELINE_CACHE_BUDGET_MB", "4096"}};
  }
};

class FakeSessions final : public SessionPlanService {
 public:
  // Nullopt means that no session is saved, which differs from a saved session with an empty map.
  std::optional<std::map<std::string, std::string>> saved;
  // The value whose fingerprint the saved session holds, per variable.
  std::map<std::string, std::string> fingerprints;
  // Counts each call of savedSession, including those that find nothing, so a test can tell how
  // often the session was looked up.
  mutable int lookups = 0;

  std::optional<std::map<std::string, std::string>> savedSession(
      const BottleID&, const std::filesystem::path&) const override {
    ++lookups;
    return saved;
  }
  // Gives three answers: nullopt when there is no session or the test set no fingerprints, true
  // when the variable's value equals the one set, and false for another value or an unlisted
  // variable. With {"A", "1"} set, A=1 matches while A=2 and B=1 don't. Plain values are compared,
  // and the session's own contents aren't looked at.
  std::optional<bool> fingerprintMatches(
      std::string_view variable, std::string_view value,
      const std::optional<std::map<std::string, std::string>>& session) const override {
    if (!session || fingerprints.empty()) return std::nullopt;
    auto item = fingerprints.find(std::string(variable));
    return item != fingerprints.end() && item->second == value;
  }
};

class FakeTuning final : public TuningSessionService {
 public:
  std::optional<TuningSessionPlan> pending;
  EnvironmentMap sessionEntries;
  EnvironmentMap planEntries;

  std::optional<TuningSessionPlan> load() const override { return pending; }
  EnvironmentMap environment(const std::optional<TuningSessionPlan>& plan,
                             const BottleID&) const override {
    // Without a plan the result is empty even if the test filled sessionEntries, so entries in a
    // bottle's environment prove that the plan was passed along.
    return plan ? sessionEntries : EnvironmentMap{};
  }
  EnvironmentMap planEnvironment(const TuningSessionPlan&, const GameID&) const override {
    return planEntries;
  }
};

class FakeDebugLogging final : public DebugLoggingPlanService {
 public:
  std::optional<DebugPreset> preset;
  std::optional<DebugPreset> activePreset() const override { return preset; }
};

// One of each fake, and the services that reach them.
struct FakeServices {
  // The fakes are held by shared pointer, so a test can keep changing and reading them after
  // handing the services on. Copies of this struct share the same fakes.
  std::shared_ptr<FakeCompiler> compiler = std::make_shared<FakeCompiler>();
  std::shared_ptr<FakeMetalFX> metalFX = std::make_shared<FakeMetalFX>();
  std::shared_ptr<FakePipelineCache> pipelineCache = std::make_shared<FakePipelineCache>();
  std::shared_ptr<FakeSessions> sessions = std::make_shared<FakeSessions>();
  std::shared_ptr<FakeTuning> tuning = std::make_shared<FakeTuning>();
  std::shared_ptr<FakeDebugLogging> debugLogging = std::make_shared<FakeDebugLogging>();

  BottleServices services() const {
    // The values are matched by position, so their order has to follow the fields of
    // BottleServices.
    return BottleServices{compiler, metalFX, pipelineCache, sessions, tuning, debugLogging};
  }
};

// A game of the bottle with the settings a profile-less game gets.
inline Game makeGame(std::string id, BottleID bottle, std::optional<std::string> mainExe = {}) {
  return gameWith(
      {.id = GameID{std::move(id)}, .bottle = std::move(bottle), .mainExe = std::move(mainExe)});
}

}  // namespace ombrel::testing
