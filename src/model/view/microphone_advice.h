// The sentence under a game's voice setting, and the texts for a running game that shows
// no window.
#pragma once

#include <string>

#include "platform/voice_mic_status.h"

namespace ombrel {

// `builtInMicrophone` is the game's voice setting: record from the computer's own
// microphone instead of a Bluetooth headset's.
std::string microphoneAdvice(const VoiceMicStatus& status, bool builtInMicrophone);

namespace WindowlessText {
inline constexpr const char* running = "Running without a window";
// The short form for covers and grid cells.
inline constexpr const char* shortForm = "No window";
std::string detail(const std::string& title);
}  // namespace WindowlessText

}  // namespace ombrel
