// The app's own tray item on a private bus, with a stand-in watcher and host: it registers where
// it is shown, and again when the watcher restarts; the host reads its properties and menu and
// clicks its rows; hidden, it leaves the bus; and a watcher that leaves the registration
// unanswered costs the item its place in the tray, told once, while its menu still answers.
#include "platform/status_notifier_item.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbus.h"
#include "support/private_bus.h"
#include "support/stand_in_tray.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using testing::StandInTray;
using Row = StatusNotifierItem::Row;

// A hang guard; each of these comes at once.
constexpr std::chrono::seconds guard{20};

// Asks until the condition holds, within the guard.
bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + guard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// What the item told, each on a bus thread.
struct Told {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> chosen;
  int activated = 0;
  int menuOpens = 0;
  int registered = 0;
  std::vector<std::string> notRegistered;

  void add(const std::function<void()>& change) {
    std::scoped_lock hold(lock);
    change();
    changed.notify_all();
  }
  bool waitFor(const std::function<bool()>& done) {
    std::unique_lock hold(lock);
    return changed.wait_for(hold, guard, done);
  }
};

const std::vector<Row> rows{
    {.key = "status", .label = "Playing Quiet_Game", .enabled = false, .separator = false},
    {.key = "show:g", .label = "Show Quiet_Game", .enabled = true, .separator = false},
    {.key = "divider", .label = "", .enabled = false, .separator = true},
    {.key = "quit", .label = "Quit", .enabled = true, .separator = false},
};

class StatusNotifierItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
  }

  StatusNotifierItem::Inputs inputs(
      std::chrono::milliseconds limit = StatusNotifierItem::registrationLimit) {
    return {
        .id = "ombrel",
        .title = "Ombrel",
        .toolTip = "Ombrel tip",
        .icon = {{.width = 2, .height = 2, .argb = std::vector<std::uint8_t>(16, 0xff)},
                 {.width = 4, .height = 4, .argb = std::vector<std::uint8_t>(64, 0x80)}},
        .chosen = [this](const std::string& key) { told.add([&] { told.chosen.push_back(key); }); },
        .activated = [this] { told.add([&] { ++told.activated; }); },
        .menuOpens = [this] { told.add([&] { ++told.menuOpens; }); },
        .registered = [this] { told.add([&] { ++told.registered; }); },
        .notRegistered =
            [this](const std::string& reason) {
              told.add([&] { told.notRegistered.push_back(reason); });
            },
        .connect = [address = bus.address()] { return DBusConnection::openAddress(address); },
        .registrationLimit = limit,
    };
  }

  testing::PrivateBus bus;
  Told told;
};

TEST_F(StatusNotifierItemTest, ShownItRegistersAndTheHostReadsItsPropertiesAndMenu) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  StatusNotifierItem item(inputs());
  item.setMenu(rows);
  item.setShown(true);
  ASSERT_TRUE(tray.waitForRegistrations(1));
  const std::string service = tray.registrations().front();
  ASSERT_TRUE(told.waitFor([&] { return told.registered == 1; }));
  EXPECT_TRUE(told.notRegistered.empty());

  const std::vector<std::pair<const char*, std::string>> texts{
      {"Id", "ombrel"},     {"Title", "Ombrel"},  {"Category", "ApplicationStatus"},
      {"Status", "Active"}, {"Menu", "/MenuBar"}, {"ItemIsMenu", "false"},
  };
  for (const auto& [name, value] : texts)
    EXPECT_EQ(
        tray.text(service, StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface, name),
        value)
        << name;
  const std::vector<StandInTray::Picture> pictures = tray.pictures(service);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].width, 2);
  EXPECT_EQ(pictures[1].height, 4);
  EXPECT_TRUE(pictures[0].whole && pictures[1].whole);
  EXPECT_EQ(
      tray.text(service, StatusNotifierItem::menuPath, StatusNotifierItem::menuInterface, "Status"),
      "normal");

  const std::optional<StandInTray::Layout> layout = tray.layout(service);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->rows.size(), rows.size());
  // The menu's mnemonic mark is doubled, so the row reads as it is.
  EXPECT_EQ(layout->rows[0].label, "Playing Quiet__Game");
  EXPECT_FALSE(layout->rows[0].enabled);
  EXPECT_EQ(layout->rows[1].label, "Show Quiet__Game");
  EXPECT_TRUE(layout->rows[1].enabled);
  EXPECT_EQ(layout->rows[2].type, "separator");
  EXPECT_EQ(layout->rows[3].label, "Quit");
}

