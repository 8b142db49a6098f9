/*
 * Chooses the microphone to record from, using a snapshot of the default input, the built-in
 * device and the lid. The static current() takes the snapshot from the shared provider; the
 * choices then read only its fields.
 */
#include "platform/voice_mic_status.h"

#include <memory>

namespace ombrel {

bool VoiceMicStatus::prefersBuiltIn() const {
  return defaultInput && defaultInput->transport == Device::Transport::bluetooth && builtIn &&
         !lidClosed;
}

bool VoiceMicStatus::bluetoothIsDefault() const {
  return defaultInput && defaultInput->transport == Device::Transport::bluetooth;
}

std::optional<VoiceMicStatus::Device> VoiceMicStatus::recordingDevice(bool builtInMicrophone) const {
  // With a Bluetooth default, a built-in device and the lid open, true gives the built-in one;
  // with the lid closed it gives the Bluetooth one. The result is empty when no default is known.
  if (builtInMicrophone && prefersBuiltIn()) return builtIn;
  return defaultInput;
}

std::optional<VoiceMicStatus::Device::Transport> VoiceMicStatus::transportNamed(
    std::string_view raw) {
  if (raw == "builtIn") return Device::Transport::builtIn;
  if (raw == "bluetooth") return Device::Transport::bluetooth;
  if (raw == "usb") return Device::Transport::usb;
  if (raw == "other") return Device::Transport::other;
  return std::nullopt;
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
