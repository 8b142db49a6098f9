// An object the app's own bus client serves, called by a plain sd-bus caller on a private bus:
// what it is asked arrives whole, whatever the types, its answer goes back as written, and a
// method it doesn't have, an error or a handler that throws each reach the caller as an error;
// an answer kept for later goes back from another thread, and one dropped unsent as an error.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dbus.h"
#include "support/private_bus.h"

namespace ombrel {
namespace {

constexpr const char* path = "/org/example/Object";
constexpr const char* interface = "org.example.Object";
// A hang guard; the object answers at once.
constexpr std::uint64_t callLimit = 20'000'000;

// Holds two separate connections to one private bus: `connection` serves the object and `caller`
// asks it, so each call and answer crosses the bus as real messages.
class ServedObject : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    connection = DBusConnection::openAddress(bus.address());
    ASSERT_TRUE(connection);
    name = connection->uniqueName();
    // A unique name starts with a colon, as in ":1.5". No well-known name is requested, so the
    // tests address the object by this one.
    ASSERT_EQ(name.rfind(':', 0), 0u) << name;
    caller = testing::connectStandIn(bus.address(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(caller);
  }
  void TearDown() override {
    // Teardown also runs after a skip or a failed assertion in SetUp, when no caller was connected
    // yet.
    if (caller) sd_bus_flush_close_unref(caller);
  }

  // Calls `member` with what `append` adds; the reply, or the error's name.
  std::pair<sd_bus_message*, std::string> call(const char* member,
                                               const std::function<int(sd_bus_message*)>& append) {
    sd_bus_message* message = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::string failed;
    // The order matters: `append` runs only once the message exists, and a negative result from
    // either step means that nothing is sent.
    if (sd_bus_message_new_method_call(caller, &message, name.c_str(), path, interface, member) <
            0 ||
        append(message) < 0) {
      failed = "not sent";
    } else if (sd_bus_call(caller, message, callLimit, &error, &reply) < 0) {
      failed = error.name ? error.name : "failed";
      // Written only when an error carries a text, so after a call without one it still holds the
      // text of an earlier failure.
      if (error.message) lastMessage = error.message;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(message);
    // The reply's reference passes to the test, which must unref it; on failure it is null and the
    // second member is not empty.
    return {reply, failed};
  }

  testing::PrivateBus bus;
  std::shared_ptr<DBusConnection> connection;
  std::string name;
  sd_bus* caller = nullptr;
  std::string lastMessage;
  // Guards asked, which the bus's thread writes.
  std::mutex lock;
  std::vector<DBusConnection::IncomingCall> asked;
};

TEST_F(ServedObject, WhatItIsAskedArrivesWholeAndItsAnswerGoesBackAsWritten) {
  auto served = connection->serve(
      path,
      [this](
          const DBusConnection::IncomingCall& incoming) -> std::optional<DBusConnection::Answer> {
        std::scoped_lock hold(lock);
        // Recorded before the member is checked, so a call that is then refused would be counted
        // too.
        asked.push_back(incoming);
        if (incoming.member != "Echo") return std::nullopt;
        // Sending the arguments straight back makes the reply test the writing of the same types
        // whose reading `asked` shows.
        return DBusConnection::Answer{.values = incoming.arguments, .error = {}, .message = {}};
      });
  ASSERT_TRUE(served);
  const std::uint8_t bytes[] = {1, 2, 250};
  const auto [reply, failed] = call("Echo", [&](sd_bus_message* m) {
    // The first 2 counts the structures: (7, "seven", a variant holding the u 7) and (-1, "none",
    // a variant holding an `as` of 2 texts, "a" and "b").
    int r =
        sd_bus_message_append(m, "a(isv)", 2, 7, "seven", "u", 7u, -1, "none", "as", 2, "a", "b");
    if (r >= 0) r = sd_bus_message_append_array(m, 'y', bytes, sizeof bytes);
    // One dictionary entry, "k" with a variant holding the x -5, then the boolean and the path.
    // The cast matters: a variadic call converts nothing, and "x" reads 64 bits.
    if (r >= 0) r = sd_bus_message_append(m, "a{sv}bo", 1, "k", "x", std::int64_t{-5}, 1, "/a/b");
    return r;
  });
  ASSERT_EQ(failed, "");
  ASSERT_NE(reply, nullptr);
  {
    // The handler filled `asked` on another thread, so it is read under the same lock although the
    // call has returned.
    std::scoped_lock hold(lock);
    ASSERT_EQ(asked.size(), 1u);
    const DBusConnection::IncomingCall& got = asked.front();
    EXPECT_EQ(got.interface, interface);
    EXPECT_EQ(got.sender.rfind(':', 0), 0u);
    // One argument for each complete type sent: a(isv), ay, a{sv}, b and o.
    ASSERT_EQ(got.arguments.size(), 5u);
    EXPECT_EQ(got.arguments[0].signature, "a(isv)");
    ASSERT_EQ(got.arguments[0].items.size(), 2u);
    EXPECT_EQ(got.arguments[0].items[0].items[1].value, DBusValue(std::string("seven")));
    // Second structure, third field: a variant, whose single item is the array it holds.
    EXPECT_EQ(got.arguments[0].items[1].items[2].items.at(0).texts(),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(got.arguments[1].bytes, (std::vector<std::uint8_t>{1, 2, 250}));
    EXPECT_EQ(got.arguments[2].signature, "a{sv}");
    // The path down is the first entry, its second half (the variant), and then the value inside
    // that variant.
    EXPECT_EQ(got.arguments[2].items.at(0).items.at(1).items.at(0).value,
              DBusValue(std::int64_t{-5}));
    EXPECT_EQ(got.arguments[3], DBusData::of(true));
    EXPECT_EQ(got.arguments[4], DBusData::objectPath("/a/b"));
  }
  // Read back as it was sent.
  std::int32_t first = 0;
  const char* word = nullptr;
  std::uint32_t seven = 0;
  EXPECT_GT(sd_bus_message_enter_container(reply, 'a', "(isv)"), 0);
  EXPECT_GT(sd_bus_message_read(reply, "(isv)", &first, &word, "u", &seven), 0);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(std::string(word), "seven");
  EXPECT_EQ(seven, 7u);
  // The second structure has to be passed over as well, since sd-bus refuses to leave an array
  // that still has unread elements.
  EXPECT_GE(sd_bus_message_skip(reply, "(isv)"), 0);
  EXPECT_GE(sd_bus_message_exit_container(reply), 0);
  const void* back = nullptr;
  std::size_t size = 0;
  // `back`, like the strings read from the reply, points into the message itself, so it is used
  // before the unref below.
  EXPECT_GE(sd_bus_message_read_array(reply, 'y', &back, &size), 0);
  ASSERT_EQ(size, sizeof bytes);
  EXPECT_EQ(static_cast<const std::uint8_t*>(back)[2], 250);
  const char* key = nullptr;
  std::int64_t n = 0;
  int flag = 0;
  const char* object = nullptr;
  EXPECT_GT(sd_bus_message_read(reply, "a{sv}bo", 1, &key, "x", &n, &flag, &object), 0);
  EXPECT_EQ(n, -5);
  EXPECT_EQ(std::string(object), "/a/b");
  sd_bus_message_unref(reply);
}

TEST_F(ServedObject, AnUnknownMethodAnErrorAndAThrowReachTheCallerAsErrors) {
  auto served = connection->serve(
      path,
      [](const DBusConnection::IncomingCall& incoming) -> std::optional<DBusConnection::Answer> {
        if (incoming.member == "Refuse")
          return DBusConnection::Answer{
              .values = {}, .error = "org.example.Error.Refused", .message = "No."};
        // The exception's text becomes the error's message, which the last check on `lastMessage`
        // relies on.
        if (incoming.member == "Throw") throw std::runtime_error("The handler failed.");
        return std::nullopt;
      });
  ASSERT_TRUE(served);
  auto none = [](sd_bus_message*) { return 0; };
  EXPECT_EQ(call("Missing", none).second, "org.freedesktop.DBus.Error.UnknownMethod");
  EXPECT_EQ(call("Refuse", none).second, "org.example.Error.Refused");
  EXPECT_EQ(lastMessage, "No.");
  EXPECT_EQ(call("Throw", none).second, "org.freedesktop.DBus.Error.Failed");
  EXPECT_EQ(lastMessage, "The handler failed.");
  // Dropped, it is served no more.
  served.reset();
  // Only the handler's own error is ruled out; which error a path without an object gives is left
  // open.
  EXPECT_NE(call("Refuse", none).second, "org.example.Error.Refused");
}

TEST_F(ServedObject, AnAnswerKeptForLaterGoesBackFromAnotherThreadAndOneDroppedFails) {
  std::condition_variable keptOne;
  // Declared before `served` and the answering thread, so it outlives both, which use it by
  // reference.
  std::vector<std::pair<std::string, std::unique_ptr<DBusConnection::LaterAnswer>>> kept;
  std::optional<DBusConnection::IncomingCall> copy;
  auto served = connection->serve(
      path,
      [&](const DBusConnection::IncomingCall& incoming) -> std::optional<DBusConnection::Answer> {
        std::unique_ptr<DBusConnection::LaterAnswer> later =
            incoming.answerLater ? incoming.answerLater() : nullptr;
        std::scoped_lock hold(lock);
        // The copy takes `answerLater` along, so the end of the test can try it after the handler
        // has returned.
        copy = incoming;
        if (incoming.answerLater && incoming.answerLater())
          ADD_FAILURE() << "the call was kept twice";
        // Stored even when null, so the thread still counts the call and goes on to the next.
        kept.emplace_back(incoming.member, std::move(later));
        keptOne.notify_all();
        // Kept, this is not sent: an unknown method's error would reach the caller otherwise.
        return std::nullopt;
      });
  ASSERT_TRUE(served);
  // The answers come from a thread of the test's, once each call was kept.
  std::jthread answering([&](std::stop_token stop) {
    // `done` is both the number of calls taken and the index of the next: with "Later" taken it is
    // 1, and the wait holds until `kept` has 2.
    for (std::size_t done = 0; done < 2;) {
      std::unique_ptr<DBusConnection::LaterAnswer> later;
      std::string member;
      {
        std::unique_lock hold(lock);
        // The wait is cut into 100 ms spans because a stop request does not notify `keptOne`;
        // without them, a test that fails early would hang joining this thread.
        keptOne.wait_for(hold, std::chrono::milliseconds(100), [&] { return kept.size() > done; });
        if (stop.stop_requested()) return;
        if (kept.size() <= done) continue;
        member = kept[done].first;
        // Moved out under the lock but sent after it is released, so sending never holds up the
        // handler. For "Drop", `later` is destroyed unsent at the end of this round, which is what
        // produces the caller's error.
        later = std::move(kept[done].second);
        ++done;
      }
      if (!later) continue;
      if (member == "Later")
        later->send({.values = {DBusData::text("later")}, .error = {}, .message = {}});
      // "Drop" goes unsent.
    }
  });
  auto none = [](sd_bus_message*) { return 0; };
  const auto [reply, failed] = call("Later", none);
  ASSERT_EQ(failed, "");
  const char* text = nullptr;
  ASSERT_GT(sd_bus_message_read(reply, "s", &text), 0);
  EXPECT_EQ(std::string(text), "later");
  sd_bus_message_unref(reply);
  EXPECT_EQ(call("Drop", none).second, "org.freedesktop.DBus.Error.Failed");
  EXPECT_EQ(lastMessage, "The call was left unanswered.");
  // A call kept past its handler keeps nothing.
  std::scoped_lock hold(lock);
  ASSERT_TRUE(copy && copy->answerLater);
  EXPECT_EQ(copy->answerLater(), nullptr);
}

TEST_F(ServedObject, ASignalOfAnyValuesReachesAListener) {
  std::mutex heard;
  std::vector<std::uint32_t> revisions;
  // The connection listens to its own unique name, so the signal it emits below comes back to it
  // through the bus.
  auto watch = connection->watchSignal(name, path, interface, "Changed",
                                       [&](const std::vector<DBusValue>& arguments) {
                                         std::scoped_lock hold(heard);
                                         if (!arguments.empty())
                                           if (auto n = dbusUnsigned(arguments[0]))
                                             revisions.push_back(static_cast<std::uint32_t>(*n));
                                       });
  ASSERT_TRUE(watch);
  ASSERT_TRUE(connection->emitValues(
      path, interface, "Changed",
      {DBusData::of(std::uint32_t{4}), DBusData::structure({DBusData::of(std::int32_t{1})})}));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    {
      std::scoped_lock hold(heard);
      // Leaving the block on each round releases the lock before the sleep, so the listener can
      // add its value.
      if (!revisions.empty()) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the signal never came";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The structure sent as second argument must not disturb the first: the 4 arrives, and just
  // once.
  EXPECT_EQ(revisions, std::vector<std::uint32_t>{4});
}

}  // namespace
}  // namespace ombrel
