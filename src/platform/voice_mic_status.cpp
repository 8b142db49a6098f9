#include "platform/voice_mic_status.h"

#include <memory>

namespace ombrel {

bool VoiceMicStatus::prefersBuiltIn() const {
  return defaultInput && defaultInput->transport == Device::Transport::bluetooth && builtIn &&
         !lidClosed;
}

VoiceMicStatus VoiceMicStatus::current() {
  return VoiceMicStatusProvider::shared().get()->current();
}

Shared<VoiceMicStatusProvider>& VoiceMicStatusProvider::shared() {
  static Shared<VoiceMicStatusProvider> provider(
      [] { return std::make_shared<UnknownMicrophones>(); });
  return provider;
}

}  // namespace ombrel
