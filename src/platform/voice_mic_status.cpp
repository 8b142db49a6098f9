#include "platform/voice_mic_status.h"

#include <memory>

namespace ombrel {

bool VoiceMicStatus::prefersBuiltIn() const {
  return defaultInput && defaultInput->transport == Device::Transport::bluetooth && builtIn &&
         !lidClosed;
}

VoiceMicStatus VoiceMicStatus::current() {
  return VoiceMicStatusProvider::shared()->current();
}

Shared<VoiceMicStatusProvider>& VoiceMicStatusProvider::sharedHolder() {
  static Shared<VoiceMicStatusProvider> provider(
      [] { return std::make_shared<UnknownMicrophones>(); });
  return provider;
}

std::shared_ptr<VoiceMicStatusProvider> VoiceMicStatusProvider::shared() { return sharedHolder().get(); }

}  // namespace ombrel
