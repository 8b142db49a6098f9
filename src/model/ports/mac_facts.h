// The machine facts the settings show: whether the system finds a proxy by itself, the
// microphone for voice chat and what a launch finds of GameMode.
#pragma once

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
};

// The desktop's proxy mode, the platform's microphone facts and GameMode on the session bus.
class LiveMacFactsProbe : public MacFactsProbe {
 public:
  MacFacts probe() override;
};

}  // namespace ombrel
