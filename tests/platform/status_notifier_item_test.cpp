// The app's own tray item on a private bus, with a stand-in watcher and host: it registers where
// it is shown, again when the watcher restarts, and again a few times where the watcher refuses
// it, telling each spell of failures once; the host reads its properties and menu and clicks
// its rows as hosts call them; a host about to show the menu hears back once the owner built it
// again; hidden, it leaves the bus; and a watcher that leaves the registration unanswered costs
// the item its place in the tray, told once, while its menu still answers.
#include "platform/status_notifier_item.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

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

// What the item told, each on a bus thread, and the menu its owner hands back each time a host
// is about to show it.
struct Told {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> chosen;
  int activated = 0;
  int menuOpens = 0;
  int registered = 0;
  std::vector<std::string> notRegistered;
  // The owner's item, and what it builds again; no item, nothing handed back.
  StatusNotifierItem* owner = nullptr;
  std::optional<std::vector<Row>> rebuilt;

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
    {.key = "quit",
     .label = "Quit",
     .enabled = true,
     .separator = false,
     .shortcut = {{"Control", "q"}}},
};

class StatusNotifierItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
  }
  void TearDown() override {
    {
      std::scoped_lock hold(told.lock);
      told.owner = nullptr;
    }
    item.reset();
  }

  StatusNotifierItem::Inputs inputs(
      std::chrono::milliseconds limit = StatusNotifierItem::registrationLimit) {
    return {
        .id = "ombrel",
        .title = "Ombrel",
        .toolTip = "Ombrel tip",
        .icon = {{.width = 2, .height = 2, .argb = std::vector<std::uint8_t>(16, 0xff)},
                 {.width = 4, .height = 4, .argb = std::vector<std::uint8_t>(64, 0x80)}},
        .iconName = "ombrel-symbolic",
        .iconThemePath = "/usr/share/ombrel/icons",
        .chosen = [this](const std::string& key) { told.add([&] { told.chosen.push_back(key); }); },
        .activated = [this] { told.add([&] { ++told.activated; }); },
        .menuOpens =
            [this] {
              std::scoped_lock hold(told.lock);
              ++told.menuOpens;
              told.changed.notify_all();
              if (told.owner && told.rebuilt) told.owner->setMenu(*told.rebuilt);
            },
        .registered = [this] { told.add([&] { ++told.registered; }); },
        .notRegistered =
            [this](const std::string& reason) {
              told.add([&] { told.notRegistered.push_back(reason); });
            },
        .connect = [address = bus.address()] { return DBusConnection::openAddress(address); },
        .registrationLimit = limit,
    };
  }

  // The item, shown with the rows, handed back unchanged each time a host is about to show
  // them; the service it registered as.
  std::string showItem(StandInTray& tray) {
    item = std::make_unique<StatusNotifierItem>(inputs());
    {
      std::scoped_lock hold(told.lock);
      told.owner = item.get();
      told.rebuilt = rows;
    }
    item->setMenu(rows);
    item->setShown(true);
    if (!tray.waitForRegistrations(1)) return {};
    return tray.registrations().front();
  }

  testing::PrivateBus bus;
  Told told;
  std::unique_ptr<StatusNotifierItem> item;
};

