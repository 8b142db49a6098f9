// The clip toast card and its window: the card by kind, a newer toast taking over, the pointer
// keeping a toast up, and reduced motion hiding it at once.
#include "ui/clips/clip_toast_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>

#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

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
       false, "exclamationmark.triangle.fill"},
      {{"Nothing to save yet", std::nullopt, ClipToastLook::Kind::notice}, false, "record.circle"},
  };
  for (const Case& c : table) {
    int shown = 0;
    ClipToastCard card(c.look, [&] { ++shown; }, false);
    auto* button = card.findChild<QAbstractButton*>("clipToastShow");
    EXPECT_EQ(button != nullptr, c.button) << c.look.title;
    EXPECT_STREQ(ClipToastCard::symbolName(c.look.kind), c.symbol);
    EXPECT_EQ(card.findChild<QLabel*>("clipToastDetail") != nullptr, c.look.detail.has_value());
    if (button) {
      button->click();
      EXPECT_EQ(shown, 1);
    }
    EXPECT_LE(card.width(), 12 + 26 + 12 + 300 + 12 + 200);
  }
  EXPECT_EQ(ClipToastCard::announcement(saved), "Clip saved. 31 seconds of Overwatch");
  EXPECT_EQ(ClipToastCard::announcement({"Nothing to save yet", std::nullopt}), "Nothing to save yet");
  ClipToastCard card(saved, {}, false);
  testing::savePicture(card, "clip-toast-saved");
}

TEST(ClipToastWindow, ANewerToastTakesOverAndThePointerKeepsItUp) {
  testing::qtApp();
  std::vector<std::string> revealed;
  ClipToastWindow window([&](const std::string& file) { revealed.push_back(file); });
  bool inside = false;
  window.pointerInside = [&] { return inside; };
  window.reduceMotion = [] { return true; };
  window.present(saved, "/clips/a.mp4");
  const auto first = window.serial();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
  window.present({"Nothing to save yet", "Clips start once the Quake window is up.",
                  ClipToastLook::Kind::notice});
  window.closeWhenIdle(first);
  EXPECT_TRUE(window.isVisible()) << "an older toast's timer does nothing";
  inside = true;
  window.closeWhenIdle(window.serial());
  EXPECT_TRUE(window.isVisible()) << "the pointer keeps it up";
  inside = false;
  window.closeWhenIdle(window.serial());
  EXPECT_FALSE(window.isVisible()) << "reduced motion hides it without a fade";
  window.present(saved, "/clips/b.mp4");
  window.card()->findChild<QAbstractButton*>("clipToastShow")->click();
  EXPECT_EQ(revealed, std::vector<std::string>{"/clips/b.mp4"});
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace ombrel
