#include "app/desktop_notifier.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/brand.h"
#include "base/main_queue.h"
#include "platform/dbus.h"
#include "platform/desktop_notifications.h"
#include "support/bus_peer.h"
#include "support/private_bus.h"

namespace ombrel {
namespace {

// Records what it is told to show and answers at once. Tests play the user's click by calling the
// stored handler with an id.
class FakeServer final : public DesktopNotifications {
 public:
  std::optional<std::uint32_t> notify(const std::string& title, const std::string& body) override {
    shown.push_back({title, body});
    return next++;
  }
  void onClick(ClickHandler handler) override { click = std::move(handler); }

  std::vector<std::pair<std::string, std::string>> shown;
  ClickHandler click;
  // The first note gets 7 and the second 8, so a test can name a note by its id without asking for
  // it.
  std::uint32_t next = 7;
};

// The callbacks read and write the fixture's own members, so a test can change frontmost after
// make() and the next note sees it.
class DesktopNotifierTest : public ::testing::Test {
 protected:
  std::shared_ptr<DesktopNotifier> make() {
    return DesktopNotifier::make({
        .server = server,
        .main = main,
        .frontmost = [this] { return frontmost; },
        .opened = [this](const std::string& identifier) { opened.push_back(identifier); },
    });
  }

  std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
  // Runs nothing until drain(), which lets a test look at the state between a click and its
  // handling.
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  bool frontmost = false;
  std::vector<std::string> opened;
};

TEST_F(DesktopNotifierTest, VoteNewsIsWordedAndAClickOpensItsGame) {
  auto notifier = make();
  notifier->post({.appID = 620, .title = "Portal 2", .version = "1.4"});
  notifier->post({.appID = 70, .title = "Half-Life", .version = std::nullopt});
  // Delivery has to be finished before shown is read; the vector has no lock of its own.
  notifier->settle();
  ASSERT_EQ(server->shown.size(), 2u);
  EXPECT_EQ(server->shown[0].first, "Your vote came true");
  EXPECT_EQ(server->shown[0].second,
            std::string("Portal 2 is now Tuned in ") + Brand::name + " 1.4.");
  EXPECT_EQ(server->shown[1].second, std::string("Half-Life is now Tuned in ") + Brand::name + ".");
  // The click arrives on the bus thread and is handled on the main queue.
  server->click(7);
  server->click(99);  // another program's note
  // Still empty because the click has only been queued. After the drain there is exactly one
  // entry: id 7 belongs to the Portal 2 note, and 99 was never handed out.
  EXPECT_TRUE(opened.empty());
  main->drain();
  EXPECT_EQ(opened, std::vector<std::string>{"vote-came-true-620"});
}

TEST_F(DesktopNotifierTest, NotesWaitWhilePlayingAndAreDroppedInFrontOrWhenRepeated) {
  auto notifier = make();
  notifier->setPlaying(true);
  notifier->post({.appID = 1, .title = "A", .version = std::nullopt});
  EXPECT_TRUE(server->shown.empty());
  notifier->setPlaying(false);
  notifier->settle();
  EXPECT_EQ(server->shown.size(), 1u);
  // The same app again, this time with nothing playing and another program in front, so the repeat
  // alone accounts for the drop.
  notifier->post({.appID = 1, .title = "A", .version = std::nullopt});
  notifier->settle();
  EXPECT_EQ(server->shown.size(), 1u);
  frontmost = true;
  // An app not seen before, so being in front is what drops this one.
  notifier->post({.appID = 2, .title = "B", .version = std::nullopt});
  notifier->settle();
  EXPECT_EQ(server->shown.size(), 1u);
}

// The desktop's notification server on a private bus: it owns org.freedesktop.Notifications
// and notes each Notify's body, answering with increasing ids, or, as a silent one, taking the
// call and never answering.
class StandInServer {
 public:
  enum class Kind { answers, silent };

  // The table is static because sd-bus keeps pointing at it after registration. The object's
  // address goes along as the callback's data, which is why the class can't be copied. If
  // connecting fails, bus_ stays null, no thread starts and ready() tells the test.
  StandInServer(const std::string& address, Kind kind) : kind_(kind) {
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &StandInServer::onNotify,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("ActionInvoked", "us", 0), SD_BUS_VTABLE_END};
    bus_ = testing::connectStandIn(address, FreedesktopNotifications::service,
                                   FreedesktopNotifications::path,
                                   FreedesktopNotifications::service, vtable, this);
    if (bus_) worker_ = testing::serveStandIn(bus_, lock_);
  }
  ~StandInServer() {
    // Assigning an empty jthread asks the old one to stop and joins it. This has to come first:
    // the messages and the bus are released below without the lock, so the worker must no longer
    // be using them.
    worker_ = {};
    for (sd_bus_message* held : unanswered_) sd_bus_message_unref(held);
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  bool ready() const { return bus_ != nullptr; }

  testing::Received<std::string> asked;

 private:
  // Runs on the worker thread. Reads the first five of Notify's arguments and leaves actions,
  // hints and timeout unread. The body is noted before the kind is looked at, so a silent server's
  // calls are counted as well. A negative return makes sd-bus send the caller an error.
  static int onNotify(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<StandInServer*>(data);
    const char *app = nullptr, *icon = nullptr, *title = nullptr, *body = nullptr;
    std::uint32_t replaces = 0;
    if (sd_bus_message_read(m, "susss", &app, &replaces, &icon, &title, &body) < 0) return -EINVAL;
    self->asked.add(body);
    if (self->kind_ == Kind::silent) {
      // Held unanswered for the server's life.
      self->unanswered_.push_back(sd_bus_message_ref(m));
      // Marks the call as handled without a reply, so the caller gets neither an id nor an error
      // and has to run into its own time limit.
      return 1;
    }
    // Counts up before answering, so the first id is 41, then 42 and so on.
    return sd_bus_reply_method_return(m, "u", ++self->lastID_);
  }

  Kind kind_;
  sd_bus* bus_ = nullptr;
  std::recursive_mutex lock_;
  std::vector<sd_bus_message*> unanswered_;
  std::uint32_t lastID_ = 40;
  std::jthread worker_;
};

// Skips its tests where no private bus can be had. The connection is declared after the bus and so
// is closed before it goes away.
class DesktopNotifierBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
    connection = DBusConnection::openAddress(bus.address());
    ASSERT_TRUE(connection);
  }

