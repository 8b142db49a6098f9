// The connection's bounds on a bus that stops (a private bus daemon under SIGSTOP) or never
// answers: a watch, a call, a signal and a connection's end wait at most the app's bound, the
// waits under a shared bound take it together, and a bus left out is told once, with why, and
// asked nothing more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dbus.h"
#include "platform/file_handle.h"
#include "support/bus_monitor.h"
#include "support/late_service.h"
#include "support/private_bus.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using Clock = std::chrono::steady_clock;
using Bus = DBusConnection::Bus;

constexpr const char* service = "org.example.Service";
constexpr const char* path = "/org/example/Service";

// The app's own bounds are 2 s for a greeting and 5 s for a call; sd-bus's own is 25 s. Beyond
// this, halfway, a wait is sd-bus's, not the app's.
constexpr std::chrono::seconds appsBound{15};

std::chrono::milliseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// What the handler given to onLeftOut was told.
struct Told {
  std::mutex lock;
  std::vector<std::pair<Bus, std::string>> times;

  void listen() {
    DBusConnection::onLeftOut([this](Bus bus, const std::string& reason) {
      std::scoped_lock guard(lock);
      times.emplace_back(bus, reason);
    });
  }
  std::vector<std::pair<Bus, std::string>> now() {
    std::scoped_lock guard(lock);
    return times;
  }
};

// A bus left out stays out for the rest of the process: each test starts with both buses in,
// as a process of its own would, and takes back in what it left out.
class LeavesBusesOut : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(DBusConnection::isLeftOut(Bus::session))
        << "an earlier test left the session bus out";
    ASSERT_FALSE(DBusConnection::isLeftOut(Bus::system))
        << "an earlier test left the system bus out";
  }
  void TearDown() override {
    DBusConnection::onLeftOut(nullptr);
    DBusConnection::takeBackInForTests();
  }
};

class StoppedBus : public LeavesBusesOut {
 protected:
  void SetUp() override {
    LeavesBusesOut::SetUp();
    if (HasFatalFailure()) return;
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
  }
  void TearDown() override {
    bus.resume();
    LeavesBusesOut::TearDown();
  }

  testing::PrivateBus bus;
};

enum class Watch { signal, properties, owner };

class AWatchOnAStoppedBus : public StoppedBus, public ::testing::WithParamInterface<Watch> {};

// Its matches go out without waiting, and its one round trip has the app's bound.
TEST_P(AWatchOnAStoppedBus, WaitsAtMostTheAppsBound) {
  auto connection = DBusConnection::openAddress(bus.address());
  ASSERT_TRUE(connection);
  bus.pause();
  const Clock::time_point start = Clock::now();
  std::unique_ptr<DBusConnection::Subscription> watch;
  switch (GetParam()) {
    case Watch::signal:
      watch = connection->watchSignal(service, path, service, "Happened",
                                      [](const std::vector<DBusValue>&) {});
      break;
    case Watch::properties:
      watch = connection->watchProperties(service, path, service,
                                          [](const std::map<std::string, DBusValue>&) {});
      break;
    case Watch::owner:
      watch = connection->watchOwner(service, [](const std::string&) {});
      break;
  }
  EXPECT_LT(since(start), appsBound);
  watch.reset();
  connection.reset();
  EXPECT_LT(since(start), appsBound) << "the watch's end or the connection's waited on the bus";
}

INSTANTIATE_TEST_SUITE_P(Kinds, AWatchOnAStoppedBus,
                         ::testing::Values(Watch::signal, Watch::properties, Watch::owner),
                         [](const ::testing::TestParamInfo<Watch>& named) {
                           switch (named.param) {
                             case Watch::signal:
                               return std::string("Signal");
                             case Watch::properties:
                               return std::string("Properties");
                             case Watch::owner:
                               return std::string("Owner");
                           }
                           return std::string();
                         });

