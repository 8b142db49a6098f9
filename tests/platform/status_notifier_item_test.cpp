// The app's own tray item on a private bus, with a stand-in watcher and host: it registers where
// it is shown, again when the watcher restarts, and again a few times where the watcher refuses
// it, telling each spell of failures once; the host reads its properties and menu and clicks
// its rows as hosts call them; a host about to show the menu hears back once the owner built it
// again; hidden, it leaves the bus; and a watcher that leaves the registration unanswered costs
// the item its place in the tray, told once, while its menu still answers.
#include "platform/status_notifier_item.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbus.h"
#include "support/child_output.h"
#include "support/child_wait.h"
#include "support/private_bus.h"
#include "support/stand_in_tray.h"
#include "support/test_support.h"
#include "support/xvfb.h"

extern char** environ;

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
  int released = 0;
  std::vector<bool> hosted;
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
  // Why it wasn't registered, each time it said, for a failure's message.
  std::string reasons() {
    std::scoped_lock hold(lock);
    std::string all;
    for (const std::string& reason : notRegistered) all += "\"" + reason + "\" ";
    return all;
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
        .released = [this] { told.add([&] { ++told.released; }); },
        .notRegistered =
            [this](const std::string& reason) {
              told.add([&] { told.notRegistered.push_back(reason); });
            },
        .connect = [address = bus.address()] { return DBusConnection::openAddress(address); },
        .registrationLimit = limit,
        // Past the tests' own waits: a host hears back at once only where it is built again.
        .rebuildLimit = guard,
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
             return sd_bus_message_append(m, "a(isvu)", 2, 99, "clicked", "s", "", 0u, 4, "clicked",
                                          "s", "", 0u);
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
       .append =
           [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", dbusmenu, "Version"); },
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
       .append =
           [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", sni, "IconPixmap"); },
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
      {.name = "a Wayland activation token",
       .path = itemPath,
       .interface = sni,
       .member = "ProvideXdgActivationToken",
       .append = [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "token"); },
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

// What each object describes of itself is what it answers: hosts that read the description
// first find every property they then ask for.
TEST_F(StatusNotifierItemTest, EachObjectDescribesEveryPropertyItHas) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  const std::string service = showItem(tray);
  ASSERT_FALSE(service.empty());
  for (const auto& [path, interface] :
       {std::pair{StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface},
        std::pair{StatusNotifierItem::menuPath, StatusNotifierItem::menuInterface}}) {
    SCOPED_TRACE(path);
    const StandInTray::Reply description =
        tray.call(service, path, "org.freedesktop.DBus.Introspectable", "Introspect");
    ASSERT_EQ(description.error, "");
    const StandInTray::Reply all = tray.call(
        service, path, "org.freedesktop.DBus.Properties", "GetAll",
        [interface](sd_bus_message* m) { return sd_bus_message_append(m, "s", interface); });
    ASSERT_EQ(all.error, "");
    // Each entry of the dictionary, as "Name": <value>.
    const std::regex entry("\"([A-Za-z]+)\": <");
    std::size_t named = 0;
    for (auto found = std::sregex_iterator(all.text.begin(), all.text.end(), entry);
         found != std::sregex_iterator(); ++found, ++named) {
      const std::string name = (*found)[1];
      EXPECT_NE(description.text.find("<property name=\"" + name + "\""), std::string::npos)
          << name << " is answered and not described";
    }
    EXPECT_GE(named, 4u) << all.text;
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
      {"a new menu",
       "AboutToShow",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); },
       {renamed},
       "true"},
      {"the same menu, in a group",
       "AboutToShowGroup",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "ai", 2, 0, 77); },
       {renamed},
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
    const std::size_t heard = tray.hostHeard().size();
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
    const std::vector<std::string> all = tray.hostHeard();
    const std::vector<std::string> news(all.begin() + static_cast<long>(heard), all.end());
    std::vector<std::string> expected{"answer " + std::to_string(asked)};
    if (one.answer == "true" || one.answer == "[0] []") {
      const std::optional<StandInTray::Layout> now = tray.layout(service);
      ASSERT_TRUE(now);
      expected.insert(expected.begin(), "LayoutUpdated " + std::to_string(now->revision));
    }
    EXPECT_EQ(news, expected) << "what the host heard, in turn";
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
  const std::size_t single =
      tray.send(service, StatusNotifierItem::menuPath, StatusNotifierItem::menuInterface,
                "AboutToShow", [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); });
  const std::size_t group = tray.send(
      service, StatusNotifierItem::menuPath, StatusNotifierItem::menuInterface, "AboutToShowGroup",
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

// Where the item's thread stands in a step on a silent bus, held there until the test lets it
// go, so that nothing of the test depends on how long the bus's own bounds are.
struct Step {
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  bool returned = false;

  void enter() {
    std::scoped_lock hold(lock);
    entered = true;
    changed.notify_all();
  }
  // Until the test lets go, or a hang guard past it: an end that waits on the step fails the
  // test rather than hanging it.
  void holdOn() {
    std::unique_lock hold(lock);
    changed.wait_for(hold, guard, [&] { return released; });
  }
  bool isReleased() {
    std::scoped_lock hold(lock);
    return released;
  }
  void leave() {
    std::scoped_lock hold(lock);
    returned = true;
    changed.notify_all();
  }
  bool waitEntered() {
    std::unique_lock hold(lock);
    return changed.wait_for(hold, guard, [&] { return entered; });
  }
  bool hasReturned() {
    std::scoped_lock hold(lock);
    return returned;
  }
  void release() {
    std::scoped_lock hold(lock);
    released = true;
    changed.notify_all();
  }
};

// A connection that passes every call through to the one it wraps; the stand-ins below change
// only the call they stand at.
class PassThroughConnection : public DBusConnection {
 public:
  explicit PassThroughConnection(std::shared_ptr<DBusConnection> inner)
      : inner_(std::move(inner)) {}

  std::optional<DBusValue> property(const std::string& service, const std::string& path,
                                    const std::string& interface,
                                    const std::string& name) override {
    return inner_->property(service, path, interface, name);
  }
  std::unique_ptr<Subscription> watchProperties(const std::string& service, const std::string& path,
                                                const std::string& interface,
                                                PropertiesHandler handler) override {
    return inner_->watchProperties(service, path, interface, std::move(handler));
  }
  std::unique_ptr<Subscription> watchSignal(const std::string& service, const std::string& path,
                                            const std::string& interface, const std::string& member,
                                            SignalHandler handler) override {
    return inner_->watchSignal(service, path, interface, member, std::move(handler));
  }
  bool hasOwner(const std::string& service) override { return inner_->hasOwner(service); }
  std::unique_ptr<Subscription> callAsync(const std::string& service, const std::string& path,
                                          const std::string& interface, const std::string& member,
                                          const std::vector<DBusArgument>& arguments,
                                          std::chrono::microseconds limit,
                                          ReplyHandler handler) override {
    return inner_->callAsync(service, path, interface, member, arguments, limit,
                             std::move(handler));
  }
  std::unique_ptr<Subscription> watchOwner(const std::string& service,
                                           OwnerHandler handler) override {
    return inner_->watchOwner(service, std::move(handler));
  }
  std::unique_ptr<Subscription> serve(const std::string& path, ObjectHandler handler) override {
    return inner_->serve(path, std::move(handler));
  }
  bool emitValues(const std::string& path, const std::string& interface, const std::string& member,
                  const std::vector<DBusData>& arguments) override {
    return inner_->emitValues(path, interface, member, arguments);
  }
  std::string uniqueName() override { return inner_->uniqueName(); }

 protected:
  std::shared_ptr<DBusConnection> inner_;
};

// The item's connection, passed through, but for its watch of the watcher's name: the bus stops
// there, as one that goes silent as the item connects, and the watch is held until let go.
class SilencedConnection final : public PassThroughConnection {
 public:
  SilencedConnection(std::shared_ptr<DBusConnection> inner, std::function<void()> silence,
                     std::shared_ptr<Step> step)
      : PassThroughConnection(std::move(inner)),
        silence_(std::move(silence)),
        step_(std::move(step)) {}

  std::unique_ptr<Subscription> watchOwner(const std::string& service,
                                           OwnerHandler handler) override {
    silence_();
    step_->enter();
    // The bus's own answer to the look-up of the owner never comes.
    std::unique_ptr<Subscription> watch = inner_->watchOwner(service, std::move(handler));
    step_->holdOn();
    step_->leave();
    return watch;
  }

 private:
  std::function<void()> silence_;
  std::shared_ptr<Step> step_;
};

// The item's end waits on no bus, wherever its thread stands on one that went silent, and
// none of its inputs is called after it returned.
TEST_F(StatusNotifierItemTest, TheItemsEndWaitsOnNoBusAndCallsNothingAfter) {
  struct Case {
    const char* name;
    // The item's connect, which holds the thread on the silent bus at the step.
    std::function<std::shared_ptr<DBusConnection>(std::shared_ptr<Step>)> connect;
    // Whether the bus is stopped before the item is shown.
    bool stoppedBefore;
  };
  const std::string address = bus.address();
  const std::vector<Case> cases{
      {"a bus that never answers the connection's greeting",
       [address](std::shared_ptr<Step> step) -> std::shared_ptr<DBusConnection> {
         step->enter();
         std::shared_ptr<DBusConnection> connection;
         // Each try waits out the greeting's own bound on the stopped bus.
         const auto until = std::chrono::steady_clock::now() + guard;
         while (!connection && !step->isReleased() && std::chrono::steady_clock::now() < until)
           connection = DBusConnection::openAddress(address);
         step->holdOn();
         step->leave();
         return connection;
       },
       true},
      {"a bus that goes silent as the item connects",
       [this, address](std::shared_ptr<Step> step) -> std::shared_ptr<DBusConnection> {
         std::shared_ptr<DBusConnection> connection = DBusConnection::openAddress(address);
         if (!connection) return nullptr;
         return std::make_shared<SilencedConnection>(
             connection, [this] { bus.pause(); }, std::move(step));
       },
       false},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    auto step = std::make_shared<Step>();
    // Held by the item's inputs alone: gone once its thread ended.
    auto inputsHeld = std::make_shared<int>(0);
    const std::weak_ptr<int> inputsGone = inputsHeld;
    StatusNotifierItem::Inputs in = inputs();
    in.connect = [step, inputsHeld, connect = one.connect] { return connect(step); };
    inputsHeld.reset();
    if (one.stoppedBefore) bus.pause();
    item = std::make_unique<StatusNotifierItem>(std::move(in));
    item->setMenu(rows);
    item->setShown(true);
    ASSERT_TRUE(step->waitEntered());
    item.reset();
    EXPECT_FALSE(step->hasReturned())
        << "the item's end waited for its thread's step on the silent bus";
    step->release();
    bus.resume();
    ASSERT_TRUE(eventually([&] { return inputsGone.expired(); }))
        << "the item's thread never ended";
    std::scoped_lock hold(told.lock);
    EXPECT_EQ(told.notRegistered, std::vector<std::string>{});
    EXPECT_EQ(told.registered, 0);
  }
}

// A watcher that refuses the item is asked again until it takes it; each spell of refusals is
// told once, and the registration that ends it as registered.
TEST_F(StatusNotifierItemTest, ARefusedRegistrationIsAskedAgainAndEachSpellToldOnce) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  tray.refuseRegistrations(3);
  const std::string service = showItem(tray);
  ASSERT_FALSE(service.empty());
  ASSERT_TRUE(tray.waitForRegistrations(4));
  ASSERT_TRUE(told.waitFor([&] { return told.registered == 1; }));
  {
    std::scoped_lock hold(told.lock);
    ASSERT_EQ(told.notRegistered.size(), 1u);
    EXPECT_EQ(told.notRegistered.front(),
              "the tray's watcher refused the item (org.freedesktop.DBus.Error.UnknownObject: "
              "Unknown object '/StatusNotifierWatcher'.)");
  }
  EXPECT_EQ(tray.registrations().size(), 4u);
  // A new watcher that refuses it too: a new spell, told once more.
  tray.refuseRegistrations(2);
  ASSERT_TRUE(tray.restart());
  ASSERT_TRUE(tray.waitForRegistrations(7));
  ASSERT_TRUE(told.waitFor([&] { return told.registered == 2; }));
  std::scoped_lock hold(told.lock);
  EXPECT_EQ(told.notRegistered.size(), 2u);
  for (const std::string& named : tray.registrations()) EXPECT_EQ(named, service);
}

