// The desktop look against a stand-in desktop portal on a private bus: what its settings read
// as, the older Read call, and the changes it announces.
#include "platform/desktop_look.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "support/bus_peer.h"
#include "support/late_service.h"
#include "support/private_bus.h"

namespace ombrel {
namespace {

using testing::BusPeer;
using testing::Received;

using Setting = std::variant<bool, std::uint32_t, std::string>;
using Settings = std::map<std::pair<std::string, std::string>, Setting>;

// Appends the value as one variant typed after the alternative it holds: b for a bool, u for a
// number, s for a string. Gives back sd-bus's result, negative on failure.
int appendSetting(sd_bus_message* m, const Setting& value) {
  if (const bool* flag = std::get_if<bool>(&value))
    return sd_bus_message_append(m, "v", "b", *flag);
  if (const auto* n = std::get_if<std::uint32_t>(&value))
    return sd_bus_message_append(m, "v", "u", *n);
  return sd_bus_message_append(m, "v", "s", std::get<std::string>(value).c_str());
}

// Owns the portal's name and serves its settings; an older portal answers only Read, with
// the value wrapped in a second variant.
class StandInPortal {
 public:
  // On a failed connection bus_ stays null and the constructor returns early, with no object, name
  // or thread; ready() tells the test.
  StandInPortal(const std::string& address, Settings settings, bool older)
      : settings_(std::move(settings)), older_(older) {
    if (sd_bus_new(&bus_) < 0) return;
    if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
        sd_bus_start(bus_) < 0) {
      sd_bus_unref(bus_);
      bus_ = nullptr;
      return;
    }
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("ReadOne", "ss", "v", &StandInPortal::onReadOne, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Read", "ss", "v", &StandInPortal::onRead, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("SettingChanged", "ssv", 0), SD_BUS_VTABLE_END};
    // Object first, then name, then thread: whoever finds the portal by its name also finds its
    // methods, and calls are served from the moment the thread starts.
    sd_bus_add_object_vtable(bus_, &slot_, DesktopLookWatch::path, DesktopLookWatch::interface,
                             vtable, this);
    sd_bus_request_name(bus_, DesktopLookWatch::service, 0);
    worker_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        {
          // The lock covers settings_ as well as the connection, because answer runs inside
          // sd_bus_process and change writes the map from the test's thread.
          std::scoped_lock guard(lock_);
          while (sd_bus_process(bus_, nullptr) > 0) {
          }
        }
        // Up to 50 ms without the lock, which is when change gets its turn.
        sd_bus_wait(bus_, 50'000);
      }
    });
  }
  ~StandInPortal() {
    // Stops and joins the thread before the slot and the connection it dispatches on are released.
    worker_ = {};
    sd_bus_slot_unref(slot_);
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  bool ready() const { return bus_ != nullptr; }

  // Stores the value before announcing it, so a client that reads again after the signal gets the
  // new one. It announces even a value equal to the old one, which the test of followed changes
  // relies on.
  void change(const std::string& space, const std::string& key, const Setting& value) {
    std::scoped_lock guard(lock_);
    settings_[{space, key}] = value;
    sd_bus_message* m = nullptr;
    // Built piece by piece because the variant's type is known only at run time, through
    // appendSetting.
    sd_bus_message_new_signal(bus_, &m, DesktopLookWatch::path, DesktopLookWatch::interface,
                              "SettingChanged");
    sd_bus_message_append(m, "ss", space.c_str(), key.c_str());
    appendSetting(m, value);
    sd_bus_send(bus_, m, nullptr);
    sd_bus_message_unref(m);
    // Pushes the signal out now instead of leaving it queued for the dispatch thread.
    sd_bus_flush(bus_);
  }

 private:
  // Shared by ReadOne and Read: looks up the namespace and key and replies with the value. A
  // setting that isn't in the map gets the portal's NotFound error, so the caller has an answer
  // and not a silence.
  static int answer(sd_bus_message* m, void* data, bool wrapped, sd_bus_error* error) {
    auto* self = static_cast<StandInPortal*>(data);
    const char *space = nullptr, *key = nullptr;
    if (sd_bus_message_read(m, "ss", &space, &key) < 0) return -EINVAL;
    auto found = self->settings_.find({space, key});
    if (found == self->settings_.end()) {
      sd_bus_error_set(error, "org.freedesktop.portal.Error.NotFound",
                       "Requested setting not found");
      return -ENOENT;
    }
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(m, &reply) < 0) return -ENOMEM;
    // With wrapped, a contrast of 1 goes out as a variant holding a variant holding the number 1;
    // without it, as a single variant holding 1.
    if (wrapped) sd_bus_message_open_container(reply, 'v', "v");
    appendSetting(reply, found->second);
    if (wrapped) sd_bus_message_close_container(reply);
    // With a null bus sd-bus sends on the connection the message belongs to. Sending takes its own
    // reference, so the one held here is dropped next.
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
  }
  static int onReadOne(sd_bus_message* m, void* data, sd_bus_error* error) {
    // An older portal is played by refusing ReadOne as an unknown method, which is the client's
    // cue to try Read.
    if (static_cast<StandInPortal*>(data)->older_) {
      sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_METHOD, "No such method");
      return -EBADR;
    }
    return answer(m, data, false, error);
  }
  static int onRead(sd_bus_message* m, void* data, sd_bus_error* error) {
    return answer(m, data, true, error);
  }

  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  std::recursive_mutex lock_;
  Settings settings_;
  bool older_ = false;
  std::jthread worker_;
};

