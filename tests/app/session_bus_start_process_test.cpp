// The built app on a display whose session bus offers the toolkit something it would use
// (screen readers' accessibility bus, a global menu) or the app's item a tray host: what the
// start asks of the bus, and what it asks through, before the window; a bus that stops during
// those questions still gets only the start's one bound; and the toolkit then asks what only it
// can use.
#include <gtest/gtest.h>
#include <signal.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/brand.h"
#include "platform/process.h"
#include "support/app_copies.h"
#include "support/bus_monitor.h"
#include "support/bus_proxy.h"
#include "support/private_bus.h"
#include "support/stand_in_tray.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

// The start's bound on the bus is 2 s; a library's own wait is 25 s. The rest is a sanitizer
// build's start on a busy machine.
constexpr std::chrono::seconds windowLimit{20};
constexpr std::chrono::seconds quitLimit{10};

constexpr const char* launcherName = "org.a11y.Bus";
constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* registrarName = "com.canonical.AppMenu.Registrar";

// What a stand-in answers its flags with, and how often it was asked.
struct Flags {
  bool value = true;
  std::atomic<int> reads{0};
  std::atomic<int> addressesAsked{0};
  // Stopped at the first read, before the answer goes out: the bus stops during the question.
  testing::PrivateBus* stops = nullptr;
};

int readFlag(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data,
             sd_bus_error*) {
  auto* flags = static_cast<Flags*>(data);
  if (++flags->reads == 1 && flags->stops) flags->stops->pause();
  return sd_bus_message_append(reply, "b", flags->value ? 1 : 0);
}

int getAddress(sd_bus_message* call, void* data, sd_bus_error*) {
  ++static_cast<Flags*>(data)->addressesAsked;
  // No accessibility bus behind it: the bridge's asking is what counts here.
  return sd_bus_reply_method_return(call, "s", "unix:path=/dev/null");
}

int registerItem(sd_bus_message* call, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(call, "");
}

const sd_bus_vtable statusVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ScreenReaderEnabled", "b", readFlag, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IsEnabled", "b", readFlag, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

const sd_bus_vtable launcherVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetAddress", "", "s", getAddress, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

const sd_bus_vtable watcherVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", readFlag, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", registerItem, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// A service of the desktop's on the test's bus, answered on a thread of its own.
class StandIn {
 public:
  StandIn(const std::string& address, const char* name) {
    bus_ = testing::connectStandIn(address, nullptr, nullptr, nullptr, nullptr, nullptr);
    name_ = name;
  }
  ~StandIn() {
    serving_ = {};
    for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  void serve(const char* path, const char* interface, const sd_bus_vtable* vtable, void* data) {
    sd_bus_slot* slot = nullptr;
    if (bus_ && sd_bus_add_object_vtable(bus_, &slot, path, interface, vtable, data) >= 0)
      slots_.push_back(slot);
  }
  // Takes its name and starts answering; false when either fails.
  bool start() {
    if (!bus_ || sd_bus_request_name(bus_, name_, 0) < 0) return false;
    serving_ = testing::serveStandIn(bus_, lock_);
    return true;
  }

 private:
  sd_bus* bus_ = nullptr;
  const char* name_ = nullptr;
  std::vector<sd_bus_slot*> slots_;
  std::recursive_mutex lock_;
  std::jthread serving_;
};

std::unique_ptr<StandIn> launcher(const std::string& address, Flags& flags) {
  auto made = std::make_unique<StandIn>(address, launcherName);
  made->serve("/org/a11y/bus", "org.a11y.Status", statusVtable, &flags);
  made->serve("/org/a11y/bus", "org.a11y.Bus", launcherVtable, &flags);
  return made->start() ? std::move(made) : nullptr;
}

std::unique_ptr<StandIn> watcher(const std::string& address, Flags& flags) {
  auto made = std::make_unique<StandIn>(address, watcherName);
  made->serve("/StatusNotifierWatcher", watcherName, watcherVtable, &flags);
  return made->start() ? std::move(made) : nullptr;
}

std::unique_ptr<StandIn> registrar(const std::string& address) {
  auto made = std::make_unique<StandIn>(address, registrarName);
  return made->start() ? std::move(made) : nullptr;
}

bool logged(const testing::AppCopies& copies, const std::string& event) {
  return copies.log().find("\"event\":\"" + event + "\"") != std::string::npos;
}

// What the bus offers the toolkit; the question the start is in when the bus stops.
enum class Offered { accessibility, trayHost, globalMenu };

class BusStoppedInTheStartsQuestions : public ::testing::TestWithParam<Offered> {};

TEST_P(BusStoppedInTheStartsQuestions, GivesTheBusOneBoundAndTheWindowAndTheQuitStillCome) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
  if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
  Flags asked;
  asked.stops = &copies.bus();
  std::vector<std::unique_ptr<StandIn>> services;
  switch (GetParam()) {
    case Offered::accessibility:
      services.push_back(launcher(copies.bus().address(), asked));
      break;
    case Offered::trayHost:
      services.push_back(watcher(copies.bus().address(), asked));
      break;
    case Offered::globalMenu:
      // The menu's registrar is asked after the tray's watcher, which has no host here: the
      // bus stops at the watcher's question, before the registrar's.
      asked.value = false;
      services.push_back(registrar(copies.bus().address()));
      services.push_back(watcher(copies.bus().address(), asked));
      break;
  }
  for (const auto& service : services) ASSERT_TRUE(service);