// Where the owner follows the watcher, the item tells what the watcher says of its hosts from
// its making, hidden or not, and whether the watcher holds it.
TEST_F(StatusNotifierItemTest, TheWatchersWordOnItsHostsIsFollowedFromTheItemsMaking) {
  StatusNotifierItem::Inputs in = inputs();
  in.hosted = [this](bool hosted) { told.add([&] { told.hosted.push_back(hosted); }); };
  item = std::make_unique<StatusNotifierItem>(std::move(in));
  item->setMenu(rows);
  ASSERT_TRUE(told.waitFor([&] { return told.hosted.size() == 1; }));
  EXPECT_EQ(told.hosted, std::vector<bool>{false}) << "no watcher yet";
  {
    StandInTray tray(bus.address());
    ASSERT_TRUE(tray.ready());
    ASSERT_TRUE(told.waitFor([&] { return told.hosted.size() == 2; }));
    EXPECT_EQ(told.hosted, (std::vector<bool>{false, true}));
    EXPECT_TRUE(tray.registrations().empty()) << "registered while hidden";
    EXPECT_FALSE(item->held());
    item->setShown(true);
    ASSERT_TRUE(tray.waitForRegistrations(1));
    ASSERT_TRUE(told.waitFor([&] { return told.registered == 1; }));
    EXPECT_TRUE(item->held());
    // A watcher that restarts holds it only once it took it again.
    ASSERT_TRUE(tray.restart());
    ASSERT_TRUE(tray.waitForRegistrations(2));
    ASSERT_TRUE(told.waitFor([&] { return told.registered == 2; }));
    EXPECT_EQ(told.released, 1);
    EXPECT_TRUE(item->held());
  }
  // The watcher gone: nothing holds the item, and no host is there.
  ASSERT_TRUE(told.waitFor([&] { return told.released == 2; }));
  EXPECT_FALSE(item->held());
  EXPECT_TRUE(told.waitFor([&] { return told.hosted.back() == false; }));
}