TEST_F(StatusNotifierItemTest, AClickReachesTheRowItNamesAndOnlyAnEnabledOne) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  StatusNotifierItem item(inputs());
  item.setMenu(rows);
  item.setShown(true);
  ASSERT_TRUE(tray.waitForRegistrations(1));
  const std::string service = tray.registrations().front();
  const std::optional<StandInTray::Layout> layout = tray.layout(service);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->rows.size(), rows.size());
  // A status line, a divider, a hover: nothing to run.
  EXPECT_EQ(tray.event(service, layout->rows[0].id, "clicked"), "");
  EXPECT_EQ(tray.event(service, layout->rows[2].id, "clicked"), "");
  EXPECT_EQ(tray.event(service, layout->rows[1].id, "hovered"), "");
  EXPECT_EQ(tray.event(service, layout->rows[1].id, "clicked"), "");
  EXPECT_EQ(tray.event(service, 999, "clicked"), "org.freedesktop.DBus.Error.InvalidArgs");
  ASSERT_TRUE(told.waitFor([&] { return !told.chosen.empty(); }));
  EXPECT_EQ(told.chosen, std::vector<std::string>{"show:g"});

  // A click on a row of the menu before: the row keeps its number, and one gone is refused.
  const std::int32_t quit = layout->rows[3].id;
  item.setMenu({rows[3], rows[1]});
  ASSERT_TRUE(tray.waitForLayoutUpdates(1));
  EXPECT_EQ(tray.event(service, quit, "clicked"), "");
  EXPECT_EQ(tray.event(service, layout->rows[0].id, "clicked"),
            "org.freedesktop.DBus.Error.InvalidArgs");
  ASSERT_TRUE(told.waitFor([&] { return told.chosen.size() == 2; }));
  EXPECT_EQ(told.chosen.back(), "quit");

  EXPECT_EQ(tray.activate(service), "");
  EXPECT_EQ(tray.aboutToShow(service), "");
  EXPECT_TRUE(told.waitFor([&] { return told.activated == 1 && told.menuOpens == 1; }));
}

TEST_F(StatusNotifierItemTest, ANewMenuReachesTheHostAsANewRevision) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  StatusNotifierItem item(inputs());
  item.setMenu(rows);
  item.setShown(true);
  ASSERT_TRUE(tray.waitForRegistrations(1));
  const std::string service = tray.registrations().front();
  const std::optional<StandInTray::Layout> before = tray.layout(service);
  ASSERT_TRUE(before);
  Row renamed = rows[1];
  renamed.label = "Play Quiet";
  item.setMenu({renamed});
  ASSERT_TRUE(tray.waitForLayoutUpdates(1));
  const std::optional<StandInTray::Layout> after = tray.layout(service);
  ASSERT_TRUE(after);
  EXPECT_GT(after->revision, before->revision);
  EXPECT_EQ(tray.layoutUpdates().back(), after->revision);
  ASSERT_EQ(after->rows.size(), 1u);
  EXPECT_EQ(after->rows[0].label, "Play Quiet");
  EXPECT_EQ(after->rows[0].id, before->rows[1].id);
}

TEST_F(StatusNotifierItemTest, ARestartedWatcherGetsTheItemAgainAndAHiddenItemLeavesTheBus) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  StatusNotifierItem item(inputs());
  item.setMenu(rows);
  item.setShown(true);
  ASSERT_TRUE(tray.waitForRegistrations(1));
  const std::string first = tray.registrations().front();
  ASSERT_TRUE(tray.restart());
  ASSERT_TRUE(tray.waitForRegistrations(2));
  EXPECT_EQ(tray.registrations()[1], first) << "the same item, registered again";

  item.setShown(false);
  EXPECT_TRUE(eventually([&] { return !tray.owned(first); }))
      << "the hidden item's connection stayed on the bus";
  item.setShown(true);
  ASSERT_TRUE(tray.waitForRegistrations(3));
  const std::string again = tray.registrations()[2];
  EXPECT_NE(again, first);
  const std::optional<StandInTray::Layout> layout = tray.layout(again);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->rows.size(), rows.size());
}

TEST_F(StatusNotifierItemTest, WithoutAWatcherItSaysSoOnceAndRegistersWhenOneComes) {
  StatusNotifierItem item(inputs());
  item.setShown(true);
  ASSERT_TRUE(told.waitFor([&] { return !told.notRegistered.empty(); }));
  EXPECT_EQ(told.notRegistered, std::vector<std::string>{"no tray watcher is on the session bus"});
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  ASSERT_TRUE(tray.waitForRegistrations(1));
  EXPECT_TRUE(told.waitFor([&] { return told.registered == 1; }));
}

// The watcher answers the start's question and then holds every call: the registration is
// left unanswered, told once, and the host still reads the menu meanwhile.
TEST_F(StatusNotifierItemTest, ASilentWatcherCostsTheRegistrationOnlyAndIsToldOnce) {
  StandInTray tray(bus.address(), StandInTray::Answers::theStartOnly);
  ASSERT_TRUE(tray.ready());
  // The start's question, as the app's start asks it.
  ASSERT_EQ(tray.text(StatusNotifierItem::watcherName, StatusNotifierItem::watcherPath,
                      StatusNotifierItem::watcherName, "IsStatusNotifierHostRegistered"),
            "true");
  StatusNotifierItem item(inputs(std::chrono::milliseconds(200)));
  item.setMenu(rows);
  item.setShown(true);
  ASSERT_TRUE(tray.waitForHeld(1, guard));
  EXPECT_EQ(tray.held().front().member, "RegisterStatusNotifierItem");
  const std::string service = tray.registrations().front();
  const std::optional<StandInTray::Layout> layout = tray.layout(service);
  ASSERT_TRUE(layout) << "the menu went unanswered while the watcher held the registration";
  EXPECT_EQ(layout->rows.size(), rows.size());
  ASSERT_TRUE(told.waitFor([&] { return !told.notRegistered.empty(); }));
  EXPECT_EQ(told.notRegistered.front(),
            "the tray's watcher left the item's registration unanswered for 200 ms");
  // The menu's changes still reach the hosts.
  item.setMenu({rows[3]});
  ASSERT_TRUE(tray.waitForLayoutUpdates(1));
  EXPECT_EQ(told.registered, 0);
}

}  // namespace
}  // namespace ombrel