TEST_F(StatusNotifierItemTest, ShownItRegistersAndTheHostReadsItsPropertiesAndMenu) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  const std::string service = showItem(tray);
  ASSERT_FALSE(service.empty());
  ASSERT_TRUE(told.waitFor([&] { return told.registered == 1; }));
  EXPECT_TRUE(told.notRegistered.empty());

  const std::vector<std::pair<const char*, std::string>> texts{
      {"Id", "ombrel"},
      {"Title", "Ombrel"},
      {"Category", "ApplicationStatus"},
      {"Status", "Active"},
      {"Menu", "/MenuBar"},
      {"ItemIsMenu", "false"},
      {"IconName", "ombrel-symbolic"},
      {"IconThemePath", "/usr/share/ombrel/icons"},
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

// Each method of the menu's and the item's, as hosts call it: the rows are numbered 1 to 4 in
// order, and the menu is at its second revision.
struct HostCall {
  const char* name;
  const char* path;
  const char* interface;
  const char* member;
  StandInTray::Append append;
  // The answer as the host reads it, or the error's name.
  std::string answer;
  // The row's key the call chose, and whether it told the owner the menu opens.
  std::string chose = {};
  bool opens = false;
  bool activates = false;
};

TEST_F(StatusNotifierItemTest, EachMethodAnswersAsHostsCallIt) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  const std::string service = showItem(tray);
  ASSERT_FALSE(service.empty());
  constexpr const char* menu = StatusNotifierItem::menuPath;
  constexpr const char* dbusmenu = StatusNotifierItem::menuInterface;
  constexpr const char* itemPath = StatusNotifierItem::itemPath;
  constexpr const char* sni = StatusNotifierItem::itemInterface;
  constexpr const char* properties = "org.freedesktop.DBus.Properties";
  const std::string invalid = "org.freedesktop.DBus.Error.InvalidArgs";
  const std::string whole =
      "(0, {\"children-display\": <\"submenu\">}, ["
      "<(1, {\"label\": <\"Playing Quiet__Game\">, \"enabled\": <false>}, [])>, "
      "<(2, {\"label\": <\"Show Quiet__Game\">, \"enabled\": <true>}, [])>, "
      "<(3, {\"type\": <\"separator\">}, [])>, "
      "<(4, {\"label\": <\"Quit\">, \"enabled\": <true>, \"shortcut\": <[[\"Control\", \"q\"]]>}, "
      "[])>])";
  const std::vector<HostCall> calls{
      {.name = "the whole layout",
       .path = menu,
       .interface = dbusmenu,
       .member = "GetLayout",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "iias", 0, -1, 0); },
       .answer = "2 " + whole},
      {.name = "the root alone",
       .path = menu,
       .interface = dbusmenu,
       .member = "GetLayout",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "iias", 0, 0, 0); },
       .answer = "2 (0, {\"children-display\": <\"submenu\">}, [])"},
      {.name = "one row's label",
       .path = menu,
       .interface = dbusmenu,
       .member = "GetLayout",
       .append =
           [](sd_bus_message* m) { return sd_bus_message_append(m, "iias", 4, -1, 1, "label"); },
       .answer = "2 (4, {\"label\": <\"Quit\">}, [])"},
      {.name = "the layout of no such row",
       .path = menu,
       .interface = dbusmenu,
       .member = "GetLayout",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "iias", 99, -1, 0); },
       .answer = invalid},
      {.name = "every row's properties, for no ids",
       .path = menu,
       .interface = dbusmenu,
       .member = "GetGroupProperties",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "aias", 0, 1, "label"); },
       .answer = "[(1, {\"label\": <\"Playing Quiet__Game\">}), "
                 "(2, {\"label\": <\"Show Quiet__Game\">}), (3, {}), "
                 "(4, {\"label\": <\"Quit\">})]"},
      {.name = "the properties of the rows asked for",
       .path = menu,
       .interface = dbusmenu,
       .member = "GetGroupProperties",
       .append =
           [](sd_bus_message* m) {
             return sd_bus_message_append(m, "aias", 3, 4, 99, 1, 2, "enabled", "shortcut");
           },
       .answer = "[(1, {\"enabled\": <false>}), "
                 "(4, {\"enabled\": <true>, \"shortcut\": <[[\"Control\", \"q\"]]>})]"},
      {.name = "a label",
       .path = menu,
       .interface = dbusmenu,
       .member = "GetProperty",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "is", 2, "label"); },
       .answer = "<\"Show Quiet__Game\">"},
      {.name = "a row shown disabled",
       .path = menu,
       .interface = dbusmenu,
       .member = "GetProperty",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "is", 1, "enabled"); },
       .answer = "<false>"},
      {.name = "a shortcut",
       .path = menu,
       .interface = dbusmenu,
       .member = "GetProperty",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "is", 4, "shortcut"); },
       .answer = "<[[\"Control\", \"q\"]]>"},
      {.name = "a divider's type",
       .path = menu,
       .interface = dbusmenu,
       .member = "GetProperty",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "is", 3, "type"); },
       .answer = "<\"separator\">"},
      {.name = "a property the row hasn't",
       .path = menu,
       .interface = dbusmenu,
       .member = "GetProperty",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "is", 2, "shortcut"); },
       .answer = invalid},
      {.name = "a property of no such row",
       .path = menu,
       .interface = dbusmenu,
       .member = "GetProperty",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "is", 99, "label"); },
       .answer = invalid},
      {.name = "a click",
       .path = menu,
       .interface = dbusmenu,
       .member = "Event",
       .append =
           [](sd_bus_message* m) {
             return sd_bus_message_append(m, "isvu", 2, "clicked", "s", "", 0u);
           },
       .answer = "",
       .chose = "show:g"},
      {.name = "a click on a disabled row",
       .path = menu,
       .interface = dbusmenu,
       .member = "Event",
       .append =
           [](sd_bus_message* m) {
             return sd_bus_message_append(m, "isvu", 1, "clicked", "s", "", 0u);
           },
       .answer = ""},
      {.name = "a hover",
       .path = menu,
       .interface = dbusmenu,
       .member = "Event",
       .append =
           [](sd_bus_message* m) {
             return sd_bus_message_append(m, "isvu", 4, "hovered", "s", "", 0u);
           },
       .answer = ""},
      {.name = "a click on no such row",
       .path = menu,
       .interface = dbusmenu,
       .member = "Event",
       .append =
           [](sd_bus_message* m) {
             return sd_bus_message_append(m, "isvu", 99, "clicked", "s", "", 0u);
           },
       .answer = invalid},
      {.name = "clicks sent together",
       .path = menu,
       .interface = dbusmenu,
       .member = "EventGroup",
       .append =
           [](sd_bus_message* m) {
             return sd_bus_message_append(m, "a(isvu)", 2, 99, "clicked", "s", "", 0u, 4,
                                          "clicked", "s", "", 0u);
           },
       .answer = "[99]",
       .chose = "quit"},
      {.name = "the menu about to show",
       .path = menu,
       .interface = dbusmenu,
       .member = "AboutToShow",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); },
       .answer = "false",
       .opens = true},
      {.name = "a row about to show",
       .path = menu,
       .interface = dbusmenu,
       .member = "AboutToShow",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 2); },
       .answer = "false"},
      {.name = "no such row about to show",
       .path = menu,
       .interface = dbusmenu,
       .member = "AboutToShow",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 99); },
       .answer = invalid},
      {.name = "the menu about to show with others",
       .path = menu,
       .interface = dbusmenu,
       .member = "AboutToShowGroup",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "ai", 3, 2, 0, 99); },
       .answer = "[] [99]",
       .opens = true},
      {.name = "rows about to show",
       .path = menu,
       .interface = dbusmenu,
       .member = "AboutToShowGroup",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "ai", 1, 2); },
       .answer = "[] []"},
      {.name = "the menu's version",
       .path = menu,
       .interface = properties,
       .member = "Get",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", dbusmenu, "Version"); },
       .answer = "<3>"},
      {.name = "the menu's properties",
       .path = menu,
       .interface = properties,
       .member = "GetAll",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "s", dbusmenu); },
       .answer = "{\"Version\": <3>, \"TextDirection\": <\"ltr\">, \"Status\": <\"normal\">, "
                 "\"IconThemePath\": <[\"/usr/share/ombrel/icons\"]>}"},
      {.name = "a property set",
       .path = menu,
       .interface = properties,
       .member = "Set",
       .append =
           [](sd_bus_message* m) {
             return sd_bus_message_append(m, "ssv", dbusmenu, "Status", "s", "notice");
           },
       .answer = "org.freedesktop.DBus.Error.PropertyReadOnly"},
      {.name = "a method the menu hasn't",
       .path = menu,
       .interface = dbusmenu,
       .member = "Forget",
       .append = {},
       .answer = "org.freedesktop.DBus.Error.UnknownMethod"},
      {.name = "the icon's pictures",
       .path = itemPath,
       .interface = properties,
       .member = "Get",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", sni, "IconPixmap"); },
       .answer = "<[(2, 2, bytes 16), (4, 4, bytes 64)]>"},
      {.name = "the tool tip",
       .path = itemPath,
       .interface = properties,
       .member = "Get",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", sni, "ToolTip"); },
       .answer = "<(\"\", [], \"Ombrel tip\", \"\")>"},
      {.name = "a property the item hasn't",
       .path = itemPath,
       .interface = properties,
       .member = "Get",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", sni, "Colour"); },
       .answer = "org.freedesktop.DBus.Error.UnknownProperty"},
      {.name = "a click on the icon",
       .path = itemPath,
       .interface = sni,
       .member = "Activate",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "ii", 5, 5); },
       .answer = "",
       .activates = true},
      {.name = "a right click, which the host answers with the menu",
       .path = itemPath,
       .interface = sni,
       .member = "ContextMenu",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "ii", 5, 5); },
       .answer = ""},
      {.name = "a middle click",
       .path = itemPath,
       .interface = sni,
       .member = "SecondaryActivate",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "ii", 5, 5); },
       .answer = ""},
      {.name = "a scroll",
       .path = itemPath,
       .interface = sni,
       .member = "Scroll",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "is", 1, "vertical"); },
       .answer = ""},
  };
  for (const HostCall& call : calls) {
    SCOPED_TRACE(call.name);
    std::size_t chosenBefore = 0;
    int opensBefore = 0;
    int activatedBefore = 0;
    {
      std::scoped_lock hold(told.lock);
      chosenBefore = told.chosen.size();
      opensBefore = told.menuOpens;
      activatedBefore = told.activated;
    }
    const StandInTray::Reply reply =
        tray.call(service, call.path, call.interface, call.member, call.append);
    EXPECT_EQ(reply.error.empty() ? reply.text : reply.error, call.answer) << reply.text;
    // Told before the answer went back.
    std::scoped_lock hold(told.lock);
    const std::vector<std::string> chose(told.chosen.begin() + static_cast<long>(chosenBefore),
                                         told.chosen.end());
    EXPECT_EQ(chose, call.chose.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{call.chose});
    EXPECT_EQ(told.menuOpens - opensBefore, call.opens ? 1 : 0);
    EXPECT_EQ(told.activated - activatedBefore, call.activates ? 1 : 0);
  }
}

