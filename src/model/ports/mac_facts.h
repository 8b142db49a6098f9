// The machine facts the settings show: whether the system finds a proxy by itself, the
// microphone for voice chat and what a launch finds of GameMode.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/game_mode.h"
#include "platform/voice_mic_status.h"

namespace ombrel {

struct MacFacts {
  bool findsProxy = false;
  VoiceMicStatus mic;
  // None where the probe doesn't look.
  std::optional<GameMode::Availability> gameMode{};
  bool operator==(const MacFacts&) const = default;
};

class MacFactsProbe {
 public:
  virtual ~MacFactsProbe() = default;
  // Blocking; run off the main thread.
  virtual MacFacts probe() = 0;
  // Calls `changed`, from a thread of its own, whenever what probe() finds of GameMode may
  // have changed (its daemon's name got an owner or lost it), as long as the handle is held;
  // none where nothing is watched. Blocking; run off the main thread.
  virtual std::shared_ptr<void> watchGameMode(std::function<void()> changed) {
    (void)changed;
    return nullptr;
  }
};

// The desktop's proxy mode, the platform's microphone facts and GameMode on the session bus.
class LiveMacFactsProbe : public MacFactsProbe {
 public:
  MacFacts probe() override;
  std::shared_ptr<void> watchGameMode(std::function<void()> changed) override;
};

}  // namespace ombrel
