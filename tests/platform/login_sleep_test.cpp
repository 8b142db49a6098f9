/*
 * Drives LogindSleepSource over a private bus on which BusPeer objects play logind, and checks
 * which signals reach its handler, as true for going to sleep and false for waking. Where signals
 * must be ignored, the unwanted ones are sent first and a genuine one last, and the record must
 * then hold the genuine one alone. Waiting for that last signal replaces a pause of guessed
 * length.
 */
#include "platform/login_sleep.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <memory>
#include <vector>

#include "support/bus_peer.h"
#include "support/private_bus.h"

namespace ombrel {
namespace {

using testing::BusPeer;
using testing::Received;

constexpr const char* logind = LogindSleepSource::service;
constexpr const char* path = LogindSleepSource::path;
constexpr const char* manager = LogindSleepSource::interface;
constexpr const char* member = LogindSleepSource::member;

SleepSource::Handler recordInto(Received<bool>& received) {
  return [&received](bool willSleep) { received.add(willSleep); };
}

TEST(LogindSleepSource, WithoutABusNothingIsEverReported) {
  LogindSleepSource source(nullptr, false);
  bool reported = false;
  source.start([&](bool) { reported = true; });
  source.stop();
  EXPECT_FALSE(reported);
}

class LogindOnABus : public ::testing::Test {
 protected:
  void SetUp() override {
    // Where no private bus can be had the tests are skipped, not failed; the skip returns from
    // SetUp before a connection is opened.
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    connection = DBusConnection::openAddress(bus.address());
    ASSERT_TRUE(connection) << bus.address();
  }

  // Declared before the connection and so destroyed after it: the bus outlives the fixture's hold
  // on its client.
  testing::PrivateBus bus;
  std::shared_ptr<DBusConnection> connection;
};

TEST_F(LogindOnABus, SleepThenWakeAreReportedInOrder) {
  BusPeer login(bus.address(), logind);
  ASSERT_TRUE(login.ready());
  LogindSleepSource source(connection);
  Received<bool> received;
  source.start(recordInto(received));
  ASSERT_TRUE(login.emitBool(path, manager, member, true));
  ASSERT_TRUE(login.emitBool(path, manager, member, false));
  EXPECT_EQ(received.waitFor(2), (std::vector<bool>{true, false}));
}

TEST_F(LogindOnABus, AnImpostorsSignalIsIgnored) {
  BusPeer login(bus.address(), logind);
  // This peer asks for no name. Its signals carry logind's path, interface and member, so only the
  // sender tells them apart.
  BusPeer impostor(bus.address(), std::nullopt);
  ASSERT_TRUE(login.ready() && impostor.ready());
  LogindSleepSource source(connection);
  Received<bool> received;
  source.start(recordInto(received));
  // Broadcast, and sent straight to the listener past its match rules.
  ASSERT_TRUE(impostor.emitBool(path, manager, member, true));
  ASSERT_TRUE(impostor.emitToEveryone(path, manager, member, true));
  // logind's own signal comes after both lies, so once it arrives they would have too.
  ASSERT_TRUE(login.emitBool(path, manager, member, false));
  EXPECT_EQ(received.waitFor(1), (std::vector<bool>{false}));
}

TEST_F(LogindOnABus, LogindStartingAfterTheListenerIsHeard) {
  // Nobody owns logind's name yet when the source starts, so it has to take up an owner that
  // appears later.
  LogindSleepSource source(connection);
  Received<bool> received;
  source.start(recordInto(received));
  BusPeer login(bus.address(), logind);
  ASSERT_TRUE(login.ready());
  ASSERT_TRUE(login.emitBool(path, manager, member, true));
  EXPECT_EQ(received.waitFor(1), (std::vector<bool>{true}));
}

TEST_F(LogindOnABus, AFormerOwnerOfTheNameIsNoLongerHeard) {
  BusPeer former(bus.address(), logind);
  ASSERT_TRUE(former.ready());
  LogindSleepSource source(connection);
  Received<bool> received;
  source.start(recordInto(received));
  // The name has to be free before the second peer can own it.
  ASSERT_TRUE(former.release(logind));
  BusPeer current(bus.address(), logind);
  ASSERT_TRUE(current.ready());
  // Sent past the match rules, so ignoring it depends on the source having followed the name to
  // its new owner.
  ASSERT_TRUE(former.emitToEveryone(path, manager, member, true));
  ASSERT_TRUE(current.emitBool(path, manager, member, false));
  EXPECT_EQ(received.waitFor(1), (std::vector<bool>{false}));
}

TEST_F(LogindOnABus, OtherSignalsAndMalformedArgumentsAreIgnored) {
  BusPeer login(bus.address(), logind);
  ASSERT_TRUE(login.ready());
  LogindSleepSource source(connection);
  Received<bool> received;
  source.start(recordInto(received));
  // Each of these four differs from a genuine signal in one point: another member, another path,
  // the string "true" where a boolean belongs, and no argument at all. Reading any of them as a
  // value would add an entry before the final false.
  ASSERT_TRUE(login.emitBool(path, manager, "PrepareForShutdown", true));
  ASSERT_TRUE(login.emitBool("/org/freedesktop/login1/session/self", manager, member, true));
  ASSERT_TRUE(login.emit(path, manager, member,
                         [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "true"); }));
  ASSERT_TRUE(login.emit(path, manager, member, [](sd_bus_message*) { return 0; }));
  ASSERT_TRUE(login.emitBool(path, manager, member, false));
  EXPECT_EQ(received.waitFor(1), (std::vector<bool>{false}));
}

TEST_F(LogindOnABus, AStoppedSourceReportsNothingAndAStartReplacesTheHandler) {
  BusPeer login(bus.address(), logind);
  ASSERT_TRUE(login.ready());
  LogindSleepSource source(connection);
  Received<bool> first, second;
  source.start(recordInto(first));
  source.stop();
  // Falls between stop and the next start, so no handler may get it.
  ASSERT_TRUE(login.emitBool(path, manager, member, true));
  source.start(recordInto(first));
  // Started again with no stop between: the second handler takes the first one's place, and the
  // false below goes to it alone.
  source.start(recordInto(second));
  ASSERT_TRUE(login.emitBool(path, manager, member, false));
  EXPECT_EQ(second.waitFor(1), (std::vector<bool>{false}));
  EXPECT_TRUE(first.now().empty());
}

}  // namespace
}  // namespace ombrel
