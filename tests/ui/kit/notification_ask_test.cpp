/*
 * Checks when the notification question is shown and what its two buttons do, using a fake that
 * keeps the services' answers in memory. A click goes through the widget into the fake, and the
 * tests then read back the dismissed tips and the ask count, or hand the same fake to isShown to
 * see that the question stays away. Layout is checked by pixel geometry and by a saved picture.
 * qtApp() comes before the widgets in each test that builds them, because Qt can't make a widget
 * without an application object.
 */
#include "ui/kit/notification_ask.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QVBoxLayout>
#include <set>

#include "support/qt/qt_testing.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

// Asking both counts and sets `asked`, so permissionAsked() turns true right after the first ask.
// A test can also set `asked` or fill `tips` directly to start from a later state without adding
// to `asks`.
class FakeServices final : public NotificationAskServices {
 public:
  bool isTipDismissed(const std::string& tipID) const override { return tips.count(tipID) > 0; }
  void dismissTip(const std::string& tipID) override { tips.insert(tipID); }
  bool permissionAsked() const override { return asked; }
  void askPermission() override {
    ++asks;
    asked = true;
  }

  std::set<std::string> tips;
  bool asked = false;
  int asks = 0;
};

TEST(NotificationAskIsShown, TipThenDemoThenPermission) {
  struct Case {
    bool dismissed;
    bool demo;
    bool asked;
    bool shown;
  };
  // The rows fix the order of the rules. A dismissed tip hides the question even in a demo, a demo
  // shows it even after permission was asked, and outside a demo it shows just while permission
  // hasn't been asked.
  for (Case c : {
           Case{false, false, false, true},
           Case{false, false, true, false},
           Case{false, true, true, true},
           Case{false, true, false, true},
           Case{true, false, false, false},
           Case{true, true, false, false},
       }) {
    FakeServices services;
    if (c.dismissed) services.tips.insert("onboarding-notifications");
    services.asked = c.asked;
    EXPECT_EQ(NotificationAsk::isShown(services, c.demo), c.shown)
        << "dismissed " << c.dismissed << ", demo " << c.demo << ", asked " << c.asked;
  }
}

TEST(NotificationAsk, TurnOnAsksOnceAndDismissesForGood) {
  testing::qtApp();
  FakeServices services;
  NotificationAsk ask(NotificationAsk::Layout::row, services, false);
  int dismissed = 0;
  QObject::connect(&ask, &NotificationAsk::dismissed, [&] { ++dismissed; });
  auto* turnOn = qobject_cast<QAbstractButton*>(ask.turnOnButton());
  // qobject_cast gives null for a widget that isn't a button, so the test stops here instead of
  // crashing on the click.
  ASSERT_NE(turnOn, nullptr);
  EXPECT_EQ(turnOn->text(), "Turn On Notifications");
  turnOn->click();
  EXPECT_EQ(services.asks, 1);
  EXPECT_TRUE(services.isTipDismissed(NotificationAsk::tipID));
  EXPECT_EQ(dismissed, 1);
  // Two things now hide the question, the dismissed tip and the asked permission; the table above
  // shows that either one is enough.
  EXPECT_FALSE(NotificationAsk::isShown(services, false));
}

TEST(NotificationAsk, ADemoModelDismissesWithoutAskingTheSystem) {
  testing::qtApp();
  FakeServices services;
  NotificationAsk ask(NotificationAsk::Layout::stacked, services, true);
  qobject_cast<QAbstractButton*>(ask.turnOnButton())->click();
  EXPECT_EQ(services.asks, 0);
  EXPECT_TRUE(services.isTipDismissed("onboarding-notifications"));
  // In a demo the asked flag doesn't matter, so it is the dismissed tip alone that hides the
  // question here.
  EXPECT_FALSE(NotificationAsk::isShown(services, true));
}

TEST(NotificationAsk, NotNowOnlyDismisses) {
  testing::qtApp();
  FakeServices services;
  NotificationAsk ask(NotificationAsk::Layout::row, services, false);
  auto* notNow = qobject_cast<QAbstractButton*>(ask.notNowButton());
  ASSERT_NE(notNow, nullptr);
  EXPECT_EQ(notNow->text(), "Not Now");
  notNow->click();
  EXPECT_EQ(services.asks, 0);
  EXPECT_FALSE(services.asked);
  EXPECT_TRUE(services.isTipDismissed(NotificationAsk::tipID));
}

TEST(NotificationAsk, LaysOutAsARowOrStacked) {
  testing::qtApp();
  FakeServices services;
  NotificationAsk row(NotificationAsk::Layout::row, services, false);
  row.resize(640, row.sizeHint().height());
  row.show();
  EXPECT_EQ(row.questionText()->text(),
            "Get a notification when downloads finish or a setup needs you?");
  EXPECT_EQ(row.questionText()->style().font, FontToken::from(Brand::bodyFont));
  EXPECT_LT(row.questionText()->geometry().right(), row.turnOnButton()->geometry().left());
  // QRect::right() is left + width - 1, so the + 1 steps to the first pixel past the button and 16
  // is the real gap.
  EXPECT_EQ(row.turnOnButton()->geometry().right() + 1 + 16, row.notNowButton()->geometry().left());
  EXPECT_EQ(row.turnOnButton()->height(), 32);

  NotificationAsk stacked(NotificationAsk::Layout::stacked, services, false);
  // The stacked height depends on how the question wraps, so it is asked for at the same 300 the
  // widget is given.
  stacked.resize(300, stacked.heightForWidth(300));
  stacked.show();
  EXPECT_EQ(stacked.questionText()->style().font, FontToken::from(Brand::smallFont));
  EXPECT_EQ(stacked.turnOnButton()->geometry().top(),
            stacked.questionText()->geometry().bottom() + 1 + 12);
  EXPECT_EQ(stacked.turnOnButton()->geometry().left(), 0);
}

TEST(NotificationAsk, PicturesOfBothLayouts) {
  testing::qtApp();
  FakeServices services;
  QWidget page;
  QPalette palette;
  palette.setColor(QPalette::Window, qColor(Brand::panelColor));
  page.setPalette(palette);
  page.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(28);
  layout->addWidget(new NotificationAsk(NotificationAsk::Layout::row, services, true));
  // A narrow panel, as the store panel is.
  auto* panel = new QHBoxLayout;
  auto* stacked = new NotificationAsk(NotificationAsk::Layout::stacked, services, true);
  stacked->setFixedWidth(300);
  panel->addWidget(stacked);
  // The stretch takes the rest of the page's width, which keeps the 300-point widget at the
  // leading edge.
  panel->addStretch(1);
  layout->addLayout(panel);
  page.resize(720, layout->totalHeightForWidth(720));
  page.show();
  EXPECT_TRUE(testing::savePicture(page, "notification_ask"));
}

}  // namespace
}  // namespace ombrel