// The bus couldn't be reached as the item was first shown: a watcher that comes gets it, on a
// connection made then.
TEST_F(StatusNotifierItemTest, AnItemThatCouldNotReachTheBusIsPutThereWhenAWatcherComes) {
  StatusNotifierItem::Inputs in = inputs();
  in.hosted = [](bool) {};
  // The watch's connection first, as the item is made; the item's own, as it is shown, fails.
  auto connections = std::make_shared<std::atomic<int>>(0);
  in.connect = [address = bus.address(), connections]() -> std::shared_ptr<DBusConnection> {
    if (++*connections == 2) return nullptr;
    return DBusConnection::openAddress(address);
  };
  item = std::make_unique<StatusNotifierItem>(std::move(in));
  item->setMenu(rows);
  item->setShown(true);
  ASSERT_TRUE(told.waitFor([&] { return !told.notRegistered.empty(); }));
  EXPECT_EQ(told.notRegistered, std::vector<std::string>{"the session bus can't be reached"});
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  ASSERT_TRUE(tray.waitForRegistrations(1)) << "the item was never put on the bus again";
  EXPECT_TRUE(told.waitFor([&] { return told.registered == 1; }));
  const std::optional<StandInTray::Layout> layout = tray.layout(tray.registrations().front());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->rows.size(), rows.size());
}