  Process copy = copies.start(
      {.arguments = {}, .scene = {}, .standardError = -1, .display = server.display()});
  ASSERT_TRUE(testing::eventually([&] { return asked.reads.load() > 0; }, std::chrono::seconds(90)))
      << "the start never asked the stand-in; the app " << (copy.isRunning() ? "runs" : "ended")
      << "\nlog:\n"
      << copies.log();
  // The stand-in stopped the bus as it was asked.
  const bool painted =
      testing::eventually([&] { return logged(copies, "library-window.painted"); }, windowLimit);
  EXPECT_TRUE(painted) << "no window was painted; the app " << (copy.isRunning() ? "runs" : "ended")
                       << "\nlog:\n"
                       << copies.log() << "\nthreads:\n"
                       << (painted ? std::string() : testing::threadStacks(copy.pid()));
  EXPECT_TRUE(logged(copies, "session-bus.silent")) << copies.log();
  EXPECT_TRUE(logged(copies, "session-bus.toolkit-off")) << copies.log();

  ASSERT_EQ(::kill(copy.pid(), SIGTERM), 0);
  const bool ended = testing::eventually([&] { return !copy.isRunning(); }, quitLimit);
  const std::string stacks = ended ? std::string() : testing::threadStacks(copy.pid());
  copies.bus().resume();
  ASSERT_TRUE(ended) << "the app kept running after SIGTERM\nlog:\n"
                     << copies.log() << "\nthreads:\n"
                     << stacks;
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
}

INSTANTIATE_TEST_SUITE_P(Offers, BusStoppedInTheStartsQuestions,
                         ::testing::Values(Offered::accessibility, Offered::trayHost,
                                           Offered::globalMenu),
                         [](const ::testing::TestParamInfo<Offered>& named) {
                           switch (named.param) {
                             case Offered::accessibility:
                               return std::string("Accessibility");
                             case Offered::trayHost:
                               return std::string("TrayHost");
                             case Offered::globalMenu:
                               return std::string("GlobalMenu");
                           }
                           return std::string();
                         });

// The desktop portal, answering the desktop look's two reads; once the second answer is on its
// way, the bus stops (SIGSTOP): the start's questions were answered, and the next wait on the
// bus is the start's own again.
struct Portal {
  std::atomic<int> reads{0};
  testing::PrivateBus* stops = nullptr;
};