TEST_F(StatusNotifierItemTest, AClickOnARowOfAMenuBeforeReachesTheSameRowOrNone) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  const std::string service = showItem(tray);
  ASSERT_FALSE(service.empty());
  const std::optional<StandInTray::Layout> layout = tray.layout(service);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->rows.size(), rows.size());
  // The row keeps its number, and one gone is refused.
  const std::int32_t quit = layout->rows[3].id;
  item->setMenu({rows[3], rows[1]});
  ASSERT_TRUE(tray.waitForLayoutUpdates(1));
  EXPECT_EQ(tray.event(service, quit, "clicked"), "");
  EXPECT_EQ(tray.event(service, layout->rows[0].id, "clicked"),
            "org.freedesktop.DBus.Error.InvalidArgs");
  ASSERT_TRUE(told.waitFor([&] { return told.chosen.size() == 1; }));
  EXPECT_EQ(told.chosen.back(), "quit");
}

TEST_F(StatusNotifierItemTest, ANewMenuReachesTheHostAsANewRevision) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  const std::string service = showItem(tray);
  ASSERT_FALSE(service.empty());
  const std::optional<StandInTray::Layout> before = tray.layout(service);
  ASSERT_TRUE(before);
  Row renamed = rows[1];
  renamed.label = "Play Quiet";
  item->setMenu({renamed});
  ASSERT_TRUE(tray.waitForLayoutUpdates(1));
  const std::optional<StandInTray::Layout> after = tray.layout(service);
  ASSERT_TRUE(after);
  EXPECT_GT(after->revision, before->revision);
  EXPECT_EQ(tray.layoutUpdates().back(), after->revision);
  ASSERT_EQ(after->rows.size(), 1u);
  EXPECT_EQ(after->rows[0].label, "Play Quiet");
  EXPECT_EQ(after->rows[0].id, before->rows[1].id);
}

