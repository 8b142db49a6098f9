#include "clips/clip_hotkey.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

constexpr std::uint32_t C = ClipHotkey::control, O = ClipHotkey::option, S = ClipHotkey::shift,
                        M = ClipHotkey::command;

TEST(ClipHotkey, TheRuleAllowsTwoModifiersAndRefusesWhatTheDesktopKeeps) {
  using P = ClipHotkey::Problem;
  struct Case {
    std::uint32_t key, modifiers;
    std::optional<P> problem;
  };
  const Case table[] = {
      {1, C | O, std::nullopt},          {1, C | M, std::nullopt},
      {1, O | M, std::nullopt},          {1, S | M, std::nullopt},
      {1, C, P::needsTwoModifiers},      {1, O, P::needsTwoModifiers},
      {1, M, P::needsTwoModifiers},      {1, O | S, P::needsTwoModifiers},
      {1, S, P::needsTwoModifiers},      {1, C | S, P::needsTwoModifiers},
      {20, S | M, P::takenByMacOS},      {21, S | M, P::takenByMacOS},
      {23, S | M, P::takenByMacOS},      {22, S | M, P::takenByMacOS},
      {21, C | S | M, P::takenByMacOS},  {23, O | S | M, P::takenByMacOS},
      {20, C | O, std::nullopt},         {49, C | O, P::takenByMacOS},
      {49, C | O | M, std::nullopt},     {123, C, P::takenByMacOS},
      {123, C | O, std::nullopt},        {48, C | O, P::takenByMacOS},
      {48, C | O | S | M, P::takenByMacOS}, {53, C | O, P::notAKey},
      {81, C | O, P::notAKey},           {56, S, P::notAKey},
      {12, S | M, P::takenByMacOS},      {3, C | M, P::takenByMacOS},
      {96, C | O, std::nullopt},
  };
  for (const Case& c : table) {
    EXPECT_EQ(ClipHotkey(c.key, c.modifiers).problem(), c.problem)
        << ClipHotkey(c.key, c.modifiers).symbols();
  }
}

TEST(ClipHotkey, NamesAndMenuKeys) {
  EXPECT_EQ(ClipHotkey::defaultHotkey().symbols(), "⌃⌥S");
  EXPECT_EQ(ClipHotkey::defaultHotkey().spokenName(), "Control-Option-S");
  EXPECT_EQ(ClipHotkey(96, S | M).symbols(), "⇧⌘F5");
  EXPECT_EQ(ClipHotkey(83, C | O).symbols(), "⌃⌥Keypad 1");
  EXPECT_EQ(ClipHotkey(49, O).symbols(), "⌥Space");
  EXPECT_EQ(ClipHotkey(123, C | O).spokenName(), "Control-Option-Left Arrow");
  EXPECT_EQ(ClipHotkey(81, C).symbols(), "⌃#81");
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
  EXPECT_FALSE(ClipHotkey::fromStored(1, 0x1'0000'0000LL));
  EXPECT_FALSE(ClipHotkey::fromStored(1, -1));
  EXPECT_EQ(ClipHotkey::fromStored(1, 0x10800)->modifiers, O);
  EXPECT_EQ(ClipHotkey::message(ClipHotkey::Problem::takenByMacOS),
            "Linux already uses that shortcut.");
}

}  // namespace
}  // namespace ombrel
