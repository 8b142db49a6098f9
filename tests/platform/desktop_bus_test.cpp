// The app icon's progress and the desktop notifications against stand-in services on a
// private bus: what the signal and the Notify call carry, and the click that comes back.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbus.h"
#include "platform/desktop_notifications.h"
#include "platform/launcher_entry.h"
#include "support/bus_peer.h"
#include "support/private_bus.h"

namespace ombrel {
namespace {

using testing::Received;

// A connection of its own with a dispatch thread, for the stand-ins' C callbacks.
class Peer {
 public:
  // Connects as a bus client and leaves bus_ null when a step fails, which ready() reports. The
  // derived constructors return at a null bus_, so no dispatch thread runs without a connection.
  explicit Peer(const std::string& address) {
    if (sd_bus_new(&bus_) < 0) return;
    if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
        sd_bus_start(bus_) < 0) {
      sd_bus_unref(bus_);
      bus_ = nullptr;
    }
  }
  virtual ~Peer() {
    // Assigning an empty jthread asks the old one to stop and joins it, so the connection is not
    // closed under a running sd_bus_process.
    worker_ = {};
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  void run() {
    worker_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        {
          std::scoped_lock guard(lock);
          while (sd_bus_process(bus_, nullptr) > 0) {
          }
        }
        // Waits outside the lock, for at most 50 ms (the argument is in microseconds), so click
        // can use the connection meanwhile and a stop request is soon seen.
        sd_bus_wait(bus_, 50'000);
      }
    });
  }
  bool ready() const { return bus_ != nullptr; }
  // Ends the dispatch thread; stand-ins call it before they drop their slots.
  void stop() { worker_ = {}; }

  std::recursive_mutex lock;

 protected:
  sd_bus* bus_ = nullptr;

 private:
  std::jthread worker_;
};

// An empty optional means the signal did not carry that key, which is different from a progress of
// 0 or a visible of false.
struct LauncherUpdate {
  std::string uri;
  std::optional<double> progress;
  std::optional<bool> visible;
};

// Listens for the launcher entry signal as a dock does: by interface, from anyone.
class Dock final : public Peer {
 public:
  explicit Dock(const std::string& address) : Peer(address) {
    if (!bus_) return;
    // The call returns once the bus has taken the match, so an update sent after the constructor
    // ends is not missed.
    sd_bus_match_signal(bus_, &slot_, nullptr, nullptr, UnityLauncherEntry::interface, "Update",
                        &Dock::onUpdate, this);
    run();
  }
  ~Dock() override {
    // The thread must end here and not in Peer's destructor, which runs when updates is already
    // gone and onUpdate could still write to it.
    stop();
    sd_bus_slot_unref(slot_);
  }

  Received<LauncherUpdate> updates;

 private:
  // Reads a string and then an array of key and variant pairs, entering each pair in turn until
  // the array is used up. A message of another shape is dropped and adds no update.
  static int onUpdate(sd_bus_message* m, void* data, sd_bus_error*) {
    LauncherUpdate update;
    const char* uri = nullptr;
    if (sd_bus_message_read(m, "s", &uri) < 0) return 0;
    update.uri = uri;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* key = nullptr;
      sd_bus_message_read(m, "s", &key);
      const std::string name = key ? key : "";
      if (name == "progress") {
        double value = 0;
        sd_bus_message_read(m, "v", "d", &value);
        update.progress = value;
      } else if (name == "progress-visible") {
        // sd-bus stores a D-Bus boolean as an int, so a bool here would be too small for what it
        // writes.
        int value = 0;
        sd_bus_message_read(m, "v", "b", &value);
        update.visible = value != 0;
      } else {
        // The value of an unknown key has to be consumed, since a container can't be left before
        // its end.
        sd_bus_message_skip(m, "v");
      }
      sd_bus_message_exit_container(m);
    }
    static_cast<Dock*>(data)->updates.add(update);
    return 0;
  }
  sd_bus_slot* slot_ = nullptr;
};

struct Shown {
  std::string app, title, body;
  std::vector<std::string> actions;
};

