/*
 * Turns game-setting state into the wording, choices and checked values a settings screen needs,
 * keeping no state between calls beyond one constant set. Explanations are chosen from a key, mode
 * or risk and passed through localized, with names and numbers filled in where %@ stands. Typed
 * name and value pairs take a separate path: they are trimmed, checked against the engine's rules,
 * then returned as a whole new setting value or as a sentence naming the problem. The choice
 * builders pair with label functions, and both sides treat 0 as the entry for no limit or all
 * cores. Results are returned rather than stored, so applying them is up to the caller.
 */
#include "ui/settings/setting_words.h"

#include <algorithm>
#include <set>

#include "base/brand.h"
#include "bottles/bottle_environment.h"
#include "core/app_phrase.h"
#include "core/engine_setting_rules.h"
#include "core/localizer.h"
#include "graphics/profile_entries.h"
#include "model/view/played_text.h"
#include "platform/mangohud.h"

namespace ombrel {

namespace GameSettingCopy {
namespace {

// Passes no arguments for placeholders, so a sentence containing %@ has to call localized directly
// with its list of values.
std::string shown(std::string_view text) { return localized(text); }

// Without MangoHud the overlay and the capture do nothing; their rows say why.
std::string withMangoHud(std::string explanation) {
  // The check runs on every call, so the added sentence follows what installed() reports at that
  // moment. The explanation must already be a complete sentence, because the second one is joined
  // to it with a single space.
  if (MangoHud::installed()) return explanation;
  return explanation + " " +
         shown("MangoHud isn’t installed on this computer, so nothing is drawn or recorded. "
               "Install the mangohud package to use this.");
}

}  // namespace

// A key without wording here gives nullopt, which callers have to handle. metalfxDLSSExplanation
// reads its result without testing it, so the metalfxDLSS case must keep returning a value.
std::optional<SettingWords> words(GameSettingKey key) {
  using K = GameSettingKey;
  switch (key) {
    case K::gameMode:
      return SettingWords{localized("Game Mode"),
                          localized("Asks the system’s GameMode service to favour this game "
                                    "while it runs: the fastest processor setting, higher "
                                    "process and disk priority, and no screen saver.")};
    case K::frameRateLimit:
      return SettingWords{localized("Frame rate limit"),
                          localized("Caps how many frames the game draws. Lower is cooler and "
                                    "quieter, and saves battery.")};
    case K::capOnBattery:
      return SettingWords{localized("Limit to 60 on battery"),
                          localized("When your computer isn’t plugged in, %@ starts the game "
                                    "capped at 60.",
                                    "", {Brand::name})};
    case K::lowLatency:
      return SettingWords{
          localized("Low-latency mode"),
          localized("Keeps fewer frames waiting to be shown. It can lower the frame rate.")};
    case K::performanceHUD:
      return SettingWords{localized("Performance HUD"),
                          withMangoHud(shown("Shows frame rate, frame time and GPU use over "
                                             "the game, drawn by MangoHud."))};
    case K::recordPerformance:
      return SettingWords{localized("Record performance next time I play"),
                          withMangoHud(localized("Next time you play, %@ records frame times "
                                                 "and shows a summary after you quit. Nothing "
                                                 "is sent anywhere.",
                                                 "", {Brand::name}))};
    case K::leftOptionAlt:
      return SettingWords{localized("Left Option acts as Alt"),
                          localized("For Alt shortcuts in the game. Accents and symbols still "
                                    "come from the right Option key.")};
    case K::rawClicks:
      return SettingWords{
          localized("Faster clicks"),
          localized("Reads mouse clicks from the same raw input as mouse movement, so the game "
                    "gets clicks and movement in the order you made them. It can make some "
                    "games freeze for a few seconds after a click. Turn it off if that happens, "
                    "or if clicks are missed or doubled.")};
    case K::voice:
      return SettingWords{
          shown("Use the computer’s microphone"),
          shown("The game records your voice from the computer’s built-in microphone "
                "instead of your headphones. Bluetooth headphones lose sound "
                "quality whenever their own microphone is on.")};
    case K::metalfxDLSS:
      return SettingWords{localized("MetalFX Upscaling"),
                          localized("Lets games that offer DLSS use Apple MetalFX instead.")};
    case K::frameGeneration:
      return SettingWords{
          localized("Frame generation"),
          localized("Shows a frame made by Apple’s MetalFX between each two the game draws, so "
                    "motion looks smoother. It adds a little delay, works best at 60 frames a "
                    "second or more, and pauses below 30. Edges and on-screen text can smear.")};
    // The explanation stays empty because the right text depends on the mode, the canvas and the
    // display, none of which are known here. upscalingExplanation builds it from those.
    case K::upscaling:
      return SettingWords{localized("Upscaling"), {}};
    // A key newly added to the enum lands here quietly and gets no wording, so add its case above
    // when it needs a title and explanation.
    default:
      return std::nullopt;
  }
}

SettingWords loadMods() {
  return {localized("Load mods"),
          localized("For a mod loader like BepInEx that you put in the game’s folder yourself. "
                    "%@ only lets the game load it. It never downloads mods or changes the "
                    "game’s files.",
                    "", {Brand::name})};
}

SettingWords loaderFile() {
  return {localized("Loader file"),
          localized("The file your mod loader uses. BepInEx uses winhttp.dll.")};
}

// Collects whole sentences and joins them at the end. The opening sentence is used in every state;
// exactly one more follows, chosen first by whether the canvas is active and then by whether
// upscaling is off.
std::string upscalingExplanation(Upscaling mode, bool canvasActive,
                                 const std::optional<Resolution>& display) {
  std::vector<std::string> sentences{
      localized("Upscaling sharpens a lower-resolution picture up to your display. It takes "
                "an engine with an upscaler; with one that has none, the game draws at the size "
                "it is set to.")};
  // With the canvas active the render size is lowered for the player, so there is no resolution to
  // give and display is not consulted.
  if (canvasActive) {
    sentences.push_back(
        mode == Upscaling::off
            ? localized("Turn it on and %@ lowers the game’s render size for you; restart the "
                        "game after changing it.",
                        "", {Brand::name})
            : localized("%@ lowers the game’s render size for you; restart the game after "
                        "changing it.",
                        "", {Brand::name}));
  } else if (mode == Upscaling::off) {
    sentences.push_back(
        localized("Turn it on, then lower the resolution in the game’s own settings."));
  } else {
    std::string share;
    // Off was handled by the branch above, so default stands for the remaining upscaling modes and
    // describes them as half of the display's resolution. A new mode with another ratio needs its
    // own case.
    switch (mode) {
      case Upscaling::quality:
        share = localized("two-thirds of your display’s");
        break;
      case Upscaling::balanced:
        share = localized("a little over half of your display’s");
        break;
      default:
        share = localized("half of your display’s");
        break;
    }
    // This wording, with the share alone, is the fallback. It stays in place when the display is
    // unknown or no upscaled size can be worked out for it.
    std::string target = localized("about %@", "", {share});
    if (display) {
      // The size comes from the engine's own compiler, so the advice uses its arithmetic and does
      // not repeat the ratio here. If it returned 1280 by 720 for quality, the target would read
      // "about 1280 × 720, two-thirds of your display’s". The no-break spaces keep the two numbers
      // on one line.
      if (auto size = EngineSettingsCompiler::upscaledCanvas(display->width, display->height, mode)) {
        const std::string written =
            std::to_string(size->width) + "\u00A0×\u00A0" + std::to_string(size->height);
        target = localized("about %@, %@", "", {written, share});
      }
    }
    sentences.push_back(
        localized("In the game, set the resolution to %@, then restart the game.", "", {target}));
  }
  return Phrase::joinSentences(sentences);
}

std::string rawClicksNeedsRawMouse() {
  return localized("Works with raw mouse input, which is off for this game.");
}

std::string dlssNotice() {
  return localized("%@ does not include NVIDIA DLSS. NVIDIA and DLSS are trademarks of NVIDIA "
                   "Corporation.",
                   "", {Brand::name});
}

// Builds on the row's own explanation, so a change to that text in words shows up here too. The
// DLSS notice comes last.
std::string metalfxDLSSExplanation() {
  return Phrase::joinSentences({words(GameSettingKey::metalfxDLSS)->explanation,
                                localized("Then pick DLSS in the game’s graphics settings."),
                                dlssNotice()});
}

std::string metalfxDLSSWarning() {
  return localized("While this is on, the game is told your graphics card is made by NVIDIA. "
                   "Copy protection may see turning it on or off as new hardware and lock the "
                   "game for about a day.");
}

std::string modsOnlineNote() {
  return localized("In online play, the game’s own rules about mods apply.");
}

std::string loaderOverrideNote() {
  return localized("WINEDLLOVERRIDES under Environment variables also applies to this game, and "
                   "it comes first.");
}

// Tells two empty states apart: nullopt means there is no result to report, so no line is
// returned, while an empty list means no loader was found and yields advice. Names are expected
// without their extension, so "winhttp" is listed as "winhttp.dll".
std::optional<std::string> loaderStatus(const std::optional<std::vector<std::string>>& found) {
  if (!found) return std::nullopt;
  if (found->empty())
    return localized("No loader file in the game’s folder yet. Put the loader there, then play.");
  std::vector<std::string> names;
  for (const std::string& name : *found) names.push_back(name + ".dll");
  return localized("Found %@ in the game’s folder.", "", {Phrase::list(names)});
}

// Each tail starts with a comma because it follows the game's name directly. For turnOn and a game
// called Quill the result is "Not in use while Quill, which runs the same program, has it off.
// Turn it on there too."
std::string metalfxBlocked(const MetalFXUpscaling::Blocked& blocked) {
  using Way = MetalFXUpscaling::Blocked::Way;
  // The switch has no default, so a compiler that checks enum switches can point out a Way without
  // a tail. The pointer only ever refers to string literals, which live for the whole program.
  const char* tail = "";
  switch (blocked.way) {
    case Way::turnOn:
      tail = ", which runs the same program, has it off. Turn it on there too.";
      break;
    case Way::tryDirectX12:
      tail = ", which runs the same program, isn’t using it. Turn on Try DirectX 12 there.";
      break;
    case Way::tryDirectX12ThenTurnOn:
      tail = ", which runs the same program, has it off. Turn on Try DirectX 12 there, then "
             "MetalFX Upscaling.";
      break;
    case Way::unavailable:
      tail = ", which runs the same program, can’t use it.";
      break;
    case Way::install:
      tail = ", which runs the same program, isn’t installed. To use it here, install that game "
             "and turn it on there too.";
      break;
    case Way::turnOnOrRemove:
      tail = ", which runs the same program, has it off. Turn it on there too, or remove that "
             "game from your library.";
      break;
    case Way::remove:
      tail = ", which runs the same program, is in your library. Remove that game from your "
             "library to use it here.";
      break;
  }
  // Head and tail are joined before localized is called, so it receives one full sentence with the
  // placeholder still in it. Rewording the head therefore changes the text passed for every Way.
  return localized(std::string("Not in use while %@") + tail, "", {blocked.game});
}

std::string metalfxQuestion(const std::string& game) {
  return localized("Turn on MetalFX Upscaling for %@?", "", {game});
}

std::string metalfxHow(const std::string& game) {
  return localized("To show its DLSS option, %@ will be told your graphics card is made by "
                   "NVIDIA. %@ then upscales with Apple MetalFX. NVIDIA DLSS itself is not used.",
                   "", {game, Brand::name});
}

std::string metalfxCopyProtection() {
  return localized("Copy protection (like Denuvo) may see this as new hardware and lock the game "
                   "for about a day. Turning it off again may do the same.");
}

// The values fill the placeholders in order, here the app's name and then the game's. metalfxHow
// takes them the other way round, so the lists can't be swapped.
std::string metalfxUntested(const std::string& game) {
  return localized("%@ hasn’t tested MetalFX Upscaling in %@. It may not work, or the game may "
                   "crash.",
                   "", {Brand::name, game});
}

std::string metalfxRisk(const std::string& title, MetalFXUpscaling::Risk risk) {
  using Risk = MetalFXUpscaling::Risk;
  const std::string start = title.empty() ? localized("This game") : title;
  const std::string inside = title.empty() ? localized("this game") : title;
  switch (risk) {
    case Risk::antiCheat:
      return localized("%@ uses anti-cheat, which may treat MetalFX Upscaling as tampering. The "
                       "publisher could restrict or ban your account. Turning it on is your own "
                       "choice and risk.",
                       "", {start});
    case Risk::online:
      return localized("%@ has online play. Its publisher may treat MetalFX Upscaling as "
                       "tampering and restrict or ban your account. Turning it on is your own "
                       "choice and risk.",
                       "", {start});
    // Leaves the switch for the conditional sentence below, which also serves any value the cases
    // don't name. An unrecognised risk thus still produces a warning.
    case Risk::unknown:
      break;
  }
  return localized("If %@ has online play or anti-cheat, its anti-cheat or publisher may treat "
                   "MetalFX Upscaling as tampering and restrict or ban your account.",
                   "", {inside});
}

std::string metalfxAcknowledgement() {
  return localized("I understand my account could be restricted or banned.");
}

std::string turnOn() { return localized("Turn on"); }

// No preset means the settings match none by name, and is shown as Custom. The empty string after
// the switch is reached only by a value outside the three named presets.
std::string presetName(const std::optional<GameSettingsPreset>& preset) {
  if (!preset) return localized("Custom");
  switch (*preset) {
    case GameSettingsPreset::competitive:
      return localized("Competitive");
    case GameSettingsPreset::balanced:
      return localized("Balanced");
    case GameSettingsPreset::battery:
      return localized("Battery");
  }
  return {};
}

std::string presetExplanation(const std::optional<GameSettingsPreset>& preset,
                              const GameSettingsSnapshot& snapshot) {
  if (!preset) return localized("Your own mix of settings. Pick a preset to change them together.");
  switch (*preset) {
    case GameSettingsPreset::competitive: {
      // Works out what the preset would change for this game, so the sentence promises Low-latency
      // mode only when that key is among the changes. Otherwise it describes the preset by its
      // lack of a frame rate limit. The changes are used only to choose the words and are not
      // applied here.
      const GameSettingChanges changes =
          game_settings_preset::apply(GameSettingsPreset::competitive, snapshot);
      return changes.contains(GameSettingKey::lowLatency)
                 ? localized("Lowest delay: Low-latency mode on, extras off.")
                 : localized("Lowest delay: no frame rate limit, extras off.");
    }
    case GameSettingsPreset::balanced:
      return localized("This game’s recommended settings.");
    case GameSettingsPreset::battery:
      return localized("60 fps and fewer extras, for longer play away from power.");
  }
  return {};
}

bool isExperimental(GameSettingKey key) {
  using K = GameSettingKey;
  // Built once, on the first call, and then shared. A setting counts as experimental only by being
  // listed here, so a new one must be added by hand; having wording in words makes no difference.
  static const std::set<GameSettingKey> experimental{K::fullscreenCanvas, K::upscaling,
                                                     K::tryDirectX12,     K::rawClicks,
                                                     K::metalfxDLSS,      K::frameGeneration};
  return experimental.contains(key);
}

}  // namespace GameSettingCopy

namespace GamePairs {

// Anything other than environment is treated as DXMT, here and in the other functions that take a
// Kind. A third kind would silently take on DXMT's key, titles and rules until each of them is
// extended.
GameSettingKey key(Kind kind) {
  return kind == Kind::environment ? GameSettingKey::environment : GameSettingKey::dxmt;
}

std::string title(Kind kind) {
  return kind == Kind::environment ? localized("Environment variables")
                                   : localized("DXMT options");
}

std::string explanation(Kind kind) {
  return kind == Kind::environment
             ? localized("For troubleshooting. A wrong value can stop the game from starting.")
             : localized(
                   "For troubleshooting. Options for DXMT, this engine’s graphics layer. A wrong "
                   "value can stop the game from starting.");
}

std::string namePrompt(Kind kind) { return kind == Kind::environment ? "DXMT_NAME" : "d3d11.option"; }

std::string addTitle(Kind kind) {
  return kind == Kind::environment ? localized("Add Variable…") : localized("Add Option…");
}

// Removes spaces and tabs at both ends and keeps those inside: " a b" plus a tab has its first
// kept character at 1 and its last at 3, giving "a b". Line breaks are left in, so check still
// sees them. Blank text returns early, which is why the second search always finds something.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Returns nullopt when the pair is acceptable, otherwise the sentence to show. Name and value are
// judged exactly as given, so trimming has to come first, as add does.
std::optional<std::string> check(Kind kind, const std::string& name, const std::string& value) {
  if (kind == Kind::environment) {
    const auto& reserved = EngineSettingsCompiler::reservedEnvironmentKeys();
    // Reserved names are tested before the general naming rule so that they get the message saying
    // the name can't be changed here, not the one about prefixes.
    if (std::find(reserved.begin(), reserved.end(), name) != reserved.end()) {
      return localized("%@ belongs to the game’s environment and can’t be changed here.", "",
                       {name});
    }
    if (!EngineSettingsCompiler::isAllowedEnvironmentKey(name)) {
      return localized("Use a name that starts with DXMT_, MTL_, WINEMAC_, WINE_ or ROSETTA_ "
                       "(capitals, digits and _), or WINEDLLOVERRIDES or WINEDEBUG.");
    }
    if (!EngineSettingsCompiler::isAllowedEnvironmentValue(value))
      return localized("Use one line of at most 1,024 characters.");
    return std::nullopt;
  }
  if (!EngineSettingsCompiler::isConfigKey(name)) {
    return localized(
        "Use a key that starts with d3d11., d3d10., dxgi. or dxmt., then letters or digits.");
  }
  // DXMT values follow a narrower rule than environment values: a short plain word, not a free
  // line of text.
  if (!EngineSettingsCompiler::isPlainName(value))
    return localized("Use 1 to 64 letters, digits, dots, dashes or underscores.");
  return std::nullopt;
}

// Has three outcomes: a blank name gives neither a value nor a problem, even if a value was typed;
// a refused pair gives only the problem; an accepted pair gives only the new value.
Added add(Kind kind, const StringMap& pairs, const std::string& name, const std::string& value) {
  const std::string cleanName = trimmed(name);
  const std::string cleanValue = trimmed(value);
  if (cleanName.empty()) return {};
  if (auto problem = check(kind, cleanName, cleanValue)) return {std::nullopt, *problem};
  // Works on a copy, so the caller's map stays as it was and the result holds the complete set. An
  // existing name is overwritten: adding A with 2 to a map where A is 1 leaves a single A with 2.
  StringMap next = pairs;
  next[cleanName] = cleanValue;
  return {GameSettingValue::pairs(std::move(next)), std::nullopt};
}

GameSettingValue removing(const StringMap& pairs, const std::string& name) {
  StringMap rest = pairs;
  rest.erase(name);
  // Removing the last pair returns the setting to its default instead of storing an empty map. A
  // name that isn't present changes nothing, though an already empty map also ends up as the
  // default.
  if (rest.empty()) return GameSettingValue::useDefault();
  return GameSettingValue::pairs(std::move(rest));
}

// Reads the snapshot's defaults, not the player's own pairs. No line is shown when the key is
// missing, when its value is not a map of pairs, or when that map is empty.
std::optional<std::string> profileLine(const GameSettingsSnapshot& snapshot, Kind kind) {
  auto found = snapshot.defaults.find(key(kind));
  if (found == snapshot.defaults.end()) return std::nullopt;
  const auto* pairs = std::get_if<StringMap>(&found->second.value);
  if (!pairs || pairs->empty()) return std::nullopt;
  std::string listed;
  for (const auto& [name, value] : *pairs) {
    if (!listed.empty()) listed += ", ";
    listed += name + " = " + value;
  }
  // The list is appended after localization, so a %@ inside a name or value is never taken for a
  // placeholder. Two pairs are listed as "A = 1, B = 2".
  return localized("Set by %@: ", "", {Brand::name}) + listed;
}

}  // namespace GamePairs

namespace GameSettingChoices {

// Offers the usual rates plus the display's own and the one in use, so the current setting can
// always be found in the list. With a display at 144 and a current limit of 90 the result is 0,
// 30, 60, 90, 120, 144.
std::vector<std::int64_t> frameRateOptions(std::int64_t displayRate, std::int64_t current) {
  std::vector<std::int64_t> options{30, 60, 120};
  auto addOnce = [&](std::int64_t rate) {
    // Skipping rates below 1 matters for a current value of 0, which would otherwise appear twice
    // once the Off entry is inserted.
    if (rate > 0 && std::find(options.begin(), options.end(), rate) == options.end())
      options.push_back(rate);
  };
  addOnce(displayRate);
  addOnce(current);
  std::sort(options.begin(), options.end());
  options.insert(options.begin(), 0);
  return options;
}

std::string frameRateLabel(std::int64_t limit, std::int64_t displayRate) {
  // Tested before the comparison with the display, so a limit of 0 reads Off even when the display
  // rate is also 0.
  if (limit < 1) return localized("Off");
  if (limit == displayRate)
    return localized("%@ fps (your display)", "", {std::to_string(limit)});
  return localized("%@ fps", "", {std::to_string(limit)});
}

std::vector<std::int64_t> coreChoices(std::int64_t cores, std::int64_t current) {
  std::vector<std::int64_t> choices;
  // Strictly less than, because using every core is already covered by the 0 entry. A machine with
  // 8 cores gets 1, 2, 4 and 6 from this loop.
  for (const std::int64_t count : {1, 2, 4, 6, 8, 12, 16, 24})
    if (count < cores) choices.push_back(count);
  // Keeps a stored choice selectable even when it isn't a standard step or exceeds this machine's
  // cores. With 10 cores and a current choice of 5 the final list is 0, 1, 2, 4, 5, 6, 8.
  if (current > 0 && std::find(choices.begin(), choices.end(), current) == choices.end())
    choices.push_back(current);
  std::sort(choices.begin(), choices.end());
  choices.insert(choices.begin(), 0);
  return choices;
}

std::string coreLabel(std::int64_t choice, std::int64_t cores) {
  // The 0 entry shows the machine's real count, such as "All 8", while an explicit 8 reads "8
  // cores". The two stay distinct choices.
  if (choice == 0) return localized("All %@", "", {std::to_string(cores)});
  if (choice == 1) return localized("1 core");
  return localized("%@ cores", "", {std::to_string(choice)});
}

std::string playedText(double seconds) { return PlaytimeWords::playedText(seconds); }

// Decides what to save when editing ends; nullopt means there is nothing to save. Unlike
// GamePairs::trimmed, it also strips line breaks at the ends.
std::optional<std::string> committedText(const std::string& draft, const std::string& value,
                                         bool allowsEmpty) {
  const auto first = draft.find_first_not_of(" \t\r\n");
  const std::string clean =
      first == std::string::npos
          ? std::string()
          : draft.substr(first, draft.find_last_not_of(" \t\r\n") - first + 1);
  // The cleaned draft is compared with the stored value as it stands, so typing " 60 " over "60"
  // saves nothing. This comes first, so an empty draft over an empty value is also no change.
  if (clean == value) return std::nullopt;
  // When empty text is allowed, clearing the field returns an empty string and not nullopt, so the
  // caller must test for a value rather than for text.
  if (clean.empty() && !allowsEmpty) return std::nullopt;
  return clean;
}

}  // namespace GameSettingChoices

}  // namespace ombrel
