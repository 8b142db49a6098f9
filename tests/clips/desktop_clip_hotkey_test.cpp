/*
 * Checks the step from a stored shortcut to a key grab on an X11 desktop. Key codes and modifiers
 * are translated first, then grabbed, and a press travels through the main queue before its action
 * runs. A fake grabber and a queue drained by hand let the test decide when each of these happens.
 */
#include "clips/desktop_clip_hotkey.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

class FakeKeys final : public GlobalHotkey {
 public:
  bool grab(const Combination& combination, std::function<void()> pressed) override {
    grabbed = combination;
    press = std::move(pressed);
    return accept;
  }
  // The callback in press stays after a release, so only grabbed shows whether the shortcut is
  // held.
  void release() override {
    grabbed.reset();
    ++releases;
  }
  bool accept = true;
  std::optional<Combination> grabbed;
  std::function<void()> press;
  int releases = 0;
};

TEST(DesktopClipHotkey, StoredShortcutsBecomeDesktopCombinations) {
  using C = GlobalHotkey::Combination;
  // The four flags stand for control, option, shift and command, in that order. Key 81 has no
  // keysym here, so it gives no combination.
  const std::pair<ClipHotkey, std::optional<C>> table[] = {
      {ClipHotkey::defaultHotkey(), C{XK_s, true, true, false, false}},
      {ClipHotkey(96, ClipHotkey::shift | ClipHotkey::command), C{XK_F5, false, false, true, true}},
      {ClipHotkey(83, ClipHotkey::control | ClipHotkey::command), C{XK_KP_1, true, false, false, true}},
      {ClipHotkey(81, ClipHotkey::control | ClipHotkey::option), std::nullopt},
  };
  for (const auto& [hotkey, expected] : table) {
    EXPECT_EQ(DesktopClipHotkey::combination(hotkey), expected) << hotkey.symbols();
  }
}

TEST(DesktopClipHotkey, PressesRunOnTheMainQueueUntilTheShortcutChanges) {
  auto keys = std::make_shared<FakeKeys>();
  auto main = std::make_shared<ManualMainQueue>();
  DesktopClipHotkey hotkey(keys, main);
  int saved = 0;
  ASSERT_TRUE(hotkey.registerHotkey(ClipHotkey::defaultHotkey(), [&] { ++saved; }));
  keys->press();
  EXPECT_EQ(saved, 0) << "not on the watcher's thread";
  main->drain();
  EXPECT_EQ(saved, 1);
  keys->press();
  // The press is already queued when the shortcut goes, so the check has to happen when the queued
  // work runs, not when it is added.
  hotkey.unregister();
  main->drain();
  EXPECT_EQ(saved, 1) << "a press queued before the shortcut went runs nothing";
  EXPECT_FALSE(keys->grabbed);
  // The fake would still accept a grab here, so the refusal comes from the translation.
  EXPECT_FALSE(hotkey.registerHotkey(ClipHotkey(81, ClipHotkey::control | ClipHotkey::option), [] {}))
      << "a key without a place on this keyboard can't be grabbed";
  keys->accept = false;
  EXPECT_FALSE(hotkey.registerHotkey(ClipHotkey::defaultHotkey(), [] {}));
  // Without a grabber, registering simply reports failure.
  EXPECT_FALSE(DesktopClipHotkey(nullptr, main).registerHotkey(ClipHotkey::defaultHotkey(), [] {}));
}

}  // namespace
}  // namespace ombrel