// Owns org.freedesktop.Notifications and answers Notify with increasing ids.
class NotificationServer final : public Peer {
 public:
  explicit NotificationServer(const std::string& address) : Peer(address) {
    if (!bus_) return;
    // Static because sd-bus keeps a pointer to the table; the instance reaches onNotify through
    // the userdata argument instead.
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &NotificationServer::onNotify,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("ActionInvoked", "us", 0), SD_BUS_VTABLE_END};
    // The object is added before the name is requested, so a client that finds the service by name
    // also finds its Notify.
    sd_bus_add_object_vtable(bus_, &slot_, FreedesktopNotifications::path,
                             FreedesktopNotifications::service, vtable, this);
    sd_bus_request_name(bus_, FreedesktopNotifications::service, 0);
    run();
  }
  ~NotificationServer() override {
    stop();
    sd_bus_slot_unref(slot_);
  }

  // Runs on the test's thread, hence the lock. The id is sent as given, without a check that
  // Notify ever returned it.
  void click(std::uint32_t id, const char* action) {
    std::scoped_lock guard(lock);
    sd_bus_emit_signal(bus_, FreedesktopNotifications::path, FreedesktopNotifications::service,
                       "ActionInvoked", "us", id, action);
    sd_bus_flush(bus_);
  }

  Received<Shown> shown;

 private:
  static int onNotify(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<NotificationServer*>(data);
    const char *app = nullptr, *icon = nullptr, *title = nullptr, *body = nullptr;
    std::uint32_t replaces = 0;
    if (sd_bus_message_read(m, "susss", &app, &replaces, &icon, &title, &body) < 0) return -EINVAL;
    char** actions = nullptr;
    // sd-bus allocates both the array and its strings for the caller, so each string is freed once
    // copied and the array after them.
    sd_bus_message_read_strv(m, &actions);
    Shown note{app, title, body, {}};
    for (char** a = actions; a && *a; ++a) {
      note.actions.emplace_back(*a);
      free(*a);
    }
    free(actions);
    sd_bus_message_skip(m, "a{sv}i");
    self->shown.add(note);
    // The note is recorded before the reply goes out, so it is in shown by the time the client has
    // its id. Counting up from 40 makes the first id 41.
    return sd_bus_reply_method_return(m, "u", ++self->lastID);
  }
  sd_bus_slot* slot_ = nullptr;
  std::uint32_t lastID = 40;
};

class DesktopBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    connection = DBusConnection::openAddress(bus.address());
    ASSERT_TRUE(connection);
  }
  testing::PrivateBus bus;
  // Declared after bus and so destroyed before it: the connection closes while the private bus
  // still exists.
  std::shared_ptr<DBusConnection> connection;
};

TEST_F(DesktopBusTest, TheLauncherEntryCarriesTheFractionAndTakesTheBarAway) {
  // The dock has to listen before the first show, as a signal is not kept for later listeners.
  Dock dock(bus.address());
  ASSERT_TRUE(dock.ready());
  UnityLauncherEntry entry(connection, "ombrel");
  entry.show(0.42);
  entry.show(std::nullopt);
  const auto seen = dock.updates.waitFor(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].uri, "application://ombrel.desktop");
  EXPECT_DOUBLE_EQ(seen[0].progress.value_or(-1), 0.42);
  EXPECT_EQ(seen[0].visible, true);
  EXPECT_FALSE(seen[1].progress.has_value());
  EXPECT_EQ(seen[1].visible, false);
}

TEST_F(DesktopBusTest, ANoteReachesTheServerEscapedAndItsClickComesBack) {
  NotificationServer server(bus.address());
  ASSERT_TRUE(server.ready());
  FreedesktopNotifications notes(connection, "Ombrel", "ombrel");
  Received<std::uint32_t> clicks;
  notes.onClick([&clicks](std::uint32_t id) { clicks.add(id); });
  const std::optional<std::uint32_t> id = notes.notify("Your vote came true", "Tom & <Jerry>");
  ASSERT_EQ(id, std::optional<std::uint32_t>(41));
  const auto shown = server.shown.waitFor(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].app, "Ombrel");
  EXPECT_EQ(shown[0].title, "Your vote came true");
  EXPECT_EQ(shown[0].body, "Tom &amp; &lt;Jerry&gt;");
  // Actions travel as a flat list of key and label: "default" is what ActionInvoked sends back,
  // "Open" is the text shown.
  EXPECT_EQ(shown[0].actions, (std::vector<std::string>{"default", "Open"}));
  // Only the default action is a click on the note.
  server.click(41, "dismiss-all");
  server.click(41, "default");
  EXPECT_EQ(clicks.waitFor(1), std::vector<std::uint32_t>{41});
}

TEST_F(DesktopBusTest, WithoutAServerNothingIsShown) {
  FreedesktopNotifications notes(connection, "Ombrel", "ombrel");
  EXPECT_FALSE(notes.notify("t", "b").has_value());
  // A null connection must give the same empty result as a bus on which the service's name has no
  // owner.
  FreedesktopNotifications offline(nullptr, "Ombrel", "ombrel");
  EXPECT_FALSE(offline.notify("t", "b").has_value());
}

}  // namespace
}  // namespace ombrel
