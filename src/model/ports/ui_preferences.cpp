/*
 * Holds the interface preferences in memory and mirrors them to a store as JSON values. The
 * constructor fills the members from the store, with a default for a missing value or one of the
 * wrong kind, and the getters then read the members alone. The setters tell the will-change
 * observers, assign the member, write its key and tell the change observers, in that order. The
 * tip calls go through setDismissedTips and so keep the same order.
 */
#include "model/ports/ui_preferences.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "core/localizer.h"
#include "core/preference_store.h"

namespace ombrel {

namespace {

using Flag = UIPreferences::Flag;

struct FlagKey {
  Flag flag;
  std::string_view key;
  bool value;
};

// key() and defaultValue() index this table by the enum's number, so the rows must stand in the
// order of Flag: keepAwake is number 9 and must be the tenth row. With two rows swapped the
// constructor would still load the right values, since it goes by entry.flag, but setFlag would
// write under the other flag's key.
constexpr std::array<FlagKey, UIPreferences::allFlags.size()> flagKeys{{
    {Flag::hideOnPlay, "ui.hideOnPlay", false},
    {Flag::notifyGameReady, "ui.notify.gameReady", true},
    {Flag::notifySetup, "ui.notify.setup", true},
    {Flag::notifyUpdates, "ui.notify.updates", true},
    {Flag::showAdvanced, "ui.showAdvancedGameSettings", false},
    {Flag::askHowItRan, "ui.askHowItRan", true},
    {Flag::shareFrameRates, "ui.shareFrameRates", false},
    {Flag::couchOnController, "ui.couch.onControllerConnect", false},
    {Flag::checkBeforePlay, "ui.checkBeforePlay", false},
    {Flag::keepAwake, "ui.keepAwake", true},
    {Flag::discordStatus, "ui.discordStatus", false},
    {Flag::testVersions, "ui.updates.testVersions", true},
}};

std::size_t index(Flag flag) { return static_cast<std::size_t>(flag); }

}  // namespace

std::string_view UIPreferences::key(Flag flag) { return flagKeys[index(flag)].key; }
bool UIPreferences::defaultValue(Flag flag) { return flagKeys[index(flag)].value; }

UIPreferences::UIPreferences() : UIPreferences(std::make_shared<MemoryPreferenceStore>()) {}

UIPreferences::UIPreferences(std::shared_ptr<PreferenceStore> store) : store_(std::move(store)) {
  // A null store is replaced because store() and the setters dereference it.
  if (!store_) store_ = std::make_shared<MemoryPreferenceStore>();
  // Only a text that is exactly one of the raw values names a mode.
  if (const auto mode = store_->object(menuBarModeKey); mode && mode->is_string())
    menuBarMode_ = MenuBarModes::fromRaw(mode->get<std::string>()).value_or(MenuBarMode::whilePlaying);
  for (const FlagKey& entry : flagKeys) {
    const auto stored = store_->object(std::string(entry.key));
    // The kind is tested first because get<bool> throws on other JSON. A stored 1 or "true" gives
    // the default.
    flags_[index(entry.flag)] = stored && stored->is_boolean() ? stored->get<bool>() : entry.value;
  }
  if (const auto tips = store_->object(dismissedTipsKey); tips && tips->is_array()) {
    std::set<std::string> read;
    // The tips go into a set of their own first, so a bad element leaves no half-read list: ["a",
    // 3] dismisses nothing.
    bool allTexts = true;
    for (const nlohmann::json& tip : *tips) {
      if (!tip.is_string()) {
        allTexts = false;
        break;
      }
      read.insert(tip.get<std::string>());
    }
    if (allTexts) dismissedTips_ = std::move(read);
  }
}

UIPreferences::~UIPreferences() = default;

bool UIPreferences::flag(Flag which) const { return flags_[index(which)]; }

void UIPreferences::setFlag(Flag which, bool value) {
  willChange();
  flags_[index(which)] = value;
  store_->set(nlohmann::json(value), std::string(key(which)));
  changed();
}

void UIPreferences::setMenuBarMode(MenuBarMode mode) {
  willChange();
  menuBarMode_ = mode;
  store_->set(nlohmann::json(std::string(rawValue(mode))), menuBarModeKey);
  changed();
}

void UIPreferences::setDismissedTips(std::set<std::string> tips) {
  willChange();
  dismissedTips_ = std::move(tips);
  store_->set(nlohmann::json(sortedTips(dismissedTips_)), dismissedTipsKey);
  changed();
}

void UIPreferences::dismissTip(const std::string& tipID) {
  // Works on a copy, because the will-change observers must still see the old set.
  std::set<std::string> tips = dismissedTips_;
  tips.insert(tipID);
  setDismissedTips(std::move(tips));
}

void UIPreferences::resetTips() { setDismissedTips({}); }

void UIPreferences::onWillChange(std::function<void()> observer) {
  willChange_.push_back(std::move(observer));
}

void UIPreferences::onChange(std::function<void()> observer) {
  changed_.push_back(std::move(observer));
}

std::vector<std::string> UIPreferences::sortedTips(const std::set<std::string>& tips) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(tips.size());
  // The tip itself is the second half of the pair and settles ties. An e with an acute accent,
  // written as one code point or as two, composes to the same key; the bytes 65 CC 81 then go
  // before C3 A9.
  for (const std::string& tip : tips) keyed.emplace_back(Unicode::normalized(tip, Unicode::NormalForm::nfc), tip);
  // UTF-8 byte order is code-point order.
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> sorted;
  sorted.reserve(keyed.size());
  for (auto& [composed, tip] : keyed) sorted.push_back(std::move(tip));
  return sorted;
}

void UIPreferences::willChange() {
  // Walks a copy, so an observer can register another while it runs without upsetting the loop;
  // the new one is first called in the next round.
  const auto observers = willChange_;
  for (const auto& observer : observers) observer();
}

void UIPreferences::changed() {
  const auto observers = changed_;
  for (const auto& observer : observers) observer();
}

namespace MenuBarModes {

std::string title(MenuBarMode mode) {
  switch (mode) {
    case MenuBarMode::whilePlaying:
      return localized("While Playing");
    case MenuBarMode::always:
      return localized("Always");
    case MenuBarMode::never:
      return localized("Never");
  }
  return {};
}

std::optional<MenuBarMode> fromRaw(std::string_view raw) { return enumFromRaw<MenuBarMode>(raw); }

}  // namespace MenuBarModes

}  // namespace ombrel
