#include "model/view/microphone_advice.h"

namespace ombrel {

std::string microphoneAdvice(const VoiceMicStatus& status, bool builtInMicrophone) {
  if (!status.defaultInput) return "No microphone is connected.";
  if (builtInMicrophone && status.prefersBuiltIn())
    return "Records from " + status.builtIn->name +
           ", so your headphones keep their high-quality sound.";
  const std::string records = "Records from " + status.defaultInput->name;
  if (status.bluetoothIsDefault()) {
    if (!status.builtIn)
      return records + ". This computer has no microphone of its own to use instead.";
    if (status.lidClosed)
      return records + ". The computer’s own microphone can’t be used with the lid closed.";
    return records + ", which lowers its sound quality while the game uses it.";
  }
  return records + ".";
}

}  // namespace ombrel
