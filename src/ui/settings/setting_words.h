// The words of the game settings that several views show, and the small rules of the sheet's
// controls: the option lists of the pickers, the key-value editor's checks, the played-time
// text. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compat/game_setting_key.h"
#include "compat/game_settings_preset.h"
#include "core/game_settings.h"
#include "core/preferences.h"
#include "graphics/metalfx_upscaling.h"

namespace ombrel {

struct SettingWords {
  std::string title;
  std::string explanation;
  bool operator==(const SettingWords&) const = default;
};

namespace GameSettingCopy {

// The shared words of a key; none for keys whose section words them itself.
std::optional<SettingWords> words(GameSettingKey key);
SettingWords loadMods();
SettingWords loaderFile();
// The upscaling row's explanation for the mode, whether the canvas is active and the
// display's pixel size.
std::string upscalingExplanation(Upscaling mode, bool canvasActive,
                                 const std::optional<Resolution>& display);
std::string rawClicksNeedsRawMouse();
std::string metalfxDLSSExplanation();
std::string metalfxDLSSWarning();
std::string dlssNotice();
std::string modsOnlineNote();
std::string loaderOverrideNote();
// None before anyone looked; the found names with ".dll", joined with "and".
std::optional<std::string> loaderStatus(const std::optional<std::vector<std::string>>& found);
std::string metalfxBlocked(const MetalFXUpscaling::Blocked& blocked);
std::string metalfxQuestion(const std::string& game);
std::string metalfxHow(const std::string& game);
std::string metalfxCopyProtection();
std::string metalfxUntested(const std::string& game);
std::string metalfxRisk(const std::string& title, MetalFXUpscaling::Risk risk);
std::string metalfxAcknowledgement();
std::string turnOn();
// None is the player's own mix, "Custom".
std::string presetName(const std::optional<GameSettingsPreset>& preset);
std::string presetExplanation(const std::optional<GameSettingsPreset>& preset,
                              const GameSettingsSnapshot& snapshot);
// The six settings still being tried out.
bool isExperimental(GameSettingKey key);

}  // namespace GameSettingCopy

// The key-value editors of the Advanced tab: the player's environment variables and the
// graphics layer's options.
namespace GamePairs {

enum class Kind { environment, dxmt };

GameSettingKey key(Kind kind);
std::string title(Kind kind);
std::string explanation(Kind kind);
std::string namePrompt(Kind kind);
std::string addTitle(Kind kind);

// Spaces and tabs off both ends; line breaks stay.
std::string trimmed(const std::string& text);
// None when the engine takes the pair; else the sentence that says what is allowed.
std::optional<std::string> check(Kind kind, const std::string& name, const std::string& value);
// The value to write after adding (trimmed) name and value to the player's pairs, or the
// refusal; none when the name is empty.
struct Added {
  std::optional<GameSettingValue> write;
  std::optional<std::string> problem;
};
Added add(Kind kind, const StringMap& pairs, const std::string& name, const std::string& value);
// The rest of the pairs, or useDefault when none is left so the profile's apply again.
GameSettingValue removing(const StringMap& pairs, const std::string& name);
// "Set by Ombrel: a = 1, b = 2" for the profile's pairs; none without any.
std::optional<std::string> profileLine(const GameSettingsSnapshot& snapshot, Kind kind);

}  // namespace GamePairs

namespace GameSettingChoices {

// 0 (no limit), then 30, 60, 120, the display's rate and the stored limit, ascending.
std::vector<std::int64_t> frameRateOptions(std::int64_t displayRate, std::int64_t current);
std::string frameRateLabel(std::int64_t limit, std::int64_t displayRate);
// 0 (all), then the fixed counts below the core count and the stored limit, ascending.
std::vector<std::int64_t> coreChoices(std::int64_t cores, std::int64_t current);
std::string coreLabel(std::int64_t choice, std::int64_t cores);
// "Not played yet", "Under a minute", "1 minute", "N minutes", "1 hour", "N hours".
std::string playedText(double seconds);
// A text field's draft as it is committed: trimmed; none when unchanged, or empty where
// empty is not allowed.
std::optional<std::string> committedText(const std::string& draft, const std::string& value,
                                         bool allowsEmpty);

}  // namespace GameSettingChoices

}  // namespace ombrel