// The item's connection, passed through, but for the end of the objects it serves, held at the
// step until the test lets go: the item's thread stands there, after the item's end returned,
// while the bus still answers and both objects are still served.
class HeldEndConnection final : public PassThroughConnection {
 public:
  HeldEndConnection(std::shared_ptr<DBusConnection> inner, std::shared_ptr<Step> step)
      : PassThroughConnection(std::move(inner)), step_(std::move(step)) {}

  std::unique_ptr<Subscription> serve(const std::string& path, ObjectHandler handler) override {
    std::unique_ptr<Subscription> served = inner_->serve(path, std::move(handler));
    if (!served) return nullptr;
    return std::make_unique<HeldEnd>(std::move(served), step_);
  }

 private:
  class HeldEnd final : public Subscription {
   public:
    HeldEnd(std::unique_ptr<Subscription> inner, std::shared_ptr<Step> step)
        : inner_(std::move(inner)), step_(std::move(step)) {}
    ~HeldEnd() override {
      step_->enter();
      step_->holdOn();
      step_->leave();
    }

   private:
    std::unique_ptr<Subscription> inner_;
    std::shared_ptr<Step> step_;
  };

  std::shared_ptr<Step> step_;
};

// A host's calls that come after the item's end, while its objects are still on a bus that
// answers, are answered and reach none of its inputs.
TEST_F(StatusNotifierItemTest, AHostsCallsAfterTheItemsEndReachNoneOfItsInputs) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  auto step = std::make_shared<Step>();
  auto inputsHeld = std::make_shared<int>(0);
  const std::weak_ptr<int> inputsGone = inputsHeld;
  StatusNotifierItem::Inputs in = inputs();
  in.connect = [address = bus.address(), step, inputsHeld]() -> std::shared_ptr<DBusConnection> {
    std::shared_ptr<DBusConnection> connection = DBusConnection::openAddress(address);
    if (!connection) return nullptr;
    return std::make_shared<HeldEndConnection>(std::move(connection), step);
  };
  inputsHeld.reset();
  item = std::make_unique<StatusNotifierItem>(std::move(in));
  item->setMenu(rows);
  item->setShown(true);
  ASSERT_TRUE(tray.waitForRegistrations(1));
  const std::string service = tray.registrations().front();
  const std::optional<std::int32_t> quit = tray.rowLabelled(service, "Quit");
  ASSERT_TRUE(quit);
  item.reset();
  ASSERT_TRUE(step->waitEntered()) << "the item's thread never ended its objects";
  EXPECT_EQ(tray.activate(service), "");
  EXPECT_EQ(tray.event(service, *quit, "clicked"), "");
  step->release();
  ASSERT_TRUE(eventually([&] { return inputsGone.expired(); })) << "the item's thread never ended";
  std::scoped_lock hold(told.lock);
  EXPECT_EQ(told.activated, 0) << "the host's Activate reached the item's input after its end";
  EXPECT_EQ(told.chosen, std::vector<std::string>{}) << "the host's click reached it";
}

