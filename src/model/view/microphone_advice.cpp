/*
 * Chooses the one sentence that tells which microphone a game records from, testing the special
 * cases before the plain one.
 */
#include "model/view/microphone_advice.h"

#include "core/localizer.h"

namespace ombrel {

namespace {

// A sentence of the app, translated, then the device's name, which is never reworded.
std::string sentence(std::string_view english, const std::string& device = {}) {
  return localized(english, "The microphone a game records from", {device});
}

}  // namespace

std::string microphoneAdvice(const VoiceMicStatus& status, bool builtInMicrophone) {
  if (!status.defaultInput) return sentence("No microphone is connected.");
  // The setting alone isn't enough: unless the status also prefers the built-in microphone, the
  // sentences below name the default input.
  if (builtInMicrophone && status.prefersBuiltIn())
    return sentence("Records from %@, so your headphones keep their high-quality sound.",
                    status.builtIn->name);
  // The first return has ruled out a missing default input, so its name can be read from here on.
  const std::string& name = status.defaultInput->name;
  if (status.bluetoothIsDefault()) {
    if (!status.builtIn)
      return sentence("Records from %@. This computer has no microphone of its own to use instead.",
                      name);
    return sentence("Records from %@, which lowers its sound quality while the game uses it.",
                    name);
  }
  return sentence("Records from %@.", name);
}

}  // namespace ombrel