int readSetting(sd_bus_message* call, void* data, sd_bus_error*) {
  auto* portal = static_cast<Portal*>(data);
  const char* space = nullptr;
  const char* key = nullptr;
  if (sd_bus_message_read(call, "ss", &space, &key) < 0) return -EINVAL;
  const bool contrast = std::string(key) == "contrast";
  const int r = contrast ? sd_bus_reply_method_return(call, "v", "u", 0u)
                         : sd_bus_reply_method_return(call, "v", "b", 1);
  if (++portal->reads == 2) {
    sd_bus* bus = sd_bus_message_get_bus(call);
    sd_bus_flush(bus);
    // Answered once the bus has passed on everything sent before.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.Peer", "Ping", &error, nullptr, "");
    sd_bus_error_free(&error);
    portal->stops->pause();
  }
  return r;
}

const sd_bus_vtable portalVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ReadOne", "ss", "v", readSetting, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

std::size_t timesLogged(const testing::AppCopies& copies, const std::string& event) {
  const std::string log = copies.log();
  const std::string line = "\"event\":\"" + event + "\"";
  std::size_t count = 0;
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
    ++count;
  return count;
}

// A bus that answers the start's questions and then stops: the next connection's greeting
// goes unanswered, and the bus is left out, once, with the log saying why.
TEST(SessionBusStoppedAfterTheStartsQuestions, IsLeftOutOnceAndTheLogSaysWhy) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
  if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
  Portal portal;
  portal.stops = &copies.bus();
  StandIn desktop(copies.bus().address(), "org.freedesktop.portal.Desktop");
  desktop.serve("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", portalVtable,
                &portal);
  ASSERT_TRUE(desktop.start());

  Process copy = copies.start(
      {.arguments = {}, .scene = {}, .standardError = -1, .display = server.display()});
  ASSERT_TRUE(
      testing::eventually([&] { return portal.reads.load() >= 2; }, std::chrono::seconds(90)))
      << "the desktop look never read the portal; the app " << (copy.isRunning() ? "runs" : "ended")
      << "\nlog:\n"
      << copies.log();
  const bool painted =
      testing::eventually([&] { return logged(copies, "library-window.painted"); }, windowLimit);
  EXPECT_TRUE(painted) << "no window was painted\nlog:\n" << copies.log();
  EXPECT_EQ(timesLogged(copies, "session-bus.silent"), 1u) << copies.log();
  EXPECT_NE(copies.log().find("did not answer"), std::string::npos) << copies.log();

  ASSERT_EQ(::kill(copy.pid(), SIGTERM), 0);
  const bool ended = testing::eventually([&] { return !copy.isRunning(); }, quitLimit);
  const std::string stacks = ended ? std::string() : testing::threadStacks(copy.pid());
  copies.bus().resume();
  ASSERT_TRUE(ended) << "the app kept running after SIGTERM\nlog:\n"
                     << copies.log() << "\nthreads:\n"
                     << stacks;
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
  // Told once in the whole run.
  EXPECT_EQ(timesLogged(copies, "session-bus.silent"), 1u) << copies.log();
}

