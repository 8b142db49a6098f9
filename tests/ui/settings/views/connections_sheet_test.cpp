// The list of servers: a row for each host in its group, opened at its top or held at its
// end until the player scrolls, and reached from the About pane, whose sheet Done closes.
#include "ui/settings/connections_sheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "model/model_fixture.h"
#include "support/qt/qt_testing.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

// More rows than the sheet's height holds.
std::vector<AppConnectionGroup> longList() {
  // Three groups of six give 18 rows, host0-0.example to host2-5.example. The group number is part
  // of the name, so no two hosts share one.
  std::vector<AppConnectionGroup> groups;
  for (int g = 0; g < 3; ++g) {
    AppConnectionGroup group{"Group " + std::to_string(g), {}};
    for (int i = 0; i < 6; ++i)
      group.connections.push_back({"host" + std::to_string(g) + "-" + std::to_string(i) +
                                       ".example",
                                   "What this host is asked for, in a sentence long enough to "
                                   "wrap onto a second line in the sheet."});
    groups.push_back(group);
  }
  return groups;
}

// Runs what is queued on the Qt event loop, in five passes so that work posted by one pass still
// gets its turn. It doesn't wait for a condition, so it suits widget work and not a result due
// from another thread.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(ConnectionsSheet, EveryHostOfTheAppsListHasItsRow) {
  testing::qtApp();
  ConnectionsSheet sheet(false);
  // With an empty list the loops below would check nothing and the test would still pass.
  ASSERT_FALSE(sheet.groups().empty());
  for (const AppConnectionGroup& group : sheet.groups())
    for (const AppConnection& connection : group.connections) {
      auto* row = dynamic_cast<SettingsFormRow*>(
          sheet.findChild<QWidget*>(QString::fromStdString("connection:" + connection.host)));
      // One check covers two failures: findChild gives null when no child has that object name,
      // and the cast gives null when the child is not a form row.
      ASSERT_NE(row, nullptr) << connection.host;
      EXPECT_EQ(row->title(), connection.host);
    }
  sheet.resize(540, 600);
  sheet.show();
  settle();
  testing::savePicture(sheet, "settings-connections-sheet");
}

TEST(ConnectionsSheet, OpensAtItsTopOrHeldAtItsEndUntilThePlayerScrolls) {
  testing::qtApp();
  struct Case {
    bool startAtEnd;
    bool atEnd;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.startAtEnd);
    ConnectionsSheet sheet(c.startAtEnd, nullptr, longList());
    sheet.resize(540, 600);
    sheet.show();
    settle();
    QScrollBar* bar = sheet.scroll()->verticalScrollBar();
    // With a maximum of 0 the top and the end would be the same position, and the two cases could
    // not be told apart.
    ASSERT_GT(bar->maximum(), 0) << "the list is longer than the sheet";
    EXPECT_EQ(bar->value(), c.atEnd ? bar->maximum() : 0);
  }
  // Once the player scrolls, a change of height no longer pulls the list back down.
  ConnectionsSheet sheet(true, nullptr, longList());
  sheet.resize(540, 600);
  sheet.show();
  settle();
  QScrollBar* bar = sheet.scroll()->verticalScrollBar();
  // Starting from the end, one page up moves the bar as a player's scroll would. The check that
  // the value is below the maximum proves it really moved.
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  const int scrolled = bar->value();
  ASSERT_LT(scrolled, bar->maximum());
  // Taking 40 pixels off the height leaves more of the list out of view, so the end lies further
  // down. A sheet still held at its end would follow it there and lose the scrolled value.
  sheet.resize(540, 560);
  settle();
  EXPECT_EQ(bar->value(), scrolled);
}

class ConnectionsFromAboutTest : public testing::ModelTest {
 protected:
  ConnectionsFromAboutTest() { testing::qtApp(); }
};

TEST_F(ConnectionsFromAboutTest, TheAboutRowOpensTheSheetAndDoneClosesIt) {
  auto model = makeLive();
  auto router = std::make_shared<LiveSettingsRouter>();
  // The pane is set before the window is built, so the window opens on About without a click on
  // the way.
  router->setPane(SettingsPane::about);
  SettingsWindow::Inputs inputs;
  inputs.model = model;
  inputs.preferences = std::make_shared<UIPreferences>();
  inputs.router = router;
  // Background work is dropped, so no thread's result can change the window during the test.
  inputs.background = [](std::function<void()>) {};
  inputs.memory = std::uint64_t(16) << 30;
  inputs.versionLine = "1.0 (1)";
  SettingsWindow settings(std::move(inputs));
  settings.resize(620, 640);
  settings.show();
  settle();
  ASSERT_EQ(settings.pane(), SettingsPane::about);
  auto* open = settings.findChild<QAbstractButton*>(QStringLiteral("showConnections"));
  ASSERT_NE(open, nullptr);
  open->click();
  settle();
  auto* sheet = dynamic_cast<ConnectionsSheet*>(settings.presented());
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->groups().empty());
  testing::savePicture(settings, "settings-about-connections");
  QAbstractButton* done = nullptr;
  // The button is known by its text alone. The pointer starts as null, so the check after the loop
  // catches a sheet without a Done button.
  for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>())
    if (button->text() == QStringLiteral("Done")) done = button;
  ASSERT_NE(done, nullptr);
  done->click();
  settle();
  EXPECT_EQ(settings.presented(), nullptr);
}

}  // namespace
}  // namespace ombrel
