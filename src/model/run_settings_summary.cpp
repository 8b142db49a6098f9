/*
 * Turns a game's settings snapshot into short "label: text" lines and reads the count back from
 * the closing "+N more" line. lines() walks the setting keys, takes the label from name() and the
 * text from value(), and skips a key when either gives nothing. value() compares a setting with
 * the snapshot's defaults and reduces launch options and variable lists to "Set" or a count. The
 * functions keep no state, so the same snapshot gives the same lines.
 */
#include "model/run_settings_summary.h"

#include <unicode/uchar.h>

#include <charconv>

#include "base/blanks.h"
#include "base/unicode.h"

namespace ombrel::RunSettingsSummary {

namespace {

// Entries that differ from the default pairs, counting those the value dropped.
std::size_t differingPairs(const StringMap& value, const StringMap* defaults) {
  // With defaults A=1, B=2 and a value of A=1, C=3 the count is 2: C is new and B was dropped. A
  // changed text counts once.
  std::size_t count = 0;
  for (const auto& [name, text] : value) {
    if (!defaults) {
      ++count;
      continue;
    }
    const auto found = defaults->find(name);
    if (found == defaults->end() || found->second != text) ++count;
  }
  // This pass looks for missing names alone; changed ones were counted above and would otherwise
  // count twice.
  if (defaults)
    for (const auto& [name, text] : *defaults)
      if (!value.contains(name)) ++count;
  return count;
}

// Tests the characters, not the layout: "1920x1080" passes, "1920 x 1080" fails on its spaces. The
// mask takes in the whole Unicode number category, so digits of other scripts pass as well.
bool isCanvasSize(const std::string& text) {
  for (const char32_t scalar : Unicode::scalars(text))
    if (scalar != U'x' && !(U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_N_MASK))
      return false;
  return true;
}

}  // namespace

std::optional<std::string> name(GameSettingKey key) {
  switch (key) {
    case GameSettingKey::rawMouse: return "Raw mouse input";
    case GameSettingKey::gameMode: return "Game Mode";
    case GameSettingKey::performanceHUD: return "Performance HUD";
    case GameSettingKey::hideDX12: return "Use DirectX 11";
    case GameSettingKey::fullscreenCanvas: return "Fullscreen canvas";
    case GameSettingKey::canvasSize: return "Canvas size";
    case GameSettingKey::arguments: return "Launch options";
    case GameSettingKey::commandAsControl: return "\u2318 acts as Ctrl";
    case GameSettingKey::environment: return "Environment variables";
    case GameSettingKey::dxmt: return "DXMT options";
    case GameSettingKey::frameRateLimit: return "Frame rate limit";
    case GameSettingKey::capOnBattery: return "Limit to 60 on battery";
    case GameSettingKey::lowLatency: return "Low-latency mode";
    case GameSettingKey::cpuLimit: return "CPU cores";
    case GameSettingKey::largeAddressAware: return "Large address aware";
    case GameSettingKey::upscaling: return "Upscaling";
    case GameSettingKey::tryDirectX12: return "Try DirectX 12";
    case GameSettingKey::leftOptionAlt: return "Left Option acts as Alt";
    case GameSettingKey::rawClicks: return "Faster clicks";
    case GameSettingKey::metalfxDLSS: return "MetalFX Upscaling";
    case GameSettingKey::frameGeneration: return "Frame generation";
    case GameSettingKey::voice: return "Built-in microphone with Bluetooth headphones";
    // These keys have no label, so lines() passes over them before it looks at their values.
    case GameSettingKey::title:
    case GameSettingKey::program:
    case GameSettingKey::artwork:
    case GameSettingKey::recordPerformance: return std::nullopt;
  }
  return std::nullopt;
}

std::string upscalingName(Upscaling upscaling) {
  switch (upscaling) {
    case Upscaling::off: return "Off";
    case Upscaling::quality: return "Quality";
    case Upscaling::balanced: return "Balanced";
    case Upscaling::performance: return "Performance";
  }
  return "Off";
}

// The order of the cases matters. Launch options come first, so non-blank ones read "Set" even
// when they equal the default; variable lists are counted next; the rest must differ from the
// default to get a text. No result means no line.
std::optional<std::string> value(GameSettingKey key, const GameSettingValue& setting,
                                 const GameSettingsSnapshot& snapshot) {
  const auto* text = std::get_if<std::string>(&setting.value);
  // The launch options themselves are never shown.
  if (key == GameSettingKey::arguments && text)
    return trimmedOf(*text).empty() ? std::nullopt : std::optional<std::string>("Set");
  const auto* pairs = std::get_if<StringMap>(&setting.value);
  // A key without a default is compared with an empty GameSettingValue.
  const auto defaultFound = snapshot.defaults.find(key);
  const GameSettingValue fallback =
      defaultFound == snapshot.defaults.end() ? GameSettingValue{} : defaultFound->second;
  if ((key == GameSettingKey::environment || key == GameSettingKey::dxmt) && pairs) {
    const std::size_t count = differingPairs(*pairs, std::get_if<StringMap>(&fallback.value));
    if (count == 0) return std::nullopt;
    return std::to_string(count) + " set";
  }
  if (setting.isUseDefault() || setting == fallback) return std::nullopt;
  if (const auto* flag = std::get_if<bool>(&setting.value)) return *flag ? "On" : "Off";
  // Zero stands for a limit that is off, so 0 reads "Off" and 60 reads "60".
  if (const auto* number = std::get_if<std::int64_t>(&setting.value))
    return *number == 0 ? std::string("Off") : std::to_string(*number);
  if (text) {
    if (key == GameSettingKey::upscaling) {
      // A stored text that matches no Upscaling case gives no line instead of showing the raw
      // text.
      const auto choice = enumFromRaw<Upscaling>(*text);
      if (!choice) return std::nullopt;
      return upscalingName(*choice);
    }
    // Canvas size is the one text shown as stored, and only after the character test; text under
    // other keys ends in no line.
    if (key == GameSettingKey::canvasSize && isCanvasSize(*text)) return *text;
  }
  return std::nullopt;
}

std::vector<std::string> lines(const GameSettingsSnapshot& snapshot) {
  std::vector<std::string> result;
  for (const GameSettingKey key : allCases<GameSettingKey>()) {
    const auto shown = name(key);
    if (!shown) continue;
    const auto found = snapshot.values.find(key);
    if (found == snapshot.values.end()) continue;
    const auto text = value(key, found->second, snapshot);
    if (!text) continue;
    result.push_back(*shown + ": " + *text);
  }
  if (result.size() <= maxLines) return result;
  // Counted before the cut, while the full size is still known. Ten lines leave hidden at 2, so
  // the result is eight lines and "+2 more", nine entries in all.
  const std::size_t hidden = result.size() - maxLines;
  result.resize(maxLines);
  result.push_back(moreLine(hidden));
  return result;
}

// moreCount parses this exact form, so the two must change together.
std::string moreLine(std::size_t count) { return "+" + std::to_string(count) + " more"; }

std::optional<std::int64_t> moreCount(const std::string& line) {
  constexpr std::string_view tail = " more";
  // The size test leaves room for at least one digit: "+ more" has 6 characters and is refused,
  // "+3 more" has 7 and leaves "3". Coming first, it also keeps front() from being called on an
  // empty line.
  if (line.size() <= 1 + tail.size() || line.front() != '+' || !line.ends_with(tail))
    return std::nullopt;
  const std::string_view digits(line.data() + 1, line.size() - 1 - tail.size());
  // from_chars would accept a minus sign for a signed number, so "+-3 more" has to be stopped
  // here.
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::int64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  // A number too large for 64 bits comes back as an error, and "+0 more" is refused because a
  // count must be above zero.
  if (error != std::errc() || end != digits.data() + digits.size() || count <= 0)
    return std::nullopt;
  return count;
}

}  // namespace ombrel::RunSettingsSummary
