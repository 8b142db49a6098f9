// The interface preferences: the player's choices about how the app behaves around the
// library window, each kept under its own "ui." key of a preference store. Every key is read
// once, when the object is made; every change is written at once, under its key alone.
// Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/enum_text.h"

namespace ombrel {

class PreferenceStore;

// When the tray item shows; stored under "ui.menuBarMode".
enum class MenuBarMode { whilePlaying, always, never };

template <>
struct EnumText<MenuBarMode> {
  static constexpr std::array cases{std::pair{MenuBarMode::whilePlaying, "whilePlaying"},
                                    std::pair{MenuBarMode::always, "always"},
                                    std::pair{MenuBarMode::never, "never"}};
};

class UIPreferences {
 public:
  // The Boolean choices, in the order they are read.
  enum class Flag {
    hideOnPlay,
    notifyGameReady,
    notifySetup,
    notifyUpdates,
    showAdvanced,
    askHowItRan,
    shareFrameRates,
    couchOnController,
    checkBeforePlay,
    keepAwake,
    discordStatus,
    testVersions,
  };
  static constexpr std::array allFlags{
      Flag::hideOnPlay,      Flag::notifyGameReady, Flag::notifySetup,
      Flag::notifyUpdates,   Flag::showAdvanced,    Flag::askHowItRan,
      Flag::shareFrameRates, Flag::couchOnController, Flag::checkBeforePlay,
      Flag::keepAwake,       Flag::discordStatus,   Flag::testVersions};
  static constexpr const char* menuBarModeKey = "ui.menuBarMode";
  static constexpr const char* dismissedTipsKey = "ui.dismissedTips";
  static std::string_view key(Flag flag);
  static bool defaultValue(Flag flag);

  // Over an empty memory store: what demo scenes and tests start from.
  UIPreferences();
  explicit UIPreferences(std::shared_ptr<PreferenceStore> store);
  virtual ~UIPreferences();

  PreferenceStore& store() const { return *store_; }

  bool flag(Flag which) const;
  // Stores the value and writes it, even when it is the value already held.
  void setFlag(Flag which, bool value);

  MenuBarMode menuBarMode() const { return menuBarMode_; }
  void setMenuBarMode(MenuBarMode mode);

  bool hideOnPlay() const { return flag(Flag::hideOnPlay); }
  bool notifyGameReady() const { return flag(Flag::notifyGameReady); }
  bool notifySetup() const { return flag(Flag::notifySetup); }
  bool notifyUpdates() const { return flag(Flag::notifyUpdates); }
  bool showAdvanced() const { return flag(Flag::showAdvanced); }
  // Virtual so a test can answer for the model without a store.
  virtual bool askHowItRan() const { return flag(Flag::askHowItRan); }
  virtual bool shareFrameRates() const { return flag(Flag::shareFrameRates); }
  bool couchOnController() const { return flag(Flag::couchOnController); }
  virtual bool checkBeforePlay() const { return flag(Flag::checkBeforePlay); }
  bool keepAwake() const { return flag(Flag::keepAwake); }
  bool discordStatus() const { return flag(Flag::discordStatus); }
  bool testVersions() const { return flag(Flag::testVersions); }

  const std::set<std::string>& dismissedTips() const { return dismissedTips_; }
  void setDismissedTips(std::set<std::string> tips);
  bool isTipDismissed(const std::string& tipID) const { return dismissedTips_.contains(tipID); }
  // Writes the whole sorted list, even when the id was already there.
  void dismissTip(const std::string& tipID);
  // Writes an empty list; the key stays.
  void resetTips();

  // Told before any property changes, and after it with the property's new state in place.
  void onWillChange(std::function<void()> observer);
  void onChange(std::function<void()> observer);

  // The tips as written: sorted by their composed (NFC) form, code point by code point.
  static std::vector<std::string> sortedTips(const std::set<std::string>& tips);

 private:
  void willChange();
  void changed();

  std::shared_ptr<PreferenceStore> store_;
  MenuBarMode menuBarMode_ = MenuBarMode::whilePlaying;
  std::array<bool, allFlags.size()> flags_{};
  std::set<std::string> dismissedTips_;
  std::vector<std::function<void()>> willChange_;
  std::vector<std::function<void()>> changed_;
};

namespace MenuBarModes {
// "While Playing", "Always", "Never".
std::string title(MenuBarMode mode);
// Only the three raw values, letter case counting, build a mode.
std::optional<MenuBarMode> fromRaw(std::string_view raw);
}  // namespace MenuBarModes

// An instance over an empty memory store, as demo scenes and tests make it.
class UIPreferencesStandIn : public UIPreferences {};

}  // namespace ombrel