// Namespace and key together, in the form Settings uses for its own keys, so the cases can name a
// setting by one word.
const std::pair<std::string, std::string> contrast{DesktopLookWatch::contrastNamespace,
                                                   DesktopLookWatch::contrastKey};
const std::pair<std::string, std::string> animations{DesktopLookWatch::motionNamespace,
                                                     DesktopLookWatch::motionKey};

class DesktopLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    connection = DBusConnection::openAddress(bus.address());
    ASSERT_TRUE(connection);
  }
  testing::PrivateBus bus;
  // Comes after bus so that it is destroyed first, while the bus is still there.
  std::shared_ptr<DBusConnection> connection;
};

TEST_F(DesktopLookTest, ThePortalsSettingsReadAsTheLook) {
  struct Case {
    const char* name;
    Settings settings;
    bool older;
    DesktopLook expected;
  };
  // The motion setting is inverted: animations false reads as reduceMotion true. For contrast, 1
  // means high, while 0 and the unknown 2 leave the default. A missing or wrongly typed setting
  // also leaves its field at the default.
  const Case cases[] = {
      {"no preference, animations on", {{contrast, 0u}, {animations, true}}, false, {}},
      {"high contrast, animations off",
       {{contrast, 1u}, {animations, false}},
       false,
       {.highContrast = true, .reduceMotion = true}},
      {"an unknown contrast value is no preference", {{contrast, 2u}}, false, {}},
      {"settings of the wrong type change nothing",
       {{contrast, std::string("high")}, {animations, std::string("off")}},
       false,
       {}},
      {"a portal without the settings", {}, false, {}},
      {"an older portal answers through Read",
       {{contrast, 1u}, {animations, false}},
       true,
       {.highContrast = true, .reduceMotion = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round makes a new portal under the same name; the last one gave the name up when its
    // connection closed at the end of its round.
    StandInPortal portal(bus.address(), c.settings, c.older);
    ASSERT_TRUE(portal.ready());
    // Declared before the watch, whose callback holds a reference to it, so it is destroyed after
    // the watch.
    Received<DesktopLook> read;
    DesktopLookWatch watch(connection, nullptr,
                           [&read](const DesktopLook& look) { read.add(look); });
    // The read runs in the background, so current() is compared only after the watch has said that
    // it is done.
    const auto looks = read.waitFor(1);
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(looks[0], c.expected);
    EXPECT_EQ(watch.current(), c.expected);
  }
}

// Owns the portal's name and answers nothing it is asked, as a portal that hangs.
int unanswered(sd_bus_message*, void* data, sd_bus_error*) {
  // Atomic because the serving thread counts while the test's thread reads the total.
  ++*static_cast<std::atomic<int>*>(data);
  // A positive result tells sd-bus the message was handled, so it sends no error of its own and
  // the caller is left waiting.
  return 1;
}

// Asked once: a portal that gave no answer to ReadOne gives none to Read or to the next
// setting, and each would cost the app's whole bound again.
TEST_F(DesktopLookTest, APortalThatSaysNothingIsAskedOnce) {
  std::atomic<int> asked{0};
  static const sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("ReadOne", "ss", "v", unanswered, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("Read", "ss", "v", unanswered, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};
  sd_bus* portal =
      testing::connectStandIn(bus.address(), DesktopLookWatch::service, DesktopLookWatch::path,
                              DesktopLookWatch::interface, vtable, &asked);
  ASSERT_TRUE(portal);
  // Has to outlive the serving thread that locks it, hence its place before the jthread.
  std::recursive_mutex lock;
  std::jthread serving = testing::serveStandIn(portal, lock);
  Received<DesktopLook> read;
  // The bound is cut to 300 ms to keep the test short. The read still ends with its callback when
  // the bound passes, and the look stays the default.
  DesktopLookWatch watch(
      connection, nullptr, [&read](const DesktopLook& look) { read.add(look); },
      std::chrono::milliseconds(300));
  ASSERT_EQ(read.waitFor(1).size(), 1u);
  EXPECT_EQ(watch.current(), DesktopLook{});
  // Two settings, each tried through ReadOne and then Read, would make four calls and about 1.2 s
  // of waiting at this bound.
  EXPECT_EQ(asked.load(), 1);
  // The thread is joined before the connection it serves is closed.
  serving.request_stop();
  serving.join();
  sd_bus_flush_close_unref(portal);
}

TEST_F(DesktopLookTest, WithoutAPortalOrABusTheLookIsTheDefault) {
  Received<DesktopLook> read;
  // Both watches below report to the same list, so the count is one after the first and two after
  // the second.
  const auto tell = [&read](const DesktopLook& look) { read.add(look); };
  DesktopLookWatch onBus(connection, nullptr, tell);
  ASSERT_EQ(read.waitFor(1).size(), 1u);
  EXPECT_EQ(onBus.current(), DesktopLook{});
  DesktopLookWatch noBus(nullptr, nullptr, tell);
  // Uses now and not waitFor: without a bus the callback must have run before the constructor
  // returned.
  EXPECT_EQ(read.now().size(), 2u) << "without a bus the look is read at once";
  EXPECT_EQ(noBus.current(), DesktopLook{});
}

TEST_F(DesktopLookTest, ThePortalsChangesAreFollowedAndAnImpostorsAreNot) {
  StandInPortal portal(bus.address(), {{contrast, 0u}, {animations, true}}, false);
  ASSERT_TRUE(portal.ready());
  Received<DesktopLook> seen;
  Received<DesktopLook> read;
  DesktopLookWatch watch(
      connection, [&seen](const DesktopLook& look) { seen.add(look); },
      [&read](const DesktopLook& look) { read.add(look); });
  // The first read has to be over before anything changes, or its values could mix with the
  // announced ones.
  ASSERT_EQ(read.waitFor(1).size(), 1u);
  ASSERT_EQ(watch.current(), DesktopLook{});

  BusPeer impostor(bus.address(), std::nullopt);
  ASSERT_TRUE(impostor.ready());
  // Sends contrast 1 with the portal's own path, interface and signal name, so the sender is all
  // that tells it apart. A watch that took it at once would report high contrast before the motion
  // change, and the list below would start with a different look.
  ASSERT_TRUE(impostor.emit(
      DesktopLookWatch::path, DesktopLookWatch::interface, "SettingChanged", [](sd_bus_message* m) {
        return sd_bus_message_append(m, "ssv", DesktopLookWatch::contrastNamespace,
                                     DesktopLookWatch::contrastKey, "u", 1u);
      }));
  // An unrelated setting and a same value announce nothing.
  portal.change("org.gnome.desktop.interface", "clock-format", std::string("24h"));
  portal.change(animations.first, animations.second, true);
  // Of the portal's four changes the last two alter the look: animations off gives reduced motion,
  // then contrast 1 adds high contrast. Hence two entries in seen.
  portal.change(animations.first, animations.second, false);
  portal.change(contrast.first, contrast.second, 1u);
  const auto looks = seen.waitFor(2);
  const std::vector<DesktopLook> expected{{.highContrast = false, .reduceMotion = true},
                                          {.highContrast = true, .reduceMotion = true}};
  // Compares the whole list. The unrelated and the repeated setting were sent first on the same
  // connection, so an announcement for either would stand ahead of these two.
  EXPECT_EQ(looks, expected);
  EXPECT_EQ(watch.current(), expected.back());
}

using Clock = std::chrono::steady_clock;

// The watch is made at once however late the portal answers, and takes the answers when they
// come; one that never answers leaves the look the default, is asked once, and holds no one:
// the watch ends at once with its read still out.
TEST_F(DesktopLookTest, ALatePortalHoldsNoOneAndItsAnswersAreTakenWhenTheyCome) {
  const DesktopLook taken{.highContrast = true, .reduceMotion = true};
  {
    SCOPED_TRACE("answers 2.5 s late");
    auto portal = testing::lateLookPortal(bus.address(), std::chrono::milliseconds(2500));
    ASSERT_TRUE(portal->ready());
    Received<DesktopLook> seen;
    Received<DesktopLook> read;
    const Clock::time_point start = Clock::now();
    DesktopLookWatch watch(
        connection, [&seen](const DesktopLook& look) { seen.add(look); },
        [&read](const DesktopLook& look) { read.add(look); });
    // A watch that waited would be made only once the portal answered.
    EXPECT_EQ(portal->answered(), 0)
        << "the watch waited for the portal, "
        << std::chrono::duration<double>(Clock::now() - start).count() << " s";
    // Until the answers come the look is the default, and the caller can already ask for it.
    EXPECT_EQ(watch.current(), DesktopLook{});
    const auto looks = read.waitFor(1);
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(looks[0], taken);
    // The answers are taken one by one: contrast first gives high contrast alone, then motion
    // completes the look. Both changes were told before the read was, so now is enough here.
    EXPECT_EQ(seen.now(), (std::vector<DesktopLook>{{.highContrast = true}, taken}));
  }
  {
    SCOPED_TRACE("never answers");
    auto portal = testing::lateLookPortal(bus.address(), std::nullopt);
    ASSERT_TRUE(portal->ready());
    // Lives outside the inner block so that a callback arriving after the watch has ended would
    // still be recorded and fail the check below.
    Received<DesktopLook> read;
    {
      const Clock::time_point start = Clock::now();
      DesktopLookWatch watch(connection, nullptr,
                             [&read](const DesktopLook& look) { read.add(look); });
      // Makes sure the request has reached the portal, so the watch really ends with a read still
      // out and not before it began one.
      ASSERT_TRUE(portal->waitForAsked(1, std::chrono::seconds(20)));
      EXPECT_EQ(watch.current(), DesktopLook{});
      // One that waited would end at the read's limit, a minute; a busy machine adds seconds.
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(40));
    }
    EXPECT_TRUE(read.now().empty()) << "the read was told of after the watch ended";
    Received<DesktopLook> later;
    // A second watch on the same silent portal, this time with a 300 ms bound, so its read does
    // end and reports the default look.
    DesktopLookWatch watch(
        connection, nullptr, [&later](const DesktopLook& look) { later.add(look); },
        std::chrono::milliseconds(300));
    ASSERT_EQ(later.waitFor(1).size(), 1u);
    EXPECT_EQ(later.now()[0], DesktopLook{});
    // Once for each watch: neither asked Read or the next setting of a portal that said nothing.
    EXPECT_EQ(portal->asked(), 2);
  }
}

}  // namespace
}  // namespace ombrel