// A watcher that refuses the item for good is asked again after ever longer waits, a few times;
// a new watcher is asked afresh, with tries of its own, and takes it.
TEST_F(StatusNotifierItemTest, ARefusingWatcherIsAskedLessOftenAndANewOneAfresh) {
  StandInTray tray(bus.address());
  ASSERT_TRUE(tray.ready());
  tray.refuseRegistrations(1000);
  ASSERT_FALSE(showItem(tray).empty());
  // The first ask and its five tries.
  ASSERT_TRUE(tray.waitForRegistrations(6));
  const std::vector<std::chrono::steady_clock::time_point> times = tray.registrationTimes();
  ASSERT_GE(times.size(), 6u);
  // Each try waits at least this long after the failure before it, which came after its ask.
  const std::vector<std::chrono::milliseconds> atLeast{
      std::chrono::milliseconds(250), std::chrono::milliseconds(500),
      std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
      std::chrono::milliseconds(4000)};
  for (std::size_t k = 1; k < 6; ++k)
    EXPECT_GE(times[k] - times[k - 1], atLeast[k - 1]) << "try " << k;
  // A new watcher that takes its name before it serves its object: its first ask is refused,
  // and a try of its own gets the item in.
  tray.refuseRegistrations(1);
  ASSERT_TRUE(tray.restart());
  EXPECT_TRUE(told.waitFor([&] { return told.registered == 1; }))
      << "the new watcher was never asked again; it was asked " << tray.registrations().size()
      << " times in all";
}

// A program Debian ships as a tray's watcher, on the test's bus.
struct RealWatcher {
  const char* name;
  std::vector<std::string> arguments;
  const char* package;
  // It draws a host's bar, on an X display.
  bool needsDisplay;
  friend void PrintTo(const RealWatcher& watcher, std::ostream* out) { *out << watcher.name; }
};

class RealWatcherTest : public StatusNotifierItemTest,
                        public ::testing::WithParamInterface<RealWatcher> {};

// The items the watcher holds now, as it says; none where it can't be asked.
std::optional<std::vector<std::string>> watcherItems(sd_bus* host) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char** names = nullptr;
  const int r = sd_bus_get_property_strv(
      host, StatusNotifierItem::watcherName, StatusNotifierItem::watcherPath,
      StatusNotifierItem::watcherName, "RegisteredStatusNotifierItems", &error, &names);
  sd_bus_error_free(&error);
  if (r < 0) return std::nullopt;
  std::vector<std::string> items;
  for (char** name = names; name && *name; ++name) {
    items.emplace_back(*name);
    std::free(*name);
  }
  std::free(names);
  return items;
}