// An answering bus with accessibility on, a tray's watcher without a host and no global menu:
// the toolkit has the bus, for its accessibility bridge alone.
class AnsweringSessionBusProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
    tray.value = false;
    accessibility = launcher(copies.bus().address(), screenReaders);
    notifier = watcher(copies.bus().address(), tray);
    ASSERT_TRUE(accessibility && notifier);
    // After the stand-ins: every connection it sees greet is the app's.
    monitor.emplace(copies.bus().address());
    ASSERT_TRUE(monitor->ready());
  }

  void TearDown() override {
    if (!copy) return;
    ::kill(copy->pid(), SIGTERM);
    ASSERT_TRUE(testing::eventually([&] { return !copy->isRunning(); }, quitLimit))
        << "the app kept running after SIGTERM\nlog:\n"
        << copies.log();
    EXPECT_TRUE(copies.endedWith(*copy, ExitStatus::exited(0))) << copies.log();
  }

  // The start's two questions came first; after them only the app's own watch of the tray,
  // off the interface thread, asked about the watcher: the owner of its name, for each of its
  // watches, and once whether a host is registered. Qt's tray would register with it.
  void expectOnlyTheStartAndTheTraysWatch() {
    const auto gets = [&] {
      const std::vector<std::string> calls = callsAboutTheWatcher();
      return std::count(calls.begin(), calls.end(), "Get");
    };
    EXPECT_TRUE(testing::eventually([&] { return gets() == 2; })) << "the watch never asked";
    const std::vector<std::string> calls = callsAboutTheWatcher();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 2),
              (std::vector<std::string>{"NameHasOwner", "Get"}));
    for (std::size_t at = 2; at < calls.size(); ++at)
      EXPECT_TRUE(calls[at] == "GetNameOwner" || calls[at] == "Get") << calls[at];
    EXPECT_EQ(tray.reads.load(), 2);
  }

  // The calls to the watcher, and to the bus about its name, in the order sent.
  std::vector<std::string> callsAboutTheWatcher() {
    std::vector<std::string> about;
    for (const auto& message : monitor->messages()) {
      if (message.kind != "call") continue;
      if (message.destination == watcherName ||
          (message.destination == "org.freedesktop.DBus" && message.argument == watcherName))
        about.push_back(message.member);
    }
    return about;
  }

  void start() {
    copy.emplace(copies.start(
        {.arguments = {}, .scene = {}, .standardError = -1, .display = server.display()}));
    ASSERT_TRUE(testing::eventually(
        [&] { return logged(copies, "library-window.painted") && logged(copies, "tray.made"); },
        std::chrono::seconds(90)))
        << "the app " << (copy->isRunning() ? "runs" : "ended") << "\nlog:\n"
        << copies.log();
  }

  testing::Xvfb server;
  testing::AppCopies copies{testing::builtPath("OMBREL_APP_PROGRAM")};
  Flags screenReaders;
  Flags tray;
  std::unique_ptr<StandIn> accessibility;
  std::unique_ptr<StandIn> notifier;
  std::optional<testing::BusMonitor> monitor;
  std::optional<Process> copy;
};

TEST_F(AnsweringSessionBusProcessTest, TheAccessibilityBridgeStillAsksForTheAccessibilityBus) {
  start();
  EXPECT_TRUE(testing::eventually([&] { return screenReaders.addressesAsked.load() > 0; }))
      << "the toolkit's bridge never asked for the accessibility bus\nlog:\n"
      << copies.log();
  EXPECT_TRUE(logged(copies, "session-bus.toolkit")) << copies.log();
}

// The start greets the bus once and asks its questions over that one connection, within one
// bound; the store clients' band, which asks whether a user manager answers, waits for a
// client to lower, off the start.
TEST_F(AnsweringSessionBusProcessTest, TheStartGreetsOnceAndAsksNothingItDoesNotNeed) {
  start();
  const std::vector<testing::BusMonitor::Message> seen = monitor->messages();
  std::optional<std::string> first;
  for (const auto& message : seen)
    if (message.kind == "call" && message.member == "Hello") {
      first = message.sender;
      break;
    }
  ASSERT_TRUE(first) << "the app never greeted the bus";
  std::vector<std::string> asked;
  for (const auto& message : seen)
    if (message.kind == "call" && message.member == "NameHasOwner" && message.sender == *first)
      asked.push_back(message.argument);
  EXPECT_EQ(asked, (std::vector<std::string>{watcherName, launcherName, registrarName}))
      << "the start's questions went over a connection other than the one that greeted";
  for (const auto& message : seen)
    EXPECT_NE(message.argument, "org.freedesktop.systemd1")
        << message.member << " from " << message.sender << " before the window";
}

// The tray is asked of the start's answer and the X server, and then followed by the app's own
// watch: nothing else reaches the watcher, or asks the bus about it.
TEST_F(AnsweringSessionBusProcessTest, OnlyTheStartAndTheTraysWatchAskAboutTheTray) {
  start();
  expectOnlyTheStartAndTheTraysWatch();
}