// A host about to show the menu hears back only once the owner handed the menu built again, and
// hears whether it changed: the layout's news reaches it first, so it reads the new one.
TEST_F(StatusNotifierItemTest, AHostAboutToShowTheMenuHearsBackOnceTheOwnerBuiltItAgain) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  const std::string service = showItem(tray);
  ASSERT_FALSE(service.empty());
  Row renamed = rows[1];
  renamed.label = "Show Loud";
  struct Case {
    const char* name;
    const char* member;
    StandInTray::Append append;
    std::vector<Row> rebuilt;
    std::string answer;
  };
  const std::vector<Case> cases{
      {"the same menu", "AboutToShow",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); }, rows, "false"},
      {"a new menu", "AboutToShow",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); }, {renamed}, "true"},
      {"the same menu, in a group", "AboutToShowGroup",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "ai", 2, 0, 77); }, {renamed},
       "[] [77]"},
      {"a new menu, in a group", "AboutToShowGroup",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "ai", 1, 0); }, rows, "[0] []"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    {
      std::scoped_lock hold(told.lock);
      told.rebuilt.reset();
      told.menuOpens = 0;
    }
    const std::size_t updates = tray.layoutUpdates().size();
    const std::size_t asked = tray.send(service, StatusNotifierItem::menuPath,
                                        StatusNotifierItem::menuInterface, one.member, one.append);
    ASSERT_TRUE(told.waitFor([&] { return told.menuOpens == 1; }))
        << (tray.answered(asked) ? tray.answered(asked)->error : "unanswered");
    // Answered in turn after it, a question the item took later shows the first still waits.
    ASSERT_TRUE(tray.layout(service));
    EXPECT_FALSE(tray.answered(asked)) << "answered before the menu was built again";
    item->setMenu(one.rebuilt);
    const std::optional<StandInTray::Reply> reply = tray.waitForAnswer(asked);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error.empty() ? reply->text : reply->error, one.answer);
    if (one.answer == "true" || one.answer == "[0] []") {
      EXPECT_EQ(tray.layoutUpdates().size(), updates + 1) << "the new layout's news came after";
    }
  }
}

