// The machine facts the settings show: whether the system finds a proxy by itself and the
// microphone for voice chat.
#pragma once

#include "platform/voice_mic_status.h"

namespace ombrel {

struct MacFacts {
  bool findsProxy = false;
  VoiceMicStatus mic;
  bool operator==(const MacFacts&) const = default;
};

class MacFactsProbe {
 public:
  virtual ~MacFactsProbe() = default;
  // Blocking; run off the main thread.
  virtual MacFacts probe() = 0;
};

// The desktop's proxy mode and the platform's microphone facts.
class LiveMacFactsProbe : public MacFactsProbe {
 public:
  MacFacts probe() override;
};

}  // namespace ombrel
