// The Save Clip shortcut grabbed on an X server of the test's own, pressed with xdotool as a
// player's keyboard would. Skipped without Xvfb or xdotool.
#include "platform/global_hotkey.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/key_positions.h"
#include "platform/process.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

// Runs xdotool to its end and tells whether the keys were sent. That says nothing yet of a grab
// having seen them, since the X server passes key events on by itself, so callers wait for the
// count afterwards.
bool press(const std::string& keys) {
  if (!std::filesystem::exists("/usr/bin/xdotool")) return false;
  auto run = Process::start({.executable = "/usr/bin/xdotool", .arguments = {"key", keys}});
  const ExitStatus status = run.wait();
  // The kind is checked along with the number, so that an end other than a normal exit doesn't
  // pass as success.
  return status.kind == ExitStatus::Kind::exited && status.number == 0;
}

// Checks the condition before the deadline on every round, so it is tried at least once even with
// a limit of zero, and once more after the last sleep.
template <class Condition>
bool within(std::chrono::milliseconds limit, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(X11GlobalHotkey, TheGrabbedCombinationReachesTheAppWhateverHasTheFocus) {
  testing::XvfbSession x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb didn't come up";
  if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  X11GlobalHotkey keys;
  // The test thread only sleeps and polls, so the callback has to count from elsewhere; the atomic
  // makes that sharing sound.
  std::atomic<int> pressed{0};
  // The two flags that are set are Control and Alt, as the press below shows; Shift is among the
  // two left false.
  const GlobalHotkey::Combination saveClip{XK_s, true, true, false, false};
  ASSERT_TRUE(keys.grab(saveClip, [&] { ++pressed; }));
  ASSERT_TRUE(press("ctrl+alt+s"));
  EXPECT_TRUE(within(std::chrono::seconds(5), [&] { return pressed == 1; }));
  // Other keys and other modifiers are not the shortcut.
  ASSERT_TRUE(press("ctrl+s"));
  ASSERT_TRUE(press("ctrl+alt+shift+s"));
  // A press that must not arrive can't be polled for, so the test gives a stray one time to come
  // and then checks that the count stayed at 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pressed, 1);

  // Another program holding the combination refuses the grab.
  X11GlobalHotkey other;
  // X lets one client at a time hold a key combination on a window, so this second grab meets the
  // first as another program's would.
  EXPECT_FALSE(other.grab(saveClip, [] {}));
  EXPECT_FALSE(other.grabbed());
  EXPECT_FALSE(other.displayMissing()) << "held by another program, not without a display";

  keys.release();
  EXPECT_FALSE(keys.grabbed());
  ASSERT_TRUE(press("ctrl+alt+s"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pressed, 1) << "a released shortcut belongs to other programs again";
  // The object whose grab was refused can try again, and succeeds only because the release really
  // gave the combination back to the X server.
  EXPECT_TRUE(other.grab(saveClip, [] {}));
}

TEST(X11GlobalHotkey, NumLockAndCapsLockDontChangeTheCombination) {
  testing::XvfbSession x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb didn't come up";
  if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  X11GlobalHotkey keys;
  std::atomic<int> pressed{0};
  ASSERT_TRUE(keys.grab({XK_s, true, true, false, false}, [&] { ++pressed; }));
  // Each lock switched on in turn, then both: the shortcut still reaches the app.
  int expected = 0;
  // Each press toggles a lock, so the rounds run with Caps Lock alone, with both, and with Num
  // Lock alone. X counts both locks as modifiers and matches a grab on the exact modifier state.
  for (const char* lock : {"Caps_Lock", "Num_Lock", "Caps_Lock"}) {
    ASSERT_TRUE(press(lock));
    ASSERT_TRUE(press("ctrl+alt+s"));
    ++expected;
    EXPECT_TRUE(within(std::chrono::seconds(5), [&] { return pressed == expected; }))
        << "after " << lock << ", press " << expected;
  }
  // The loop ends with Num Lock on; this press turns it off again.
  ASSERT_TRUE(press("Num_Lock"));
}

TEST(X11GlobalHotkey, WithoutADisplayTheGrabSaysSo) {
  const testing::ScopedEnv display("DISPLAY", std::nullopt);
  X11GlobalHotkey keys;
  EXPECT_FALSE(keys.grab({XK_s, true, true, false, false}, [] {}));
  // Tells this failure apart from a combination held by another program, where the same call
  // answers false.
  EXPECT_TRUE(keys.displayMissing());
  EXPECT_FALSE(keys.grabbed());
}

TEST(KeyPositions, TheStoredKeysMapToKeysymsBothWays) {
  const std::pair<std::uint32_t, std::uint32_t> table[] = {
      {1, XK_s}, {0, XK_a}, {29, XK_0}, {18, XK_1}, {49, XK_space}, {53, XK_Escape},
      {48, XK_Tab}, {96, XK_F5}, {83, XK_KP_1}, {123, XK_Left}, {42, XK_backslash}};
  // Code 0 is a real key, the letter a, so a missing mapping has to be an empty optional and not
  // zero.
  for (const auto& [code, keysym] : table) {
    EXPECT_EQ(KeyPositions::keysym(code), keysym) << code;
    EXPECT_EQ(KeyPositions::keyCode(keysym), code) << code;
  }
  // XK_S and XK_s are different keysyms that share code 1, while the way back from 1 gives the
  // lower-case one.
  EXPECT_EQ(KeyPositions::keyCode(XK_S), 1u) << "either case of a letter";
  EXPECT_EQ(KeyPositions::keyCode(XK_Shift_L), 56u);
  EXPECT_FALSE(KeyPositions::keysym(81)) << "the keypad's = key has no place here";
  EXPECT_FALSE(KeyPositions::keyCode(XK_Hyper_L));
}

}  // namespace
}  // namespace ombrel