// An owner that never hands the menu back costs the host only the bound.
TEST_F(StatusNotifierItemTest, AHostAboutToShowTheMenuHearsBackWhereTheOwnerNeverBuildsIt) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  StatusNotifierItem::Inputs in = inputs();
  in.rebuildLimit = std::chrono::milliseconds(50);
  item = std::make_unique<StatusNotifierItem>(std::move(in));
  item->setMenu(rows);
  item->setShown(true);
  ASSERT_TRUE(tray.waitForRegistrations(1));
  const std::string service = tray.registrations().front();
  const std::size_t single = tray.send(service, StatusNotifierItem::menuPath,
                                       StatusNotifierItem::menuInterface, "AboutToShow",
                                       [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); });
  const std::size_t group = tray.send(service, StatusNotifierItem::menuPath,
                                      StatusNotifierItem::menuInterface, "AboutToShowGroup",
                                      [](sd_bus_message* m) { return sd_bus_message_append(m, "ai", 1, 0); });
  const std::optional<StandInTray::Reply> first = tray.waitForAnswer(single);
  const std::optional<StandInTray::Reply> second = tray.waitForAnswer(group);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->error + first->text, "false");
  EXPECT_EQ(second->error + second->text, "[] []");
  EXPECT_TRUE(told.waitFor([&] { return told.menuOpens == 2; }));
}

