// What the start decides of the session bus, in a program of its own for each case (the
// decision holds for the whole process, as Qt keeps its first connection): where a service
// leaves one of the start's questions unanswered on a bus that answers, the toolkit stays off
// the bus and the app keeps it, whatever else the bus offers the toolkit; where every question
// is answered and the bus offers something only the toolkit uses, the toolkit has the bus. A
// tray host is the app's own item's, and gives the toolkit nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <systemd/sd-bus.h>

#include "app/session_bus_start.h"
#include "base/log.h"
#include "platform/dbus.h"
#include "support/app_copies.h"
#include "support/child_process.h"
#include "support/data_root.h"
#include "support/late_service.h"
#include "support/private_bus.h"
#include "support/process_end.h"
#include "support/test_support.h"

// After the stand-in's header, which names a member as Qt's `emit` keyword.
#include <QCoreApplication>
#include <QDBusConnection>

namespace ombrel {
namespace {

// What the child ends with: this plus 1 where the toolkit's session connection is up, plus 2
// where the app left the bus out, plus 4 where the start found a tray host for the app's item.
constexpr int decided = 10;

OMBREL_CHILD_PROCESS(sessionBusStartDecides) {
  {
    // As the app's start holds it around its questions.
    DBusConnection::SharedBound bound(SessionBusStart::bound);
    SessionBusStart::ask();
  }
  int argc = 1;
  char name[] = "ombrel";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  const bool toolkitOnTheBus = QDBusConnection::sessionBus().isConnected();
  const bool leftOut = DBusConnection::isLeftOut(DBusConnection::Bus::session);
  return decided + (toolkitOnTheBus ? 1 : 0) + (leftOut ? 2 : 0) +
         (SessionBusStart::statusNotifierHost() ? 4 : 0);
}

std::string described(int code) {
  if (code < decided || code > decided + 7)
    return "the child failed (" + std::to_string(code) + ")";
  const int state = code - decided;
  return std::string((state & 1) ? "the toolkit on the bus" : "the toolkit off the bus") +
         ((state & 2) ? ", the bus left out" : ", the bus kept") +
         ((state & 4) ? ", a tray host found" : ", no tray host found");
}

// Each owns its name and answers nothing it is asked, or, answering, says yes to every flag.
struct Service {
  const char* name;
  const char* path;
  // Whether the start asks it anything; a global menu's registrar is only looked for.
  bool asked;
  bool answers = false;
};

constexpr Service launcher{"org.a11y.Bus", "/org/a11y/bus", true};
constexpr Service watcher{"org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", true};
constexpr Service trayHost{"org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", true, true};
constexpr Service registrar{"com.canonical.AppMenu.Registrar", "/com/canonical/AppMenu/Registrar",
                            false};

sd_bus_message* yes(sd_bus_message* call) {
  sd_bus_message* reply = nullptr;
  if (sd_bus_message_new_method_return(call, &reply) < 0) return nullptr;
  if (sd_bus_message_append(reply, "v", "b", 1) < 0) {
    sd_bus_message_unref(reply);
    return nullptr;
  }
  return reply;
}

TEST(SessionBusStartDecision, AServiceSilentInTheQuestionsKeepsTheToolkitOffAnAnsweringBus) {
  struct Case {
    const char* bus;
    std::vector<Service> services;
    bool toolkitOnTheBus;
    bool trayHost = false;
  };
  const std::vector<Case> cases{
      {"a silent tray watcher beside a global menu", {watcher, registrar}, false},
      {"a silent accessibility launcher beside a global menu", {launcher, registrar}, false},
      // The app's own item needs nothing of the toolkit's: another service's silence leaves it.
      {"a silent accessibility launcher beside a tray host", {launcher, trayHost}, false, true},
      {"a global menu, every question answered", {registrar}, true},
      {"a tray host alone, every question answered", {trayHost}, false, true},
      {"a tray host beside a global menu", {trayHost, registrar}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bus);
    // The child's log goes there.
    const testing::TempDataRoot root;
    testing::PrivateBus bus;
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    std::vector<std::unique_ptr<testing::LateService>> services;
    for (const Service& service : c.services) {
      services.push_back(std::make_unique<testing::LateService>(
          bus.address(), service.name, service.path,
          service.answers ? std::optional(std::chrono::milliseconds(0)) : std::nullopt,
          service.answers ? testing::LateService::Answer(yes)
                          : [](sd_bus_message*) -> sd_bus_message* { return nullptr; }));
      ASSERT_TRUE(services.back()->ready()) << service.name;
    }
    const std::optional<ExitStatus> status = testing::childEndsWithin(
        "sessionBusStartDecides", std::chrono::seconds(60),
        {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    ASSERT_TRUE(status) << "the child kept running";
    const int expected = decided + (c.toolkitOnTheBus ? 1 : 0) + (c.trayHost ? 4 : 0);
    EXPECT_EQ(*status, ExitStatus::exited(expected))
        << "expected " << described(expected) << "; got "
        << (status->wasSignalled() ? "an end by signal " + std::to_string(status->number)
                                   : described(status->number))
        << "\nlog:\n"
        << testing::contents(root / "logs" / std::string(Log::fileName));
    for (std::size_t i = 0; i < c.services.size(); ++i) {
      if (c.services[i].asked) {
        EXPECT_GE(services[i]->asked(), 1) << c.services[i].name;
      }
    }
  }
}

}  // namespace
}  // namespace ombrel
