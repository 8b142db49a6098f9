/*
 * Turns a settings snapshot into typed answers for the sheet, sends edits out through injected
 * closures, and holds the stateless rules the sheet is laid out by. Reads go through value(),
 * which resolves a game's own value against its default, so the boolean, integer and text readers
 * agree on what is in effect; pairs() looks at the own value alone. Edits end in set or setMany
 * and leave the snapshot in hand as it was, so a change is seen once a new editor is built. The
 * rules take what they need as arguments and keep nothing between calls.
 */
#include "ui/settings/game_settings_editor.h"

#include <unistd.h>

#include <cmath>

#include "base/brand.h"
#include "base/unicode.h"
#include "core/localizer.h"
#include "stores/steam_launch_options.h"

namespace ombrel {

GameSettingsContext GameSettingsContext::withoutScreen() {
  GameSettingsContext context;
  // sysconf answers -1 when the count can't be read, so a result that is not above zero counts as
  // one core.
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  context.cores = online > 0 ? online : 1;
  return context;
}

bool GameSettingsContext::fitsScreen(std::int64_t width, std::int64_t height) const {
  // Both divisions need a height above zero; a size or a screen without one fits nothing. With the
  // default area of 1920 by 1200 the screen's ratio is 1.6: a size of 1280 by 800 also gives 1.6
  // and fits, while 1920 by 1080 gives about 1.78, which is 0.18 away, and does not.
  if (fullscreenArea.height <= 0 || height <= 0) return false;
  const double ratio = static_cast<double>(width) / static_cast<double>(height);
  return std::abs(ratio - fullscreenArea.width / fullscreenArea.height) < 0.02;
}

bool GameSettingsEditor::has(GameSettingKey key) const { return snapshot.values.contains(key); }

GameSettingValue GameSettingsEditor::value(GameSettingKey key) const {
  // A stored useDefault falls through to the default just as an absent key does: with an own value
  // of useDefault and a default of true the answer is true.
  if (auto own = snapshot.values.find(key);
      own != snapshot.values.end() && !own->second.isUseDefault()) {
    return own->second;
  }
  if (auto fallback = snapshot.defaults.find(key); fallback != snapshot.defaults.end())
    return fallback->second;
  return GameSettingValue::useDefault();
}

bool GameSettingsEditor::boolean(GameSettingKey key) const {
  const GameSettingValue current = value(key);
  // A value of another kind reads as false instead of throwing, since get_if answers null on a
  // mismatch; integer() and text() do the same with 0 and an empty text.
  const bool* flag = std::get_if<bool>(&current.value);
  return flag && *flag;
}

std::int64_t GameSettingsEditor::integer(GameSettingKey key) const {
  const GameSettingValue current = value(key);
  const std::int64_t* number = std::get_if<std::int64_t>(&current.value);
  return number ? *number : 0;
}

std::string GameSettingsEditor::text(GameSettingKey key) const {
  const GameSettingValue current = value(key);
  const std::string* text = std::get_if<std::string>(&current.value);
  return text ? *text : std::string();
}

StringMap GameSettingsEditor::pairs(GameSettingKey key) const {
  auto own = snapshot.values.find(key);
  // Reads the own value directly and not through value(), so default pairs don't mix with the
  // lines a player can remove. A key that is absent or holds no map gives an empty map.
  if (own == snapshot.values.end()) return {};
  const StringMap* pairs = std::get_if<StringMap>(&own->second.value);
  return pairs ? *pairs : StringMap{};
}

void GameSettingsEditor::write(GameSettingKey key, const GameSettingValue& value) const {
  // Without a set closure, writes and resets are dropped silently.
  if (set) set(key, value);
}

void GameSettingsEditor::applyPreset(GameSettingsPreset preset) const {
  // The changes are worked out against the snapshot in hand, so they are as current as the editor
  // that carries them.
  const GameSettingChanges changes = game_settings_preset::apply(preset, snapshot);
  if (changes.empty()) return;
  if (setMany) {
    setMany(changes);
    return;
  }
  for (const auto& [key, value] : changes) write(key, value);
}

namespace GameSettingsSheetRules {

std::string title(GameSettingsSection section) {
  switch (section) {
    case GameSettingsSection::general:
      return localized("General");
    case GameSettingsSection::graphics:
      return localized("Graphics");
    case GameSettingsSection::input:
      return localized("Input");
    case GameSettingsSection::advanced:
      return localized("Advanced");
  }
  return {};
}

GameSettingsSection section(GameSettingKey key) {
  using K = GameSettingKey;
  switch (key) {
    case K::title:
    case K::program:
    case K::artwork:
    case K::arguments:
      return GameSettingsSection::general;
    case K::rawMouse:
    case K::rawClicks:
    case K::commandAsControl:
    case K::leftOptionAlt:
    case K::gameMode:
    case K::voice:
      return GameSettingsSection::input;
    case K::cpuLimit:
    case K::largeAddressAware:
    case K::environment:
    case K::dxmt:
      return GameSettingsSection::advanced;
    // Keys not named above land on Graphics, so a new setting for another tab has to be listed
    // here, or a link to it opens a tab without its row.
    default:
      return GameSettingsSection::graphics;
  }
}

ScrollAnchor scrollAnchor(GameSettingKey key) {
  using K = GameSettingKey;
  switch (key) {
    case K::hideDX12:
    case K::canvasSize:
    case K::upscaling:
    case K::tryDirectX12:
    case K::metalfxDLSS:
    case K::frameGeneration:
      return ScrollAnchor::center;
    case K::gameMode:
    case K::performanceHUD:
    case K::environment:
    case K::dxmt:
    case K::voice:
    case K::recordPerformance:
      return ScrollAnchor::bottom;
    default:
      return ScrollAnchor::top;
  }
}

std::vector<GameSettingsSection> visibleSections(bool showAdvanced) {
  std::vector<GameSettingsSection> sections{
      GameSettingsSection::general, GameSettingsSection::graphics, GameSettingsSection::input};
  if (showAdvanced) sections.push_back(GameSettingsSection::advanced);
  return sections;
}

GameSettingsSection currentSection(GameSettingsSection chosen, bool showAdvanced) {
  if (chosen == GameSettingsSection::advanced && !showAdvanced)
    return GameSettingsSection::general;
  return chosen;
}

bool canReset(const GameSettingsSnapshot& snapshot) {
  for (const GameSettingKey key : game_setting_key::settingKeys()) {
    auto own = snapshot.values.find(key);
    if (own == snapshot.values.end()) continue;
    const GameSettingValue& value = own->second;
    if (value.isUseDefault()) continue;
    if (const auto* pairs = std::get_if<StringMap>(&value.value); pairs && pairs->empty())
      continue;
    if (const auto* text = std::get_if<std::string>(&value.value); text && text->empty())
      continue;
    auto fallback = snapshot.defaults.find(key);
    // One differing key is enough. An own value of false against a default of false is no change;
    // true against false is one, and so is a set value that has no default to compare with.
    if (fallback == snapshot.defaults.end() || !(fallback->second == value)) return true;
  }
  return false;
}

std::string resetAlertTitle(const std::optional<std::string>& gameTitle) {
  if (gameTitle)
    return localized("Reset %@ to %@’s settings?", "reset question", {*gameTitle, Brand::name});
  return localized("Reset this game to %@’s settings?", "reset question", {Brand::name});
}

std::string resetAlertMessage() {
  return localized("Your changes for this game are undone. Game files and saves aren’t touched.");
}

std::string resetButtonTitle() {
  return localized("Reset to %@’s Settings", "reset button", {Brand::name});
}

std::optional<std::string> labelRow(const std::string& label, const std::vector<LabelRow>& rows) {
  const std::string wanted = Unicode::lowercased(label);
  const std::string translated = localized(label);
  // The plain label is compared without case, so "renderer" finds "Renderer"; the translated one
  // has to match exactly. The first match ends the search even when its value is empty, which is
  // why subtitle() tests for that.
  for (const LabelRow& row : rows) {
    if (Unicode::lowercased(row.label) == wanted || row.label == translated) return row.value;
  }
  return std::nullopt;
}

std::optional<std::string> rendererWarning(const std::string& options, bool tryDirectX12) {
  const std::vector<std::string> found = SteamLaunchOptions::graphics(options, tryDirectX12);
  if (found.empty()) return std::nullopt;
  // The first graphics option found decides: its own spelling opens the warning, and if it names
  // no renderer there is no warning.
  const std::optional<SteamLaunchOptions::Graphics> renderer =
      SteamLaunchOptions::isRendererOption(found.front());
  if (!renderer) return std::nullopt;
  return localized("With %@, the game uses %@ and may close soon after it opens. %@ runs games "
                   "best with DirectX 11.",
                   "", {found.front(), std::string(SteamLaunchOptions::rendererName(*renderer)),
                        std::string(Brand::name)});
}

std::optional<std::string> subtitle(const std::string& sourceLine,
                                    const std::vector<LabelRow>& labelRows) {
  std::vector<std::string> parts;
  if (!sourceLine.empty()) parts.push_back(sourceLine);
  if (auto renderer = labelRow("Renderer", labelRows); renderer && !renderer->empty())
    parts.push_back(*renderer);
  if (parts.empty()) return std::nullopt;
  // A source line "Steam" and a renderer "DirectX 11" give "Steam, DirectX 11"; a lone part comes
  // back without a separator.
  std::string joined = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) joined += localized(", ") + parts[i];
  return joined;
}

std::string runningNotice() { return localized("Changes apply next time you press Play."); }

bool offersPlayerSettings(const GameSettingsEditor& editor) {
  const std::optional<PlayerSettingsOffer>& offer = editor.playerSettings;
  // An offer carries the id of its game and is refused for another one. A true result also tells
  // the caller that both the offer and the game are present, which playerSettingsRow relies on
  // when it dereferences them.
  if (!offer || !editor.game || editor.game->id != offer->gameID) return false;
  if (!editor.game->state.is<GameState::Installed>()) return false;
  if (editor.game->primary.kind != PrimaryAction::Kind::play) return false;
  return !offer->rows.empty() || offer->applied;
}

}  // namespace GameSettingsSheetRules

}  // namespace ombrel
