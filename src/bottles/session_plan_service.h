// Launching's record of the sessions it started (sessions.json in the data root), as a
// bottle asks whether its running session was started with other settings. The launch
// subsystem implements it; until the app sets its own, the stand-in knows of no session.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/identifiers.h"
#include "platform/shared.h"

namespace ombrel {

class SessionPlanService {
 public:
  virtual ~SessionPlanService() = default;
  // What was saved for the bottle's running session.
  virtual std::optional<std::map<std::string, std::string>> savedSession(
      const BottleID& bottle, const std::filesystem::path& sessionsFile) const = 0;
  // Whether the saved fingerprint of the variable equals that of the value; nullopt when
  // nothing is saved or the saved map holds no fingerprints.
  virtual std::optional<bool> fingerprintMatches(
      std::string_view variable, std::string_view value,
      const std::optional<std::map<std::string, std::string>>& saved) const = 0;

  // The app's record; the stand-in until the app sets its own.
  static std::shared_ptr<const SessionPlanService> shared();
  static Shared<const SessionPlanService>& sharedHolder();
};

}  // namespace ombrel