TEST_F(StatusNotifierItemTest, ANewIconReachesTheHosts) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  const std::string service = showItem(tray);
  ASSERT_FALSE(service.empty());
  item->setIcon("ombrel-playing-symbolic",
                {{.width = 8, .height = 8, .argb = std::vector<std::uint8_t>(256, 0x10)}});
  ASSERT_TRUE(tray.waitForNewIcons(1));
  EXPECT_EQ(tray.text(service, StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface,
                      "IconName"),
            "ombrel-playing-symbolic");
  const std::vector<StandInTray::Picture> pictures = tray.pictures(service);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].width, 8);
  EXPECT_TRUE(pictures[0].whole);
}

TEST_F(StatusNotifierItemTest, ARestartedWatcherGetsTheItemAgainAndAHiddenItemLeavesTheBus) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  const std::string first = showItem(tray);
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(tray.restart());
  ASSERT_TRUE(tray.waitForRegistrations(2));
  EXPECT_EQ(tray.registrations()[1], first) << "the same item, registered again";

  item->setShown(false);
  EXPECT_TRUE(eventually([&] { return !tray.owned(first); }))
      << "the hidden item's connection stayed on the bus";
  item->setShown(true);
  ASSERT_TRUE(tray.waitForRegistrations(3));
  const std::string again = tray.registrations()[2];
  EXPECT_NE(again, first);
  const std::optional<StandInTray::Layout> layout = tray.layout(again);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->rows.size(), rows.size());
}

TEST_F(StatusNotifierItemTest, WithoutAWatcherItSaysSoOnceAndRegistersWhenOneComes) {
  item = std::make_unique<StatusNotifierItem>(inputs());
  item->setShown(true);
  ASSERT_TRUE(told.waitFor([&] { return !told.notRegistered.empty(); }));
  EXPECT_EQ(told.notRegistered, std::vector<std::string>{"no tray watcher is on the session bus"});
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  ASSERT_TRUE(tray.waitForRegistrations(1));
  EXPECT_TRUE(told.waitFor([&] { return told.registered == 1; }));
  EXPECT_EQ(told.notRegistered.size(), 1u);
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
  item = std::make_unique<StatusNotifierItem>(inputs(std::chrono::milliseconds(200)));
  item->setMenu(rows);
  item->setShown(true);
  ASSERT_TRUE(tray.waitForHeld(1, guard));
  EXPECT_EQ(tray.held().front().member, "RegisterStatusNotifierItem");
  const std::string service = tray.registrations().front();
  const std::optional<StandInTray::Layout> layout = tray.layout(service);
  ASSERT_TRUE(layout) << "the menu went unanswered while the watcher held the registration";
  EXPECT_EQ(layout->rows.size(), rows.size());
  ASSERT_TRUE(told.waitFor([&] { return !told.notRegistered.empty(); }));
  EXPECT_EQ(told.notRegistered.front(),
            "the tray's watcher left the item's registration unanswered for 200 ms");
  // Asked again, and still told once.
  ASSERT_TRUE(tray.waitForHeld(3, guard));
  EXPECT_EQ(tray.held()[2].member, "RegisterStatusNotifierItem");
  // The menu's changes still reach the hosts.
  item->setMenu({rows[3]});
  ASSERT_TRUE(tray.waitForLayoutUpdates(1));
  std::scoped_lock hold(told.lock);
  EXPECT_EQ(told.registered, 0);
  EXPECT_EQ(told.notRegistered.size(), 1u);
}

}  // namespace
}  // namespace ombrel
