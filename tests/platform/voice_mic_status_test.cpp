/*
 * Checks when the built-in microphone is preferred to the default input, and that current() equals
 * a default-constructed status here.
 */
#include "platform/voice_mic_status.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using Device = VoiceMicStatus::Device;
using Transport = Device::Transport;

TEST(VoiceMicStatus, BuiltInIsPreferredOnlyBehindABluetoothDefaultWithTheLidOpen) {
  const Device headset{"Headset", "00-1B-66:input", Transport::bluetooth};
  const Device usb{"Desk mic", "usb-1", Transport::usb};
  const Device builtIn{"MacBook Microphone", "BuiltInMicrophoneDevice", Transport::builtIn};
  struct Case {
    VoiceMicStatus status;
    bool prefers;
  };
  // Each status holds the default input, the built-in one and a flag that is true for a closed
  // lid. The first two rows differ in that flag alone; the last two each lack one device, which
  // must give false.
  const std::vector<Case> cases = {
      {{headset, builtIn, false}, true},       {{headset, builtIn, true}, false},
      {{usb, builtIn, false}, false},          {{builtIn, builtIn, false}, false},
      {{headset, std::nullopt, false}, false}, {{std::nullopt, builtIn, false}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status.prefersBuiltIn(), c.prefers);
}

TEST(VoiceMicStatus, StandInKnowsNoDevice) {
  EXPECT_EQ(VoiceMicStatus::current(), VoiceMicStatus{});
  EXPECT_FALSE(VoiceMicStatus::current().prefersBuiltIn());
}

}  // namespace
}  // namespace ombrel
