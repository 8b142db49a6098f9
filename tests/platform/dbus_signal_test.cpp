#include <gtest/gtest.h>
#include <sys/types.h>

#include <systemd/sd-bus.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbus.h"
#include "support/bus_peer.h"
#include "support/private_bus.h"

namespace ombrel {
namespace {

using testing::BusPeer;
using testing::Received;

constexpr const char* service = "org.example.Service";
constexpr const char* path = "/org/example/Service";
constexpr const char* interface = "org.example.Service";

class SignalsOnABus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    connection = DBusConnection::openAddress(bus.address());
    ASSERT_TRUE(connection) << bus.address();
  }

  std::unique_ptr<DBusConnection::Subscription> watch(Received<std::vector<DBusValue>>& received,
                                                      const char* member = "Happened") {
    return connection->watchSignal(service, path, interface, member,
                                   [&received](const std::vector<DBusValue>& arguments) {
                                     received.add(arguments);
                                   });
  }

  testing::PrivateBus bus;
  std::shared_ptr<DBusConnection> connection;
};

TEST_F(SignalsOnABus, BasicArgumentsAndVariantsAreReadInOrderAndContainersAreSkippedOneEach) {
  BusPeer peer(bus.address(), service);
  ASSERT_TRUE(peer.ready());
  Received<std::vector<DBusValue>> received;
  auto subscription = watch(received);
  ASSERT_TRUE(peer.emit(path, interface, "Happened", [](sd_bus_message* m) {
    return sd_bus_message_append(m, "sasbua{sv}ixv(ii)dotyn", "first", 2, "a", "b", 1, 7u, 1,
                                 "key", "u", 3u, -3, std::int64_t{-9}, "s", "inside", 1, 2, 1.5,
                                 "/a/b", std::uint64_t{12}, std::uint8_t{4}, std::int16_t{5});
  }));
  const std::vector<DBusValue> expected{
      std::string("first"), std::monostate{}, true, std::uint32_t{7}, std::monostate{},
      std::int32_t{-3},     std::int64_t{-9}, std::string("inside"), std::monostate{}, 1.5,
      std::string("/a/b"),  std::uint64_t{12}, std::monostate{}, std::monostate{}};
  const auto seen = received.waitFor(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.front(), expected);
}

TEST_F(SignalsOnABus, OnlyTheNamedMemberIsReportedAndDroppingTheWatchEndsIt) {
  BusPeer peer(bus.address(), service);
  ASSERT_TRUE(peer.ready());
  Received<std::vector<DBusValue>> happened, other;
  auto first = watch(happened);
  auto second = watch(other, "Other");
  ASSERT_TRUE(peer.emitBool(path, interface, "Happened", true));
  // Delivered before the watch goes, so only the later signal can be the one dropped.
  ASSERT_EQ(happened.waitFor(1), (std::vector<std::vector<DBusValue>>{{true}}));
  first.reset();
  ASSERT_TRUE(peer.emitBool(path, interface, "Happened", false));
  ASSERT_TRUE(peer.emitBool(path, interface, "Other", true));
  EXPECT_EQ(other.waitFor(1), (std::vector<std::vector<DBusValue>>{{true}}));
  EXPECT_EQ(happened.now(), (std::vector<std::vector<DBusValue>>{{true}}));
}

// The threads of this process named as a bus connection's worker.
std::set<pid_t> busWorkers() {
  std::set<pid_t> found;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "ombrel-bus")
      found.insert(static_cast<pid_t>(std::stol(task.path().filename().string())));
  }
  return found;
}

// The thread's context switches so far: each time it went to sleep or was put aside.
long switchesOf(pid_t thread) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  long total = 0;
  for (std::string line; std::getline(status, line);) {
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"})
      if (line.rfind(key, 0) == 0) total += std::stol(line.substr(std::string(key).size()));
  }
  return total;
}

TEST_F(SignalsOnABus, AConnectionsWorkerWakesForWhatComesAndNotWithTheClock) {
  BusPeer peer(bus.address(), service);
  ASSERT_TRUE(peer.ready());
  const std::set<pid_t> before = busWorkers();
  auto watched = DBusConnection::openAddress(bus.address());
  ASSERT_TRUE(watched);
  std::set<pid_t> mine;
  for (pid_t thread : busWorkers())
    if (!before.count(thread)) mine.insert(thread);
  ASSERT_EQ(mine.size(), 1u) << "the connection's worker thread";
  const pid_t worker = *mine.begin();

  Received<std::vector<DBusValue>> received;
  auto subscription = watched->watchSignal(service, path, interface, "Happened",
                                           [&received](const std::vector<DBusValue>& arguments) {
                                             received.add(arguments);
                                           });
  // One delivered, so the worker has dispatched and gone back to its wait.
  ASSERT_TRUE(peer.emitBool(path, interface, "Happened", true));
  ASSERT_EQ(received.waitFor(1).size(), 1u);

  // At rest nothing comes: the worker stays asleep however long the span. The span only gives
  // a worker woken by the clock the time to show it; nothing waits on it.
  const long atRest = switchesOf(worker);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LE(switchesOf(worker) - atRest, 1) << "the worker woke with nothing to do";

  // Each signal and each call of another thread wakes it a few times at most.
  constexpr long rounds = 20;
  const long busy = switchesOf(worker);
  for (long round = 0; round < rounds; ++round) {
    ASSERT_TRUE(peer.emitBool(path, interface, "Happened", round % 2 == 0));
    ASSERT_EQ(received.waitFor(static_cast<std::size_t>(round) + 2).size(),
              static_cast<std::size_t>(round) + 2);
    EXPECT_TRUE(watched->hasOwner(service));
  }
  EXPECT_LE(switchesOf(worker) - busy, 4 * rounds + 2);

  // Dropping the connection wakes and ends its worker.
  subscription.reset();
  watched.reset();
  EXPECT_FALSE(busWorkers().count(worker));
}

}  // namespace
}  // namespace ombrel
