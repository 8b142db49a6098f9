// The sentence under a game's voice setting.
#pragma once

#include <string>

#include "platform/voice_mic_status.h"

namespace ombrel {

// `builtInMicrophone` is the game's voice setting: record from the computer's own
// microphone instead of a Bluetooth headset's.
std::string microphoneAdvice(const VoiceMicStatus& status, bool builtInMicrophone);

}  // namespace ombrel