// A bus that takes signals into its socket until it is full, and then nothing: the sender
// goes on, and the connection's end doesn't wait for what the bus never read.
TEST_F(StoppedBus, SignalsAndAConnectionsEndDoNotWaitOnIt) {
  auto connection = DBusConnection::openAddress(bus.address());
  ASSERT_TRUE(connection);
  bus.pause();
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  std::thread sender([&, held = std::move(connection)]() mutable {
    // Far more than the socket holds, at the largest buffer root may give it.
    const std::string filler(1024 * 1024, 'x');
    for (int n = 0; n < 40; ++n) held->emitSignal(path, service, "Filled", {filler});
    held.reset();
    std::scoped_lock guard(lock);
    done = true;
    changed.notify_all();
  });
  {
    std::unique_lock guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, appsBound, [&] { return done; }))
        << "the signals or the connection's end waited on a bus that reads nothing";
  }
  // A sender still waiting goes on once the bus does.
  bus.resume();
  sender.join();
}

// Three questions under one bound of 1 s, with the bus stopped: the first waits what there is,
// not its own 5 s, the bus is left out and told once, and the others ask nothing.
TEST_F(StoppedBus, WaitsUnderASharedBoundTakeItTogetherAndLeaveTheBusOut) {
  testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  Told told;
  told.listen();
  auto connection = DBusConnection::open(Bus::session);
  ASSERT_TRUE(connection);
  bus.pause();
  const Clock::time_point start = Clock::now();
  {
    DBusConnection::SharedBound bound(std::chrono::milliseconds(1000));
    for (const char* name : {"org.example.A", "org.example.B", "org.example.C"})
      EXPECT_FALSE(connection->hasOwner(name));
    // Not even a greeting is waited for now.
    EXPECT_FALSE(DBusConnection::open(Bus::session));
  }
  const std::chrono::milliseconds waited = since(start);
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  // One bound, with what a busy machine adds; the first question's own bound would be 5 s.
  EXPECT_LT(waited, std::chrono::milliseconds(4000));
  EXPECT_TRUE(DBusConnection::isLeftOut(Bus::session));
  EXPECT_FALSE(DBusConnection::isLeftOut(Bus::system));
  const auto times = told.now();
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0].first, Bus::session);
  EXPECT_NE(times[0].second.find("GetNameOwner"), std::string::npos) << times[0].second;
  EXPECT_NE(times[0].second.find("the start's bound"), std::string::npos) << times[0].second;
}

