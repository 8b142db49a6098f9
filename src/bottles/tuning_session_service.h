// Performance capture's tuning sessions, as a bottle's play and launch environments call on
// them. Performance capture implements it; until the app sets its own, the stand-in has no
// pending plan and adds no entries.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "bottles/environment_map.h"
#include "core/identifiers.h"
#include "platform/shared.h"

namespace ombrel {

// A pending tuning session: the game it is for, the folder its logs go to and the bottle
// whose programs log. Only the game is read here; the rest is the tuning service's business.
struct TuningSessionPlan {
  GameID game;
  std::filesystem::path folder;
  std::string bottle{};

  bool operator==(const TuningSessionPlan&) const = default;
};

class TuningSessionService {
 public:
  virtual ~TuningSessionService() = default;
  // The pending plan.
  virtual std::optional<TuningSessionPlan> load() const = 0;
  // The engine logging entries of a session in the bottle; empty without a plan.
  virtual EnvironmentMap environment(const std::optional<TuningSessionPlan>& plan,
                                     const BottleID& bottle) const = 0;
  // The entries of the session's game itself: the engine's own pipeline-cache log into the
  // plan's folder.
  virtual EnvironmentMap planEnvironment(const TuningSessionPlan& plan,
                                         const GameID& game) const = 0;

  // The app's tuning sessions; the stand-in until the app sets its own.
  static std::shared_ptr<const TuningSessionService> shared();
  static Shared<const TuningSessionService>& sharedHolder();
};

}  // namespace ombrel