// Killed and started again, the watcher gets the item back each time: these watchers take
// their name before they serve their object, so the item's first ask may come too early.
TEST_P(RealWatcherTest, TheItemIsRegisteredAgainEachTimeTheWatcherRestarts) {
  const RealWatcher& watcher = GetParam();
  if (!std::filesystem::exists(watcher.arguments.front()))
    GTEST_SKIP() << watcher.arguments.front() << " is not installed (Debian package "
                 << watcher.package << ")";
  std::optional<testing::Xvfb> display;
  if (watcher.needsDisplay) {
    display.emplace();
    if (display->display().empty()) GTEST_SKIP() << "Xvfb is not installed or didn't come up";
  }
  std::vector<std::string> environment;
  for (char** each = environ; *each != nullptr; ++each) {
    const std::string_view variable(*each);
    if (variable.starts_with("DBUS_SESSION_BUS_ADDRESS=") || variable.starts_with("DISPLAY="))
      continue;
    environment.emplace_back(variable);
  }
  environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
  if (display) environment.push_back("DISPLAY=" + display->display());
  sd_bus* host =
      testing::connectStandIn(bus.address(), nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(host);
  const testing::ChildOutput output(watcher.name);
  std::unique_ptr<testing::SpawnedChild> running;
  auto start = [&] {
    running = std::make_unique<testing::SpawnedChild>(
        testing::Spawn{.arguments = watcher.arguments,
                       .environment = environment,
                       .descriptors = {{output.fd(), 1}, {output.fd(), 2}}});
  };

  item = std::make_unique<StatusNotifierItem>(inputs());
  item->setMenu(rows);
  item->setShown(true);
  std::string service;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("start " + std::to_string(round + 1));
    start();
    // The item's own name, which it registers by, once its connection is up.
    if (service.empty()) {
      ASSERT_TRUE(told.waitFor([&] { return told.registered > 0 || !told.notRegistered.empty(); }))
          << output;
    }
    // gtk-sni-tray-standalone's host may ask for its watcher before the watcher took its name,
    // and end at once: that start is its own, and it is started again.
    int endedAtStart = 0;
    std::optional<std::vector<std::string>> held;
    const bool came = eventually([&] {
      if (running->endsWithin(std::chrono::milliseconds(0)) && ++endedAtStart <= 3) start();
      held = watcherItems(host);
      return (held && !held->empty()) || endedAtStart > 3;
    });
    ASSERT_TRUE(came && held && !held->empty())
        << "the watcher never held the item; told: " << told.reasons()
        << (endedAtStart > 3 ? "; the watcher ended at each of its starts" : "") << "\n"
        << output;
    if (service.empty()) service = held->front();
    EXPECT_EQ(held->size(), 1u);
    EXPECT_NE(held->front().find(service), std::string::npos) << held->front();
    // The watcher's answer may reach the item after the watcher said it holds it.
    ASSERT_TRUE(told.waitFor([&] { return told.registered >= round + 1; }))
        << "the watcher holds the item, and the item never heard it was taken";
    ASSERT_TRUE(running->kill()) << output;
    ASSERT_TRUE(eventually([&] { return !watcherItems(host); }))
        << "the killed watcher's name stayed on the bus";
  }
  sd_bus_flush_close_unref(host);
}

INSTANTIATE_TEST_SUITE_P(
    Debian, RealWatcherTest,
    ::testing::Values(RealWatcher{.name = "status-notifier-watcher",
                                  .arguments = {"/usr/bin/status-notifier-watcher"},
                                  .package = "haskell-status-notifier-item-utils",
                                  .needsDisplay = false},
                      RealWatcher{.name = "gtk-sni-tray-standalone",
                                  .arguments = {"/usr/bin/gtk-sni-tray-standalone", "--watcher"},
                                  .package = "haskell-gtk-sni-tray-utils",
                                  .needsDisplay = true}),
    [](const ::testing::TestParamInfo<RealWatcher>& watcher) {
      std::string name = watcher.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
}  // namespace ombrel