// Outside a shared bound, a service that doesn't answer fails its own call only: the bus is
// asked again. The bus itself leaving a question unanswered leaves it out.
TEST_F(StoppedBus, OnlyTheBusesOwnSilenceLeavesItOut) {
  testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  Told told;
  told.listen();
  // Owns the name and never answers what it is asked.
  sd_bus* mute =
      testing::connectStandIn(bus.address(), nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(mute);
  ASSERT_GE(sd_bus_request_name(mute, service, 0), 0);
  auto connection = DBusConnection::open(Bus::session);
  ASSERT_TRUE(connection);
  const DBusConnection::Reply unanswered = connection->callWithin(
      service, path, service, "Anything", {}, std::chrono::milliseconds(300));
  EXPECT_EQ(unanswered.error, "org.freedesktop.DBus.Error.NoReply");
  EXPECT_FALSE(DBusConnection::isLeftOut(Bus::session));
  EXPECT_TRUE(connection->hasOwner(service));

  bus.pause();
  EXPECT_FALSE(connection->hasOwner(service));
  EXPECT_TRUE(DBusConnection::isLeftOut(Bus::session));
  const auto times = told.now();
  ASSERT_EQ(times.size(), 1u);
  EXPECT_NE(times[0].second.find("the bus did not answer GetNameOwner within 5 s"),
            std::string::npos)
      << times[0].second;
  bus.resume();
  sd_bus_flush_close_unref(mute);
}

// A service that answers each call late: the answer `delay` after the call, or never.
std::unique_ptr<testing::LateService> lateService(const std::string& address,
                                                  std::optional<std::chrono::milliseconds> delay) {
  return std::make_unique<testing::LateService>(
      address, service, path, delay, [](sd_bus_message* call) -> sd_bus_message* {
        sd_bus_message* reply = nullptr;
        if (sd_bus_message_new_method_return(call, &reply) < 0) return nullptr;
        sd_bus_message_append(reply, "s", "late");
        return reply;
      });
}

DBusConnection::Reply ask(DBusConnection& connection, std::chrono::milliseconds limit) {
  return connection.callWithin(service, path, service, "Ask", {}, limit);
}

// A service that answers each call 600 ms late, each within its own limit of 2 s, under a
// shared bound of 2 s: the waits add up, and once they pass the bound nothing more is waited
// for, nor sent. No answer of the service's cut short leaves the bus out: the bus's own answers
// still come, a new connection is still made, and once the bound ends the service is answered
// again.
TEST_F(StoppedBus, SlowServicesSpendASharedBoundTogetherAndTheBusIsKept) {
  testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  Told told;
  told.listen();
  auto slow = lateService(bus.address(), std::chrono::milliseconds(600));
  ASSERT_TRUE(slow->ready());
  auto connection = DBusConnection::open(Bus::session);
  ASSERT_TRUE(connection);
  constexpr int calls = 6;
  int answered = 0;
  {
    DBusConnection::SharedBound bound(std::chrono::milliseconds(2000));
    for (int n = 0; n < calls; ++n) {
      const DBusConnection::Reply reply = ask(*connection, std::chrono::milliseconds(2000));
      if (reply.values) {
        ++answered;
      } else {
        EXPECT_EQ(reply.error, "org.freedesktop.DBus.Error.NoReply");
      }
    }
    EXPECT_TRUE(connection->hasOwner(service));
    EXPECT_TRUE(DBusConnection::open(Bus::session)) << "the bus's greeting was not waited for";
    bound.end();
    EXPECT_TRUE(ask(*connection, std::chrono::milliseconds(2000)).values)
        << "a bound that ended still took the thread's waits";
  }
  // Each answer took 600 ms of the 2 s: every call answered means the bound took none of them.
  EXPECT_LT(answered, calls) << "the calls' waits were not taken from the shared bound";
  EXPECT_GE(answered, 1);
  // The bus keeps one connection's calls in order, so the last one's answer means every call
  // sent before it came: the answered ones, the one the bound cut short, and the last.
  // (A call answered as the bound ran out leaves none cut short.)
  EXPECT_LE(slow->asked(), answered + 2) << "calls were sent once the bound was spent";
  EXPECT_FALSE(DBusConnection::isLeftOut(Bus::session));
  for (const auto& [which, reason] : told.now()) ADD_FAILURE() << "left out: " << reason;
}

// A service that never answers spends the whole shared bound; the bus is then asked its own
// question within the bound's grace. It answers: the bus is kept. It has stopped: it is left
// out, with why, once.
class ASilentServiceUnderASharedBound : public StoppedBus,
                                        public ::testing::WithParamInterface<bool> {};

TEST_P(ASilentServiceUnderASharedBound, LeavesTheBusOutOnlyWhenTheBusItselfSaysNothing) {
  const bool busStops = GetParam();
  testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  Told told;
  told.listen();
  auto silent = lateService(bus.address(), std::nullopt);
  ASSERT_TRUE(silent->ready());
  auto connection = DBusConnection::open(Bus::session);
  ASSERT_TRUE(connection);
  const Clock::time_point start = Clock::now();
  {
    DBusConnection::SharedBound bound(std::chrono::milliseconds(1000));
    EXPECT_EQ(ask(*connection, std::chrono::milliseconds(2000)).error,
              "org.freedesktop.DBus.Error.NoReply");
    EXPECT_FALSE(DBusConnection::isLeftOut(Bus::session)) << "a service's silence left it out";
    if (busStops) bus.pause();
    EXPECT_EQ(connection->hasOwner(service), !busStops);
    EXPECT_EQ(static_cast<bool>(DBusConnection::open(Bus::session)), !busStops);
  }
  // The bound, and the grace once; the bus's own 5 s after the bound would be 6 s.
  EXPECT_LT(since(start), std::chrono::milliseconds(5000));
  EXPECT_EQ(DBusConnection::isLeftOut(Bus::session), busStops);
  const auto times = told.now();
  ASSERT_EQ(times.size(), busStops ? 1u : 0u);
  if (busStops) {
    EXPECT_NE(times[0].second.find("the bus did not answer GetNameOwner within the start's bound "
                                   "of 1 s for all its questions and 1 s more"),
              std::string::npos)
        << times[0].second;
  }
}

INSTANTIATE_TEST_SUITE_P(Bus, ASilentServiceUnderASharedBound, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& named) {
                           return named.param ? std::string("Stopped") : std::string("Answering");
                         });

