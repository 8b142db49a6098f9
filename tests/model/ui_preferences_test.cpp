/*
 * Checks how UIPreferences reads its settings from a PreferenceStore and writes them back. Tests
 * that need an instance build it over an in-memory store, plain, seeded or counting, then compare
 * the getters and the JSON left behind. Reading falls back to defaults without saving them, while
 * a setter call writes its own key straight away.
 */
#include "model/ports/ui_preferences.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/preference_store.h"

namespace ombrel {
namespace {

using Flag = UIPreferences::Flag;
using nlohmann::json;

// Counts the writes that reach the store, so a write of an unchanged value shows.
class CountingStore final : public PreferenceStore {
 public:
  std::optional<json> object(const std::string& key) const override { return memory.object(key); }
  void set(const std::optional<json>& value, const std::string& key) override {
    // A key seen for the first time starts at 0, so its first write gives 1.
    ++writes[key];
    memory.set(value, key);
  }
  MemoryPreferenceStore memory;
  std::map<std::string, int> writes;
};

TEST(UIPreferences, AFreshInstanceHoldsTheDefaultsAndWritesNothing) {
  auto store = std::make_shared<MemoryPreferenceStore>();
  const UIPreferences preferences(store);
  EXPECT_EQ(preferences.menuBarMode(), MenuBarMode::whilePlaying);
  const std::set<Flag> onByDefault{Flag::notifyGameReady, Flag::notifySetup, Flag::notifyUpdates,
                                   Flag::askHowItRan, Flag::keepAwake, Flag::testVersions};
  // Walks allFlags rather than a list of its own, so a flag added there is expected to be off
  // unless onByDefault names it.
  for (Flag flag : UIPreferences::allFlags)
    EXPECT_EQ(preferences.flag(flag), onByDefault.contains(flag)) << UIPreferences::key(flag);
  EXPECT_TRUE(preferences.dismissedTips().empty());
  // Checked after the getters have run: neither construction nor reading may save a default.
  EXPECT_TRUE(store->values().empty());
}

TEST(UIPreferences, StoredValuesOfTheWrongKindReadAsTheDefault) {
  struct Case {
    const char* what;
    std::map<std::string, json> stored;
    MenuBarMode mode;
    bool keepAwake;
    std::set<std::string> tips;
  };
  // Each row states all three settings, so a bad value is also shown to leave the other two alone.
  // Kinds aren't converted: text "false" and the number 0 both leave keepAwake true. One number
  // voids the whole tips list, losing "a" and "b" with it, while a repeated "a" collapses into
  // one.
  const std::vector<Case> cases{
      {"capital Always", {{"ui.menuBarMode", "Always"}}, MenuBarMode::whilePlaying, true, {}},
      {"unknown text", {{"ui.menuBarMode", "sometimes"}}, MenuBarMode::whilePlaying, true, {}},
      {"a number", {{"ui.menuBarMode", 2}}, MenuBarMode::whilePlaying, true, {}},
      {"never", {{"ui.menuBarMode", "never"}}, MenuBarMode::never, true, {}},
      {"always", {{"ui.menuBarMode", "always"}}, MenuBarMode::always, true, {}},
      {"text false", {{"ui.keepAwake", "false"}}, MenuBarMode::whilePlaying, true, {}},
      {"Boolean false", {{"ui.keepAwake", false}}, MenuBarMode::whilePlaying, false, {}},
      {"number for a Boolean", {{"ui.keepAwake", 0}}, MenuBarMode::whilePlaying, true, {}},
      {"tips with a number", {{"ui.dismissedTips", json::array({"a", "b", 3})}},
       MenuBarMode::whilePlaying, true, {}},
      {"tips repeated", {{"ui.dismissedTips", json::array({"a", "a"})}},
       MenuBarMode::whilePlaying, true, {"a"}},
      {"tips as text", {{"ui.dismissedTips", "a"}}, MenuBarMode::whilePlaying, true, {}},
  };
  for (const Case& c : cases) {
    const UIPreferences preferences(std::make_shared<MemoryPreferenceStore>(c.stored));
    EXPECT_EQ(preferences.menuBarMode(), c.mode) << c.what;
    EXPECT_EQ(preferences.keepAwake(), c.keepAwake) << c.what;
    EXPECT_EQ(preferences.dismissedTips(), c.tips) << c.what;
  }
}

TEST(UIPreferences, EveryChangeIsWrittenAloneAndAtOnceEvenWhenUnchanged) {
  auto store = std::make_shared<CountingStore>();
  UIPreferences preferences(store);
  int notices = 0;
  preferences.onWillChange([&] { ++notices; });
  preferences.setMenuBarMode(MenuBarMode::never);
  EXPECT_EQ(store->memory.values().at("ui.menuBarMode"), json("never"));
  // Off is already the default here, yet the write has to reach the store.
  preferences.setFlag(Flag::hideOnPlay, false);
  EXPECT_EQ(store->writes.at("ui.hideOnPlay"), 1);
  EXPECT_EQ(store->memory.values().at("ui.hideOnPlay"), json(false));
  EXPECT_EQ(store->writes.size(), 2u);

  preferences.dismissTip("b");
  preferences.dismissTip("a");
  // Dismissed as b, a but stored sorted, whatever the order of the calls.
  EXPECT_EQ(store->memory.values().at("ui.dismissedTips"), json::array({"a", "b"}));
  preferences.dismissTip("a");
  EXPECT_EQ(store->writes.at("ui.dismissedTips"), 3);
  // One notice per setter call, repeats included: the mode, the flag and three dismissals.
  EXPECT_EQ(notices, 5);
  EXPECT_TRUE(preferences.isTipDismissed("a"));

  preferences.resetTips();
  preferences.resetTips();
  EXPECT_EQ(store->memory.values().at("ui.dismissedTips"), json::array());
  // Three dismissals and two resets; the second reset writes the empty array again.
  EXPECT_EQ(store->writes.at("ui.dismissedTips"), 5);
}

TEST(UIPreferences, TipsAreWrittenInComposedCodePointOrder) {
  // A decomposed é sorts where its composed form U+00E9 does: after è, not beside "e".
  const std::set<std::string> tips{"z", "e\xCC\x81", "f", "\xC3\xA8"};
  // The code points are f U+0066, z U+007A, è U+00E8 and é U+00E9. Comparing raw bytes would put
  // the decomposed é first, since it starts with "e", 0x65. The strings keep their own bytes;
  // composing only decides the order.
  EXPECT_EQ(UIPreferences::sortedTips(tips),
            (std::vector<std::string>{"f", "z", "\xC3\xA8", "e\xCC\x81"}));
}

TEST(UIPreferences, ASeededMemoryStoreShowsItsValueAndKeepsTheWrites) {
  auto store = std::make_shared<MemoryPreferenceStore>(
      std::map<std::string, json>{{"ui.showAdvancedGameSettings", true}});
  UIPreferences preferences(store);
  EXPECT_TRUE(preferences.showAdvanced());
  EXPECT_FALSE(preferences.hideOnPlay());
  preferences.setFlag(Flag::discordStatus, true);
  // The seeded key plus the one just set; reading hideOnPlay added none.
  EXPECT_EQ(store->values().size(), 2u);
}

TEST(MenuBarModes, OnlyTheExactRawValuesNameAMode) {
  EXPECT_EQ(MenuBarModes::fromRaw("never"), MenuBarMode::never);
  EXPECT_EQ(MenuBarModes::fromRaw("whilePlaying"), MenuBarMode::whilePlaying);
  EXPECT_EQ(MenuBarModes::fromRaw("Never"), std::nullopt);
  EXPECT_EQ(MenuBarModes::title(MenuBarMode::whilePlaying), "While Playing");
}

}  // namespace
}  // namespace ombrel
