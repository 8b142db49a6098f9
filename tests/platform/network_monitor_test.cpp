#include "platform/network_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/idle_time.h"
#include "support/bus_peer.h"
#include "support/private_bus.h"
#include "support/test_support.h"

namespace ombrel {

// A failure shows the path in words.
[[maybe_unused]] void PrintTo(const NetworkPath& path, std::ostream* out) {
  *out << (path.online ? "online" : "offline") << (path.expensive ? ", expensive" : ", cheap");
}

namespace {

using namespace std::chrono_literals;

// What a monitor reported, recorded as every bus watcher's reports are.
class Reports : public testing::Received<NetworkPath> {
 public:
  NetworkMonitor::Handler handler() {
    return [this](const NetworkPath& path) { add(path); };
  }
};

TEST(NetworkManagerPath, OnlineAndExpensiveFromItsValues) {
  struct Case {
    std::optional<std::uint32_t> connectivity, state, metered;
    NetworkPath path;
  };
  const std::vector<Case> table{
      {4, 70, 2, {true, false}},   {4, 70, 1, {true, true}},    {4, 70, 3, {true, true}},
      {4, 70, 4, {true, false}},   {1, 20, 2, {false, true}},   {2, 60, 2, {false, true}},
      {0, 70, 2, {true, false}},   {0, 50, 2, {false, true}},   {{}, {}, {}, {false, true}},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Case& c = table[i];
    EXPECT_EQ(NetworkManagerMonitor::pathFor(c.connectivity, c.state, c.metered), c.path) << i;
  }
}

TEST(NetworkManagerMonitor, WithoutABusTheNetworkIsUsableAndCheap) {
  NetworkManagerMonitor monitor(nullptr, false);
  Reports reports;
  monitor.start(reports.handler());
  EXPECT_EQ(reports.now(), (std::vector<NetworkPath>{{true, false}}));
}

class NetworkManagerOnABus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    connection = DBusConnection::openAddress(bus.address());
    ASSERT_TRUE(connection) << bus.address();
  }

  testing::PrivateBus bus;
  std::shared_ptr<DBusConnection> connection;
};

TEST_F(NetworkManagerOnABus, NobodyOwningTheNameCountsAsNoNetworkManager) {
  NetworkManagerMonitor monitor(connection);
  Reports reports;
  monitor.start(reports.handler());
  EXPECT_EQ(reports.now(), (std::vector<NetworkPath>{{true, false}}));
  EXPECT_FALSE(isLowPowerModeEnabled(connection));
}

TEST_F(NetworkManagerOnABus, ReadsTheValuesThenFollowsMeteredAndConnectivity) {
  testing::StandInNetworkManager manager(bus.address());
  ASSERT_TRUE(manager.ready());
  NetworkManagerMonitor monitor(connection);
  Reports reports;
  monitor.start(reports.handler());
  ASSERT_EQ(reports.waitFor(1), (std::vector<NetworkPath>{{true, false}}));
  manager.set(4, 70, 1);
  ASSERT_EQ(reports.waitFor(2).back(), (NetworkPath{true, true}));
  manager.set(1, 20, 2);
  ASSERT_EQ(reports.waitFor(3).back(), (NetworkPath{false, true}));
  manager.set(4, 70, 2);
  EXPECT_EQ(reports.waitFor(4).back(), (NetworkPath{true, false}));
}

// A NetworkManager that owns its name may take long to answer, or never does: the start waits
// on none of its answers, reports nothing until all three came, and then what they say. A
// change it announces before then comes with them, not as a path of its own.
TEST_F(NetworkManagerOnABus, TheStartWaitsOnNoAnswerAndReportsTheAnswersWhenTheyCome) {
  testing::StandInNetworkManager manager(bus.address());
  ASSERT_TRUE(manager.ready());
  NetworkManagerMonitor monitor(connection);
  Reports reports;
  {
    const auto silent = manager.hold();
    monitor.start(reports.handler());
    // Returned while the stand-in can answer nothing.
    EXPECT_EQ(reports.now(), std::vector<NetworkPath>{});
    manager.set(4, 70, 1);
  }
  ASSERT_EQ(reports.waitFor(1), (std::vector<NetworkPath>{{true, true}}));
  manager.set(1, 20, 2);
  EXPECT_EQ(reports.waitFor(2), (std::vector<NetworkPath>{{true, true}, {false, true}}));
}

TEST_F(NetworkManagerOnABus, SignalsFromAnotherSenderAreIgnored) {
  testing::StandInNetworkManager manager(bus.address());
  testing::StandInNetworkManager impostor(bus.address(), false);
  ASSERT_TRUE(manager.ready() && impostor.ready());
  NetworkManagerMonitor monitor(connection);
  Reports reports;
  monitor.start(reports.handler());
  ASSERT_EQ(reports.waitFor(1), (std::vector<NetworkPath>{{true, false}}));
  impostor.announce(1, 1);
  // The real service's change comes after the lie on the same bus, so once it arrives the
  // lie would have arrived too.
  manager.set(4, 70, 3);
  std::vector<NetworkPath> seen = reports.waitFor(2);
  EXPECT_EQ(seen, (std::vector<NetworkPath>{{true, false}, {true, true}}));
}

TEST(IdleTime, WithoutADisplayNothingIsKnown) {
  testing::ScopedEnv display("DISPLAY", std::nullopt);
  EXPECT_EQ(secondsSinceLastInput(), 0);
}

}  // namespace
}  // namespace ombrel
