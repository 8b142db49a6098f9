// Files of the games and players that the graphics configuration reads or edits: Overwatch's
// settings file, a hand-edited per-game environment file and the engine's graphics profile.
// Editing and composing must never crash, and an edit must keep every line it did not touch.
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/game_environment.h"
#include "graphics/overwatch_settings.h"
#include "graphics/profile_composition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)ombrel::GameEnvironment::parse(bytes);
  const ombrel::OverwatchSettings::Edit edit =
      ombrel::OverwatchSettings::edit(bytes, 2560, 1440, 144);
  if (!edit.hasSection && edit.text != bytes) __builtin_trap();
  ombrel::EngineSettingsCompiler::ProfileInputs inputs;
  inputs.base = std::string(bytes);
  inputs.canvasWidth = 1920;
  inputs.canvasHeight = 1080;
  (void)ombrel::EngineSettingsCompiler::profileLines(inputs);
  return 0;
}