// Beside a watcher without a host, the X server's tray holds the app's own item, the toolkit on
// the bus meanwhile for its accessibility bridge: Qt's tray would ask the watcher on the interface
// thread, and isn't made. The item is there as the app starts, the player keeping it in the tray.
TEST_F(AnsweringSessionBusProcessTest, TheXTrayHoldsTheAppsOwnItemBesideAWatcherWithoutAHost) {
  if (!std::filesystem::exists("/usr/bin/trayer"))
    GTEST_SKIP() << "trayer (Debian's XEmbed system tray) is not installed";
  testing::XTray panel(server.display());
  ASSERT_TRUE(panel.up()) << panel.why();
  const std::filesystem::path config = copies.runtime() / "config";
  std::filesystem::create_directories(config / "ombrel");
  std::ofstream(config / "ombrel" / "preferences.json") << R"({"ui.menuBarMode": "always"})";
  copy.emplace(copies.start({.arguments = {},
                             .scene = {},
                             .standardError = -1,
                             .display = server.display(),
                             .changes = {{"XDG_CONFIG_HOME", config.string()}}}));
  ASSERT_TRUE(testing::eventually(
      [&] { return logged(copies, "library-window.painted") && logged(copies, "tray.made"); },
      std::chrono::seconds(90)))
      << "the app " << (copy->isRunning() ? "runs" : "ended") << "\nlog:\n"
      << copies.log();
  EXPECT_TRUE(logged(copies, "session-bus.toolkit")) << copies.log();
  EXPECT_NE(copies.log().find("\"tray\":\"x\""), std::string::npos) << copies.log();
  // A window named after the app, among the tray's and shown there.
  const bool held = testing::eventually([&] { return panel.holdsAWindowNamed(Brand::name); });
  EXPECT_TRUE(held) << "the tray holds no window of the app's\nlog:\n" << copies.log();
  expectOnlyTheStartAndTheTraysWatch();
}

// Where the toolkit has the bus, its library (libdbus) makes one connection for it. The
// controllers' library (SDL) uses libdbus too, and would connect as the controllers start, on
// the interface thread with libdbus's own 25 s: it stays off the bus.
TEST(ToolkitOnTheSessionBus, IsTheOnlyLibdbusClientOfTheApp) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
  if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
  Flags screenReaders;
  auto accessibility = launcher(copies.bus().address(), screenReaders);
  ASSERT_TRUE(accessibility);
  testing::BusProxy proxy(copies.runtime() / "proxied-bus", copies.bus().socket());
  ASSERT_TRUE(proxy.listening());
  Process copy = copies.start({.arguments = {},
                               .scene = {},
                               .standardError = -1,
                               .display = server.display(),
                               .changes = {{"DBUS_SESSION_BUS_ADDRESS", proxy.address()}}});
  // The controllers start with the services, before the updates' channels are told.
  ASSERT_TRUE(testing::eventually(
      [&] { return logged(copies, "library-window.painted") && logged(copies, "channels"); },
      std::chrono::seconds(90)))
      << "the app " << (copy.isRunning() ? "runs" : "ended") << "\nlog:\n"
      << copies.log();
  EXPECT_TRUE(logged(copies, "session-bus.toolkit")) << copies.log();
  // The toolkit's bridge has connected once it asked for the accessibility bus.
  EXPECT_TRUE(testing::eventually([&] { return screenReaders.addressesAsked.load() > 0; }));
  std::size_t libdbus = 0;
  std::string openings;
  for (const testing::BusProxy::Seen& seen : proxy.connections()) {
    if (seen.peer != copy.pid()) continue;
    const std::string& opening = seen.opening;
    // Each connection's first words on a line of their own, its line ends shown.
    for (const char c : opening)
      openings += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\0' ? "\\0" : std::string(1, c);
    openings += "\n";
    const std::string external = std::string(1, '\0') + "AUTH EXTERNAL ";
    if (opening.rfind(external, 0) == 0 && opening.size() > external.size() &&
        std::isxdigit(static_cast<unsigned char>(opening[external.size()])))
      ++libdbus;
  }
  EXPECT_EQ(libdbus, 1u) << openings;
  ::kill(copy.pid(), SIGTERM);
  ASSERT_TRUE(testing::eventually([&] { return !copy.isRunning(); }, quitLimit))
      << "the app kept running after SIGTERM\nlog:\n"
      << copies.log();
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
}

}  // namespace
}  // namespace ombrel
