// The computer's microphone situation: the default input device, the built-in one, and
// whether the lid is closed. The view-state subsystem owns the live reading; until it sets one
// in, UnknownMicrophones stands in and knows of no device, so the built-in microphone is never
// preferred.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/shared.h"

namespace ombrel {

struct VoiceMicStatus {
  struct Device {
    enum class Transport { builtIn, bluetooth, usb, other };

    std::string name;
    // The audio system's unique identifier of the device.
    std::string uid;
    Transport transport = Transport::other;

    bool operator==(const Device&) const = default;
  };

  std::optional<Device> defaultInput;
  std::optional<Device> builtIn;
  bool lidClosed = false;

  // The default input is a Bluetooth device, a built-in microphone exists and the lid is open.
  bool prefersBuiltIn() const;
  bool bluetoothIsDefault() const;
  // The built-in microphone when asked for and usable, else the default input.
  std::optional<Device> recordingDevice(bool builtInMicrophone) const;
  // "builtIn", "bluetooth", "usb" or "other"; none for any other text.
  static std::optional<Device::Transport> transportNamed(std::string_view raw);

  // The provider's reading now.
  static VoiceMicStatus current();

  bool operator==(const VoiceMicStatus&) const = default;
};

class VoiceMicStatusProvider {
 public:
  virtual ~VoiceMicStatusProvider() = default;
  virtual VoiceMicStatus current() const = 0;

  // UnknownMicrophones until the live one is set.
  static std::shared_ptr<VoiceMicStatusProvider> shared();
  static Shared<VoiceMicStatusProvider>& sharedHolder();
};

// Stand-in: no device is known.
class UnknownMicrophones final : public VoiceMicStatusProvider {
 public:
  VoiceMicStatus current() const override { return {}; }
};

}  // namespace ombrel