  // The limit is how long the client waits for an answer to Notify. The app is never in front
  // here, so no note is dropped for that reason.
  std::shared_ptr<DesktopNotifier> make(std::chrono::milliseconds limit) {
    return DesktopNotifier::make({
        .server = std::make_shared<FreedesktopNotifications>(connection, "Ombrel", "ombrel", limit),
        .main = main,
        .frontmost = [] { return false; },
        .opened = {},
    });
  }
  static VoteCameTrueEvent vote(std::int64_t appID) {
    return {.appID = appID, .title = "Game " + std::to_string(appID), .version = std::nullopt};
  }
  // The text expected for vote() with the same number; vote(3) gives "Game 3 is now Tuned in ..."
  // without a version. Different numbers give different bodies, so a list of bodies shows order as
  // well as count.
  static std::string body(std::int64_t appID) {
    return "Game " + std::to_string(appID) + " is now Tuned in " + Brand::name + ".";
  }

  testing::PrivateBus bus;
  std::shared_ptr<DBusConnection> connection;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
};

// Play ends with several notes held, and the server takes the first and never answers: the
// posts return at once, and the server is asked that once in the run.
TEST_F(DesktopNotifierBusTest, ASilentServerHoldsNoPostAndIsAskedOnce) {
  using namespace std::chrono_literals;
  // Made before the notifier, so it outlives it.
  StandInServer server(bus.address(), StandInServer::Kind::silent);
  ASSERT_TRUE(server.ready());
  // Long enough that posts made at once never come near it on a busy machine, while one that
  // waited for the server would reach it.
  constexpr auto limit = 5s;
  auto notifier = make(limit);
  notifier->setPlaying(true);
  for (std::int64_t appID = 1; appID <= 4; ++appID) notifier->post(vote(appID));
  // The clock covers both ways a note can go out: the release of the four held ones and a direct
  // post.
  const auto before = std::chrono::steady_clock::now();
  notifier->setPlaying(false);
  notifier->post(vote(5));
  EXPECT_LT(std::chrono::steady_clock::now() - before, limit) << "a post waited for the server";
  // Five notes are pending by now, yet only the first has reached the server.
  EXPECT_EQ(server.asked.waitFor(1), std::vector<std::string>{body(1)});
  // The first note's wait ends at its limit; the rest are let go without asking.
  notifier->settle();
  // Posted after the time-out, to show that later notes are given up too, not just those queued
  // behind the first.
  notifier->post(vote(6));
  notifier->settle();
  EXPECT_EQ(server.asked.now().size(), 1u);
  // A note counts as delivered once the server has answered with an id, which never happened here.
  EXPECT_TRUE(notifier->delivered().empty());
}

TEST_F(DesktopNotifierBusTest, NotesReachAnAnsweringServerInTheOrderPosted) {
  StandInServer server(bus.address(), StandInServer::Kind::answers);
  ASSERT_TRUE(server.ready());
  auto notifier = make(FreedesktopNotifications::answerLimit);
  notifier->setPlaying(true);
  // Three notes are held during play and three posted after it, so the check covers the join: 4
  // must not overtake 3.
  for (std::int64_t appID = 1; appID <= 3; ++appID) notifier->post(vote(appID));
  notifier->setPlaying(false);
  for (std::int64_t appID = 4; appID <= 6; ++appID) notifier->post(vote(appID));
  notifier->settle();
  EXPECT_EQ(server.asked.now(),
            (std::vector<std::string>{body(1), body(2), body(3), body(4), body(5), body(6)}));
  std::vector<std::string> order;
  for (const auto& [id, identifier] : notifier->delivered()) order.push_back(identifier);
  EXPECT_EQ(order,
            (std::vector<std::string>{"vote-came-true-1", "vote-came-true-2", "vote-came-true-3",
                                      "vote-came-true-4", "vote-came-true-5", "vote-came-true-6"}))
      << "the server's ids follow the order it was asked in";
}

// The number must be all digits and fit 64 bits. "--5" leaves "-5", which a signed parse would
// take, and the twenty nines exceed the largest value, which has nineteen digits. An empty number,
// a trailing letter and another prefix give nothing either.
TEST(DesktopNotifierIdentifierTest, OnlyDecimalVoteIdentifiersNameAnApp) {
  struct Case {
    const char* identifier;
    std::optional<std::int64_t> appID;
  };
  for (const Case& c : std::vector<Case>{{"vote-came-true-620", 620},
                                         {"vote-came-true-", std::nullopt},
                                         {"vote-came-true-62x", std::nullopt},
                                         {"vote-came-true--5", std::nullopt},
                                         {"vote-came-true-99999999999999999999", std::nullopt},
                                         {"store-ready-steam", std::nullopt}}) {
    EXPECT_EQ(DesktopNotifier::voteAppID(c.identifier), c.appID) << c.identifier;
  }
}

}  // namespace
}  // namespace ombrel
