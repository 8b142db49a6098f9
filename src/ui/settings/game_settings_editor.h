// The value every section of the game settings sheet reads and writes through: the game's
// settings snapshot, its row of the view state, a few facts about this computer's screen and
// processors, and the closures that hand a change to the model. It keeps no copy of a
// setting: a change goes out, the model stores it and the sheet builds a new editor from the
// next snapshot. Plain C++; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compat/game_setting_key.h"
#include "compat/game_settings_preset.h"
#include "core/game_item.h"
#include "core/preferences.h"
#include "model/ports/player_settings.h"

namespace ombrel {

// What some option lists and explanations depend on.
struct GameSettingsContext {
  struct Area {
    double width = 0;
    double height = 0;
    bool operator==(const Area&) const = default;
  };
  // The area a full-screen game gets on the first screen.
  Area fullscreenArea{1920, 1200};
  // The first screen's refresh rate, frames per second.
  std::int64_t displayRate = 60;
  std::int64_t cores = 1;
  // The main display's mode in pixels; none when it can't be read.
  std::optional<Resolution> display;

  // The fallback when no screen is known, with this machine's processor count.
  static GameSettingsContext withoutScreen();
  // The size has the screen's shape (ratios within 0.02).
  bool fitsScreen(std::int64_t width, std::int64_t height) const;

  bool operator==(const GameSettingsContext&) const = default;
};

struct GameSettingsEditor {
  GameSettingsSnapshot snapshot;
  std::optional<GameItem> game;
  GameSettingsContext context;
  std::function<void(GameSettingKey, const GameSettingValue&)> set;
  // Several changes in one step; when absent they go one `set` at a time.
  std::function<void(const GameSettingChanges&)> setMany;
  std::function<void(bool)> setTuning;
  std::function<void()> turnOnMetalFXUpscaling;
  // The settings other players use for this game, when offered; taking them, and hiding
  // the offer.
  std::optional<PlayerSettingsOffer> playerSettings;
  std::function<void()> usePlayerSettings;
  std::function<void()> dismissPlayerSettings;

  // The snapshot offers the key.
  bool has(GameSettingKey key) const;
  // The game's own value unless absent or useDefault, else the default, else useDefault.
  GameSettingValue value(GameSettingKey key) const;
  bool boolean(GameSettingKey key) const;
  std::int64_t integer(GameSettingKey key) const;
  std::string text(GameSettingKey key) const;
  // The game's own pairs only; the profile's never count.
  StringMap pairs(GameSettingKey key) const;
  bool hasCanvasSize() const { return has(GameSettingKey::canvasSize); }
  bool readOnly(GameSettingKey key) const { return snapshot.readOnly.contains(key); }

  void write(GameSettingKey key, const GameSettingValue& value) const;
  void reset(GameSettingKey key) const { write(key, GameSettingValue::useDefault()); }
  // One setMany with the preset's changes, or one set per change; nothing when empty.
  void applyPreset(GameSettingsPreset preset) const;
};

// The sheet's tabs.
enum class GameSettingsSection { general, graphics, input, advanced };

template <>
struct EnumText<GameSettingsSection> {
  using S = GameSettingsSection;
  static constexpr std::array cases{std::pair{S::general, "general"},
                                    std::pair{S::graphics, "graphics"},
                                    std::pair{S::input, "input"},
                                    std::pair{S::advanced, "advanced"}};
};

namespace GameSettingsSheetRules {

std::string title(GameSettingsSection section);
// The tab that shows the key's row.
GameSettingsSection section(GameSettingKey key);
// Where the tab's scroll starts when a link opens the sheet on a key: the rows in the middle
// of a long section are brought to the middle, those low in it to its end.
enum class ScrollAnchor { top, center, bottom };
ScrollAnchor scrollAnchor(GameSettingKey key);
// Advanced only while the player asked for advanced settings.
std::vector<GameSettingsSection> visibleSections(bool showAdvanced);
// The chosen section when it is visible, else General.
GameSettingsSection currentSection(GameSettingsSection chosen, bool showAdvanced);
// A reset would change something: some setting key's own value that is set, not an empty
// text or empty pairs, and unlike its default.
bool canReset(const GameSettingsSnapshot& snapshot);
// "Reset <title> to Ombrel’s settings?", or for an unknown game "Reset this game to …".
std::string resetAlertTitle(const std::optional<std::string>& gameTitle);
std::string resetAlertMessage();
// The Graphics tab offers the other players' settings: an offer for the editor's own game,
// which is installed with Play as its main action, with rows or already in use.
bool offersPlayerSettings(const GameSettingsEditor& editor);
std::string resetButtonTitle();
// The sheet's one-line subtitle: the source line and the renderer row's value, those that
// are not empty, joined by ", "; none when neither is.
std::optional<std::string> subtitle(const std::string& sourceLine,
                                    const std::vector<LabelRow>& labelRows);
// The value of the first row labelled `label` (without regard to case) or its translation.
std::optional<std::string> labelRow(const std::string& label, const std::vector<LabelRow>& rows);
std::string runningNotice();
// The warning under Steam launch options that force another renderer: "With -dx12, the game
// uses DirectX 12 and may close soon after it opens. …"; none when nothing forces one (DirectX
// 12 switches count only while Try DirectX 12 is off).
std::optional<std::string> rendererWarning(const std::string& options, bool tryDirectX12);

}  // namespace GameSettingsSheetRules

}  // namespace ombrel
