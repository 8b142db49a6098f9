/*
 * Pins down which key and modifier pairs a clip hotkey accepts, how the pair is written for
 * people, and what a refusal tells them. Tables of key codes go through problem(), symbols() and
 * keyEquivalent(), and the messages are compared whole, so a change of wording fails here just as
 * a change of rule does. The tests share nothing but the four modifier constants, so their order
 * doesn't matter.
 */
#include "clips/clip_hotkey.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

constexpr std::uint32_t C = ClipHotkey::control, O = ClipHotkey::option, S = ClipHotkey::shift,
                        M = ClipHotkey::command;

// Shift counts as the second modifier beside Super but not beside Ctrl or Alt: Shift+Super+S
// passes while Ctrl+Shift+S and Alt+Shift+S don't. An unusable key is reported ahead of missing
// modifiers, as key 56 with Shift alone shows.
TEST(ClipHotkey, TheRuleAllowsTwoModifiersAndRefusesWhatTheDesktopKeeps) {
  using P = ClipHotkey::Problem;
  struct Case {
    std::uint32_t key, modifiers;
    // Empty means the hotkey may be used.
    std::optional<P> problem;
  };
  const Case table[] = {
      {1, C | O, std::nullopt},          {1, C | M, std::nullopt},
      {1, O | M, std::nullopt},          {1, S | M, std::nullopt},
      {1, C, P::needsTwoModifiers},      {1, O, P::needsTwoModifiers},
      {1, M, P::needsTwoModifiers},      {1, O | S, P::needsTwoModifiers},
      {1, S, P::needsTwoModifiers},      {1, C | S, P::needsTwoModifiers},
      // Another system's reserved keys are free here: Super+Shift+3, Ctrl+Left, a Tab.
      {20, S | M, std::nullopt},         {123, C | O, std::nullopt},
      {48, C | O, std::nullopt},         {49, C | O, std::nullopt},
      // What the X server keeps, with any more modifiers held.
      {122, C | O, P::reservedBySystem}, {111, C | O | S, P::reservedBySystem},
      {96, C | O, P::reservedBySystem},  {51, C | O, P::reservedBySystem},
      {117, C | O, P::reservedBySystem}, {69, C | O, P::reservedBySystem},
      {78, C | O | M, P::reservedBySystem},
      // The same keys without both Ctrl and Alt are free.
      {122, C | M, std::nullopt},        {51, O | M, std::nullopt},
      {123, C, P::needsTwoModifiers},    {53, C | O, P::notAKey},
      {81, C | O, P::notAKey},           {56, S, P::notAKey},
      {96, S | M, std::nullopt},
  };
  for (const Case& c : table) {
    // symbols() labels a failing row, so it has to give some text for unusable keys as well.
    EXPECT_EQ(ClipHotkey(c.key, c.modifiers).problem(), c.problem)
        << ClipHotkey(c.key, c.modifiers).symbols();
  }
}

TEST(ClipHotkey, NamesAndMenuKeys) {
  // Named as Linux keyboards print them, in the order desktops list them.
  const std::pair<ClipHotkey, std::string> shown[] = {
      {ClipHotkey::defaultHotkey(), "Ctrl+Alt+S"},
      {ClipHotkey(96, S | M), "Shift+Super+F5"},
      {ClipHotkey(83, C | O), "Ctrl+Alt+Keypad 1"},
      {ClipHotkey(49, O), "Alt+Space"},
      {ClipHotkey(36, C | O | S | M), "Ctrl+Alt+Shift+Super+Enter"},
      {ClipHotkey(51, C | O), "Ctrl+Alt+Backspace"},
      {ClipHotkey(81, C), "Ctrl+#81"},
  };
  for (const auto& [hotkey, text] : shown) EXPECT_EQ(hotkey.symbols(), text);
  EXPECT_EQ(ClipHotkey::defaultHotkey().spokenName(), "Control-Alt-S");
  EXPECT_EQ(ClipHotkey(123, C | M).spokenName(), "Control-Super-Left Arrow");
  // Key 18 gives '1', but keypad 1, which is key 83, gives nothing, and neither do Space, F5 and
  // Enter, though symbols() has names for them.
  const std::pair<std::uint32_t, std::optional<char>> keys[] = {
      {1, 's'}, {18, '1'}, {49, std::nullopt}, {83, std::nullopt}, {96, std::nullopt},
      {36, std::nullopt}, {27, std::nullopt}};
  for (const auto& [key, expected] : keys) {
    EXPECT_EQ(ClipHotkey(key, C | O).keyEquivalent(), expected) << key;
  }
}

TEST(ClipHotkey, StoredValuesOutsideTheirRangeGiveNothing) {
  EXPECT_FALSE(ClipHotkey::fromStored(128, 0x1800));
  EXPECT_FALSE(ClipHotkey::fromStored(-1, 0x1800));
  // The one set bit lies just above 32 bits. Narrowed before the range check, this value would
  // become 0 and pass as a hotkey without modifiers.
  EXPECT_FALSE(ClipHotkey::fromStored(1, 0x1'0000'0000LL));
  EXPECT_FALSE(ClipHotkey::fromStored(1, -1));
  // An extra bit inside the range is dropped rather than refused, so 0x10800 comes back as Alt
  // alone.
  EXPECT_EQ(ClipHotkey::fromStored(1, 0x10800)->modifiers, O);
}

TEST(ClipHotkey, ARefusalSaysWhatKeepsTheShortcut) {
  EXPECT_EQ(ClipHotkey(122, C | O).refusal(),
            "Ctrl+Alt+F1 switches to another console, so Linux keeps it for that.");
  // The shortcut is spelled with whatever is held, here Shift too, while the reason depends on the
  // key.
  EXPECT_EQ(ClipHotkey(51, C | O | S).refusal(),
            "Ctrl+Alt+Shift+Backspace can end the whole X session, so Linux keeps it for that.");
  EXPECT_EQ(ClipHotkey(117, C | O).refusal(),
            "Ctrl+Alt+Delete opens the desktop’s log-out dialog, so Linux keeps it for that.");
  EXPECT_EQ(ClipHotkey(1, C).refusal(),
            "Hold two of Ctrl, Alt and Super, so the game keeps its own keys.");
  // A hotkey without a problem has an empty refusal.
  EXPECT_EQ(ClipHotkey(1, C | O).refusal(), "");
  EXPECT_EQ(ClipHotkey(1, C | M).takenText(),
            "Another program already uses Ctrl+Super+S. Choose another shortcut.");
}

}  // namespace
}  // namespace ombrel
