// The clip toast card and its window: the card by kind, a newer toast taking over, the pointer
// keeping a toast up, and reduced motion hiding it at once.
#include "ui/clips/clip_toast_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <chrono>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_clock.h"

namespace ombrel {
namespace {

// All four tests use this look. The spoken-text checks join its title and detail with ". ", so a
// change to either text has to be made in those expected strings too.
const ClipToastLook saved{"Clip saved", "31 seconds of Overwatch", ClipToastLook::Kind::saved};

TEST(ClipToastCard, OnlyASavedClipOffersTheFileManager) {
  testing::qtApp();
  struct Case {
    ClipToastLook look;
    bool button;
    const char* symbol;
  };
  const Case table[] = {
      {saved, true, "film"},
      {{"Couldn’t save the clip", "There isn’t enough free space on the disk for this clip.",
        ClipToastLook::Kind::failed},
       false,
       "exclamationmark.triangle.fill"},
      {{"Nothing to save yet", std::nullopt, ClipToastLook::Kind::notice}, false, "record.circle"},
  };
  for (const Case& c : table) {
    int shown = 0;
    ClipToastCard card(
        c.look, [&] { ++shown; }, false);
    // findChild returns null when the card has no child of that object name, so one lookup covers
    // both the saved kind, which has the button, and the failed and notice kinds, which must not.
    auto* button = card.findChild<QAbstractButton*>("clipToastShow");
    EXPECT_EQ(button != nullptr, c.button) << c.look.title;
    EXPECT_STREQ(ClipToastCard::symbolName(c.look.kind), c.symbol);
    EXPECT_EQ(card.findChild<QLabel*>("clipToastDetail") != nullptr, c.look.detail.has_value());
    if (button) {
      button->click();
      EXPECT_EQ(shown, 1);
    }
    // The bound adds up to 562, and the long sentence of the failed case must stay within it as
    // well.
    EXPECT_LE(card.width(), 12 + 26 + 12 + 300 + 12 + 200);
  }
  EXPECT_EQ(ClipToastCard::announcement(saved), "Clip saved. 31 seconds of Overwatch");
  // With no detail the title stands alone, without the ". " that would otherwise join the two.
  EXPECT_EQ(ClipToastCard::announcement({"Nothing to save yet", std::nullopt}),
            "Nothing to save yet");
  ClipToastCard card(saved, {}, false);
  testing::savePicture(card, "clip-toast-saved");
}

TEST(ClipToastWindow, ANewerToastTakesOverAndThePointerKeepsItUp) {
  testing::qtApp();
  std::vector<std::string> revealed;
  ClipToastWindow window([&](const std::string& file) { revealed.push_back(file); });
  // The hook captures this flag by reference, so flipping it changes what the next closeWhenIdle
  // sees.
  bool inside = false;
  window.pointerInside = [&] { return inside; };
  window.reduceMotion = [] { return true; };
  window.present(saved, "/clips/a.mp4");
  // Taken before the second present, so from then on it names a toast that has been replaced.
  const auto first = window.serial();
  EXPECT_TRUE(window.isVisible());
  // The flag stops the window from accepting keyboard focus, and the attribute shows it without
  // activating it, so a toast doesn't pull typing away from a game.
  EXPECT_TRUE(window.windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
  window.present({"Nothing to save yet", "Clips start once the Quake window is up.",
                  ClipToastLook::Kind::notice});
  // The pointer is still outside here, so the outdated serial is the only thing that keeps the
  // window up.
  window.closeWhenIdle(first);
  EXPECT_TRUE(window.isVisible()) << "an older toast's timer does nothing";
  inside = true;
  window.closeWhenIdle(window.serial());
  EXPECT_TRUE(window.isVisible()) << "the pointer keeps it up";
  inside = false;
  // The same serial was turned down a moment ago because of the pointer. That refusal must not use
  // it up, or the toast would stay for good.
  window.closeWhenIdle(window.serial());
  EXPECT_FALSE(window.isVisible()) << "reduced motion hides it without a fade";
  window.present(saved, "/clips/b.mp4");
  // The card is fetched after present, so the button belongs to the b.mp4 toast. The click must
  // hand over that file alone and hide the window.
  window.card()->findChild<QAbstractButton*>("clipToastShow")->click();
  EXPECT_EQ(revealed, std::vector<std::string>{"/clips/b.mp4"});
  EXPECT_FALSE(window.isVisible());
}

TEST(ClipToastWindow, EachToastIsSpokenToTheScreenReader) {
  testing::qtApp();
  ClipToastWindow window;
  // This has to come before the hook is replaced below, since it checks the one the window sets up
  // itself.
  ASSERT_TRUE(window.speak) << "the window speaks without being told how";
  std::vector<std::string> spoken;
  window.speak = [&](QWidget* card) {
    // The window must already hold the new card, with its accessible name set, by the time it
    // speaks.
    EXPECT_EQ(card, window.card());
    spoken.push_back(card->accessibleName().toStdString());
  };
  window.present(saved, "/clips/a.mp4");
  window.present({"Nothing to save yet", std::nullopt, ClipToastLook::Kind::notice});
  EXPECT_EQ(spoken, (std::vector<std::string>{"Clip saved. 31 seconds of Overwatch",
                                              "Nothing to save yet"}));
}

// The fade runs on the motion clock; the desktop's Reduce Motion skips it.
TEST(ClipToastWindow, TheFadeFollowsTheDesktopsReduceMotionAndANewerToastEndsIt) {
  using std::chrono::milliseconds;
  testing::qtApp();
  MotionClock& clock = MotionClock::installed();
  // The desktop settings outlive this test, so they are kept here and put back after the loop. The
  // continue below leaves only one round, so the restore is still reached.
  const Environment::Desktop before = Environment::desktop();
  struct Case {
    const char* name;
    bool reduceMotion;
  };
  for (const Case& c : {Case{"motion", false}, Case{"Reduce Motion", true}}) {
    SCOPED_TRACE(c.name);
    Environment::setDesktop({.highContrast = false, .reduceMotion = c.reduceMotion});
    // The window's own reduceMotion hook is left alone here, so the desktop setting decides.
    ClipToastWindow window;
    window.pointerInside = [] { return false; };
    window.present(saved, "/clips/a.mp4");
    window.closeWhenIdle(window.serial());
    if (c.reduceMotion) {
      EXPECT_FALSE(window.isVisible()) << "gone at once, without a fade";
      continue;
    }
    EXPECT_TRUE(window.isVisible());
    clock.advance(milliseconds(32));
    EXPECT_GT(window.windowOpacity(), 0.0);
    EXPECT_LT(window.windowOpacity(), 1.0);
    EXPECT_TRUE(window.isVisible());
    // 332 ms after the fade began, it must have ended and hidden the window.
    clock.advance(milliseconds(300));
    EXPECT_FALSE(window.isVisible()) << "gone once the fade is over";
    // A toast that comes while the one before fades shows whole and stays.
    window.present(saved, "/clips/b.mp4");
    window.closeWhenIdle(window.serial());
    clock.advance(milliseconds(112));
    window.present({"Nothing to save yet", std::nullopt, ClipToastLook::Kind::notice});
    // 500 ms is longer than the first fade needed, so a fade left over from b.mp4 would have
    // hidden this toast by now.
    clock.advance(milliseconds(500));
    EXPECT_TRUE(window.isVisible());
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
  }
  Environment::setDesktop(before);
}

}  // namespace
}  // namespace ombrel