// A connection to a bus left out asks nothing of it, from any connection already open.
TEST_F(StoppedBus, AConnectionToABusLeftOutAsksItNothing) {
  testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  auto connection = DBusConnection::open(Bus::session);
  ASSERT_TRUE(connection);
  testing::BusMonitor monitor(bus.address());
  ASSERT_TRUE(monitor.ready());
  DBusConnection::leaveOut(Bus::session, bus.address(), "a test left it out");
  EXPECT_FALSE(connection->hasOwner("org.freedesktop.DBus"));
  EXPECT_FALSE(connection->property(service, path, service, "Anything"));
  EXPECT_FALSE(connection->emitSignal(path, service, "Happened", {true}));
  auto watch = connection->watchSignal(service, path, service, "Happened",
                                       [](const std::vector<DBusValue>&) {});
  EXPECT_FALSE(DBusConnection::open(Bus::session));
  EXPECT_FALSE(DBusConnection::openAddress(bus.address()));
  // A question waited for would have been copied to the monitor before its answer came.
  for (const auto& message : monitor.messages())
    EXPECT_NE(message.kind, "call") << message.member << " went to a bus left out";
}

// A socket that takes each connection and never says a word.
class SilentListener {
 public:
  explicit SilentListener(const std::filesystem::path& socket)
      : listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    listening_ =
        listener_ &&
        ::bind(listener_.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener_.fd(), 16) == 0;
  }
  bool listening() const { return listening_; }
  // Takes the connections made so far, and says how many.
  int connections() {
    ::fcntl(listener_.fd(), F_SETFL, ::fcntl(listener_.fd(), F_GETFL) | O_NONBLOCK);
    int count = 0;
    while (FileHandle taken{::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC)}) ++count;
    return count;
  }

 private:
  // Connections wait in the backlog, unanswered.
  FileHandle listener_;
  bool listening_ = false;
};

class ASilentGreeting : public LeavesBusesOut, public ::testing::WithParamInterface<Bus> {};

// A later connection's greeting that takes over 2 s leaves its bus out for the rest of the
// run, told once, with why; the next connection doesn't wait again.
TEST_P(ASilentGreeting, LeavesTheBusOutAndSaysWhyOnce) {
  testing::TempDir folder;
  SilentListener silent(folder / "bus");
  ASSERT_TRUE(silent.listening());
  const char* variable =
      GetParam() == Bus::session ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS";
  testing::ScopedEnv address(variable, "unix:path=" + (folder / "bus").string());
  Told told;
  told.listen();
  EXPECT_FALSE(DBusConnection::open(GetParam()));
  EXPECT_TRUE(DBusConnection::isLeftOut(GetParam()));
  EXPECT_FALSE(DBusConnection::open(GetParam()));
  EXPECT_EQ(silent.connections(), 1) << "the next connection tried the bus again";
  const auto times = told.now();
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0].first, GetParam());
  EXPECT_NE(times[0].second.find("did not answer its greeting within 2 s"), std::string::npos)
      << times[0].second;
}

INSTANTIATE_TEST_SUITE_P(Buses, ASilentGreeting, ::testing::Values(Bus::session, Bus::system),
                         [](const ::testing::TestParamInfo<Bus>& named) {
                           return named.param == Bus::session ? "Session" : "System";
                         });

}  // namespace
}  // namespace ombrel
