#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <memory>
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

}  // namespace
}  // namespace ombrel
