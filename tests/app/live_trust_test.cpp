// The live app's trust over a loopback service: made in start-up order, it verifies the feed
// the engine reads, and a key epoch fetched through the service client reaches the live memo
// and the engine repair.
#include "app/live_trust.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "community/community_link.h"
#include "compat/catalog_feed.h"
#include "engine/feed_memo.h"
#include "engine/feed_state.h"
#include "engine/runtime_memo.h"
#include "feed/feed_index_text.h"
#include "feed/feed_runtime_trust.h"
#include "feed/feed_services.h"
#include "feed/feed_signer.h"
#include "model/app_model.h"
#include "model/engine_repair.h"
#include "platform/keychain.h"
#include "platform/secret_service.h"
#include "service/device_key_store.h"
#include "service/feed_config.h"
#include "support/bus_relay.h"
#include "support/child_process.h"
#include "support/data_root.h"
#include "support/https_server.h"
#include "support/keyring_daemon.h"
#include "support/logged_events.h"
#include "support/private_bus.h"
#include "support/process_end.h"
#include "support/signing_keys.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using nlohmann::json;
using testing::IndexSigner;
using testing::TestSigningKey;

constexpr std::int64_t pageSeq = 1'770'000'000;

class MemoryRecords final : public EpochRecordStore {
 public:
  std::vector<EpochRecord> loadEpochRecords() override { return {}; }
  void saveEpochRecord(const EpochRecord& record) override { saved.push_back(record); }
  std::vector<EpochRecord> saved;
};

class LiveTrustTest : public ::testing::Test {
 protected:
  LiveTrustTest() {
    RuntimeMemo::sharedHolder().set(nullptr);
    server_.server().Get("/keys/epoch",
                         [this](const httplib::Request&, httplib::Response& response) {
                           ++epochFetches_;
                           response.set_content(servedEpoch_ + "\n", "text/plain");
                         });
    // The live memo over this data root's feed state, as the app installs it.
    FeedServices::install();
  }
  ~LiveTrustTest() override {
    LiveFeed::stop();
    main_->drain();
    FeedRuntimeTrust::registerTrust(nullptr);
  }

  // An epoch signed by the recovery key with these release statuses, keys and feed floor.
  std::string epoch(std::int64_t n, const std::string& release, const std::string& add,
                    std::int64_t floor) const {
    json payload = json::parse(R"({"typ":"epoch","v":1,"rk":1,"iat":1800000000})");
    payload["n"] = n;
    payload["server"] = json::object({{"1", "active"}});
    if (!release.empty()) payload["release"] = json::parse(release);
    if (!add.empty()) payload["add"] = json::parse(add);
    payload["floor"] = {{"feed", floor}};
    return recovery_.token("ep1", "ombrel-epoch-v1", payload.dump());
  }

  std::string addsRelease2() const {
    return R"({"release":{"2":")" + testing::base64Standard(release2_.key.publicKey()) + R"("}})";
  }

  TrustedKeys::Keys keys(std::string builtInEpoch) const {
    TrustedKeys::Keys k;
    k.server = {{1, server_key_.publicKey()}};
    k.recovery = {{1, recovery_.publicKey()}};
    k.epoch = std::move(builtInEpoch);
    k.release = [bytes = release1_.key.publicKey()] { return KeyRingKeys{{1, bytes}}; };
    k.releaseStatuses = {{1, KidStatus::active}};
    k.epochAddress = server_.url("/keys/epoch");
    return k;
  }

  // The live trust as the app makes it, its client speaking to the loopback service.
  LiveTrust make(std::string builtInEpoch = {}) {
    auto device = std::make_shared<DeviceIdentity>(
        DeviceKeyStore(std::make_shared<MemoryDeviceKeychain>(), "app.test"),
        DeviceKeyMaker::system());
    return LiveTrust::make(
        device,
        [this](std::function<std::int64_t()> epochNumber,
               std::function<void(const std::string&)> received) {
          return ServiceClient(
              server_.url(""), std::make_shared<URLSessionTransport>(server_.client({"127.0.0.1"})),
              "Ombrel/1 (1)", std::move(epochNumber), std::move(received),
              [] { return std::chrono::system_clock::now(); }, &ServiceClient::randomNonce);
        },
        keys(std::move(builtInEpoch)), records_);
  }

  // An engine the feed delivered under a page that release key 1 signed.
  FeedIndex installEngineOfKey1() {
    const std::string text = release1_.sign(testing::indexPayload(
        release1_.kid, pageSeq, json::array({testing::engineItem()}), json::array()));
    std::optional<FeedIndex> page =
        parseFeedIndex(text, testing::ringOf({&release1_}), KeyAcceptance::lenient);
    EXPECT_TRUE(page && !page->engines.empty());
    FeedState::shared()->markInstalled(page->engines.front(), *page, "receipt", Date::now());
    return *page;
  }

  // The loopback service is reached; tests that start the scheduler go offline themselves.
  testing::ScopedEnv offline_{"OMBREL_OFFLINE", std::nullopt};
  testing::TempDataRoot root_;
  // The scopes put back the holders install() replaced.
  Shared<FeedState>::Override stateScope_ = FeedState::sharedHolder().override(nullptr);
  Shared<const FeedMemo>::Override memoScope_ = FeedMemo::sharedHolder().override(nullptr);
  Shared<const FeedRuntime>::Override runtimeScope_ = FeedRuntime::sharedHolder().override(nullptr);
  Shared<const CatalogFeed>::Override catalogScope_ = CatalogFeed::sharedHolder().override(nullptr);
  testing::LoopbackHttpsServer server_;
  TestSigningKey server_key_, recovery_;
  IndexSigner release1_{1};
  IndexSigner release2_{2};
  std::shared_ptr<MemoryRecords> records_ = std::make_shared<MemoryRecords>();
  std::string servedEpoch_;
  int epochFetches_ = 0;
  std::shared_ptr<ManualMainQueue> main_ = std::make_shared<ManualMainQueue>();
};

TEST_F(LiveTrustTest, AnEpochThatCompromisesReleaseKey1MakesTheMemoAndTheRepairRefuseItsPages) {
  LiveTrust live = make();
  const FeedIndex page = installEngineOfKey1();

  // Key 1 signs the feed: the live memo hands the engine out and the repair would reinstall it.
  const EngineRepairServices repair = EngineRepairServices::live();
  ASSERT_EQ(FeedRuntime::shared()->engineItems().size(), 1u);
  ASSERT_EQ(repair.feedItems().size(), 1u);
  EXPECT_TRUE(parseFeedIndex(page.text, repair.keyRing(), KeyAcceptance::lenient));

  // The scheduler's hook for an index of an unknown key fetches the epoch through the client.
  servedEpoch_ = epoch(2, R"({"1":"compromised","2":"active"})", addsRelease2(), pageSeq - 1);
  FeedScheduler::Inputs inputs =
      FeedScheduler::liveInputs(main_.get(), live.trust, false, live.downloads);
  ASSERT_TRUE(inputs.refreshForUnknownKid);
  inputs.refreshForUnknownKid();
  EXPECT_EQ(epochFetches_, 1);
  ASSERT_EQ(live.trust->adoptedEpochNumber(), 2);
  ASSERT_EQ(records_->saved.size(), 1u) << "the adopted epoch is kept for the next start";

  // The page lies above the new floor: what key 1 signed vouches for nothing.
  EXPECT_EQ(FeedRuntimeTrust::adoptedTrust(), pageSeq - 1);
  EXPECT_TRUE(isRevokedPage(page, FeedRuntimeTrust::keyRing(), FeedRuntimeTrust::adoptedTrust()));
  EXPECT_TRUE(FeedRuntime::shared()->engineItems().empty());
  EXPECT_FALSE(FeedRuntime::shared()->verifiedIndex());
  EXPECT_TRUE(repair.feedItems().empty()) << "the repair takes its own engine instead";
  // Key 2, which the epoch added, signs from now on.
  EXPECT_TRUE(FeedRuntimeTrust::keyRing().accepts(2));
}

TEST_F(LiveTrustTest, AnEpochAtOrAboveThePageLeavesWhatKey1SignedBefore) {
  LiveTrust live = make();
  installEngineOfKey1();
  // The floor covers the page: pages key 1 signed before it was lost still count.
  servedEpoch_ = epoch(2, R"({"1":"compromised","2":"active"})", addsRelease2(), pageSeq);
  live.trust->refreshEpoch();
  ASSERT_EQ(live.trust->adoptedEpochNumber(), 2);
  EXPECT_EQ(FeedRuntime::shared()->engineItems().size(), 1u);
  EXPECT_EQ(EngineRepairServices::live().feedItems().size(), 1u);
}

TEST_F(LiveTrustTest, TheTrustIsRegisteredAndTheBuiltInEpochAdoptedBeforeItIsHandedOut) {
  // The built-in epoch adds release key 2; it counts only once adopted.
  LiveTrust live = make(epoch(1, R"({"1":"active","2":"active"})", addsRelease2(), 0));
  EXPECT_EQ(live.trust->adoptedEpochNumber(), 1);
  const KeyRing ring = FeedRuntimeTrust::keyRing();
  EXPECT_EQ(ring, live.trust->ring(KeyFamily::release));
  EXPECT_TRUE(ring.keys.contains(2)) << "the feed reads the ring of the adopted built-in epoch";
  EXPECT_EQ(epochFetches_, 0) << "nothing is fetched at start";
  // The client sends the adopted number; the gated downloads check with the server ring.
  ASSERT_TRUE(live.downloads);
  ASSERT_TRUE(live.client);
}

TEST_F(LiveTrustTest, TheSchedulerStartsOverTheRegisteredTrustAndHearsPlay) {
  testing::ScopedEnv offline{"OMBREL_OFFLINE", "1"};
  auto model = AppModel::makeDemo(
      [this] {
        ModelSetup setup;
        setup.main = main_;
        setup.startPolling = false;
        return setup;
      }(),
      DemoRun::Scene{.id = "test", .live = false, .state = {}});
  // What the scheduler's first check will read is in place by the time it exists.
  std::optional<KeyRing> ringWhenMade;
  std::optional<std::int64_t> epochWhenMade;
  std::shared_ptr<TrustedKeys> made;
  LiveFeed::start(main_, model, nullptr, [&] {
    LiveTrust live = make(epoch(1, R"({"1":"active","2":"active"})", addsRelease2(), 0));
    ringWhenMade = FeedRuntimeTrust::keyRing();
    epochWhenMade = live.trust->adoptedEpochNumber();
    made = live.trust;
    return live;
  });
  EXPECT_FALSE(LiveFeed::scheduler()) << "the trust is made off the main thread";
  for (int round = 0; round < 500 && !LiveFeed::scheduler(); ++round) {
    main_->waitForWork(std::chrono::milliseconds(20));
    main_->drain();
  }
  std::shared_ptr<FeedScheduler> scheduler = LiveFeed::scheduler();
  ASSERT_TRUE(scheduler);
  ASSERT_TRUE(made);
  EXPECT_EQ(epochWhenMade, 1);
  ASSERT_TRUE(ringWhenMade);
  EXPECT_EQ(*ringWhenMade, made->ring(KeyFamily::release));
  EXPECT_EQ(FeedRuntimeTrust::keyRing(), made->ring(KeyFamily::release));
  EXPECT_TRUE(model->playChanged) << "play changes reach the scheduler";
  // A second start while one runs makes nothing new.
  LiveFeed::start(main_, model, nullptr, []() -> LiveTrust {
    ADD_FAILURE() << "a second trust was made";
    return {};
  });
  main_->drain();
  EXPECT_EQ(LiveFeed::scheduler(), scheduler);
}

// Offline the scheduler starts no timer, yet a manual check still asks whether a game plays.
TEST_F(LiveTrustTest, CheckForUpdatesAsksTheRunningSchedulerForAManualCheck) {
  testing::ScopedEnv offline{"OMBREL_OFFLINE", "1"};
  auto model = AppModel::makeDemo(
      [this] {
        ModelSetup setup;
        setup.main = main_;
        setup.startPolling = false;
        return setup;
      }(),
      DemoRun::Scene{.id = "test", .live = false, .state = {}});
  std::shared_ptr<Updates> controller = LiveUpdates::make(model, true);
  controller->checkForUpdates();  // No scheduler yet: nothing to ask.
  LiveFeed::start(main_, model, nullptr, [this] { return make(); });
  for (int round = 0; round < 500 && !LiveFeed::scheduler(); ++round) {
    main_->waitForWork(std::chrono::milliseconds(20));
    main_->drain();
  }
  std::shared_ptr<FeedScheduler> scheduler = LiveFeed::scheduler();
  ASSERT_TRUE(scheduler);
  EXPECT_FALSE(scheduler->checking());
  EXPECT_EQ(scheduler->line(), "");
  controller->checkForUpdates();
  EXPECT_EQ(scheduler->line(), "Checking for engine updates…");
  // Offline, the check ends at its first fetch.
  for (int round = 0; round < 500 && scheduler->checking(); ++round) {
    main_->waitForWork(std::chrono::milliseconds(20));
    main_->drain();
  }
  EXPECT_FALSE(scheduler->checking());
}

// The maker waits on the keyring: the bus stopped as GLib's connection said Hello, a wait GLib
// lets nothing cut short. The quit's stop ends the keyring's waits before it joins the maker,
// so it returns at once. In a program of its own, as the end of those waits is for good.
OMBREL_CHILD_PROCESS(feedStopEndsTheKeyringsWaits) {
  testing::TempDataRoot root;
  testing::ScopedEnv offline{"OMBREL_OFFLINE", "1"};
  auto bus = std::make_unique<testing::PrivateBus>();
  if (bus->unavailable()) return 77;
  testing::TempDir sockets;
  std::mutex lock;
  std::condition_variable changed;
  bool hello = false;
  auto relay = std::make_unique<testing::BusRelay>(sockets / "relay", bus->socket(),
                                                   [&](const testing::BusRelay::Sent& sent) {
                                                     if (!sent.glib || sent.member != "Hello")
                                                       return;
                                                     bus->pause();
                                                     std::scoped_lock held(lock);
                                                     hello = true;
                                                     changed.notify_all();
                                                   });
  if (!relay->listening()) return 2;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", relay->address().c_str(), 1);
  auto main = std::make_shared<ManualMainQueue>();
  auto model = AppModel::makeDemo(
      [&] {
        ModelSetup setup;
        setup.main = main;
        setup.startPolling = false;
        return setup;
      }(),
      DemoRun::Scene{.id = "test", .live = false, .state = {}});
  LiveFeed::start(main, model, nullptr, [] {
    (void)connectSecretService("app.ombrel.Test.DeviceKey", std::chrono::hours(1));
    return LiveTrust{};
  });
  {
    std::unique_lock held(lock);
    if (!changed.wait_for(held, std::chrono::seconds(60), [&] { return hello; })) return 3;
  }
  auto stop = std::make_shared<std::promise<void>>();
  std::future<void> stopped = stop->get_future();
  std::thread([stop] {
    LiveFeed::stop();
    stop->set_value();
  }).detach();
  const bool ended = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  bus->resume();
  if (!ended) {
    // The stop still runs: nothing of the process may be taken down under it but the bus.
    relay.reset();
    bus.reset();
    std::_Exit(4);
  }
  main->drain();
  return 0;
}

TEST(LiveFeedStop, EndsTheKeyringsWaitsBeforeItJoinsTheMaker) {
  const std::optional<ExitStatus> status =
      testing::childEndsWithin("feedStopEndsTheKeyringsWaits", std::chrono::seconds(120));
  ASSERT_TRUE(status) << "the child kept running";
  if (*status == ExitStatus::exited(77)) GTEST_SKIP() << "dbus-daemon is not installed";
  EXPECT_EQ(*status, ExitStatus::exited(0))
      << "3: GLib never said Hello; 4: the stop waited on the keyring";
}

// ---- The keyring that hangs ----

constexpr const char* hangVariable = "OMBREL_TEST_KEYRING_HANG";

// Set once the relay has seen the message the case stops at, and stopped the bus or keyring.
class Stalled {
 public:
  void reached() {
    std::scoped_lock held(lock_);
    reached_ = true;
    changed_.notify_all();
  }
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock held(lock_);
    return changed_.wait_for(held, limit, [&] { return reached_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool reached_ = false;
};

// The build's trust over a keyring that never answers: the bus stops as GLib's connection says
// Hello (it took the connection; GLib then waits without end), or the keyring stops at its first
// search. The scheduler and the service client still come, and what needs the device key goes
// without it, at once, saying so in the log.
OMBREL_CHILD_PROCESS(feedWhileTheKeyringHangs) {
  testing::TempDataRoot root;
  const char* hang = std::getenv(hangVariable);
  if (hang == nullptr) return 2;
  const bool atHello = std::string(hang) == "hello";
  auto bus = std::make_unique<testing::PrivateBus>();
  if (bus->unavailable()) return 77;
  std::unique_ptr<testing::KeyringDaemon> keyring;
  if (!atHello) {
    keyring = std::make_unique<testing::KeyringDaemon>(bus->address());
    if (keyring->unavailable()) return 77;
  }
  testing::TempDir sockets;
  Stalled stalled;
  auto relay = std::make_unique<testing::BusRelay>(
      sockets / "relay", bus->socket(), [&](const testing::BusRelay::Sent& sent) {
        if (atHello ? (sent.glib && sent.member == "Hello") : sent.member == "SearchItems") {
          if (atHello) {
            bus->pause();
          } else {
            keyring->pause();
          }
          stalled.reached();
        }
      });
  if (!relay->listening()) return 2;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", relay->address().c_str(), 1);
  FeedServices::install();
  auto main = std::make_shared<ManualMainQueue>();
  auto model = AppModel::makeDemo(
      [&] {
        ModelSetup setup;
        setup.main = main;
        setup.startPolling = false;
        return setup;
      }(),
      DemoRun::Scene{.id = "test", .live = false, .state = {}});
  LiveFeed::start(main, model, nullptr);
  // The keyring's bound is 10 s; the rest is a loaded machine.
  const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(LiveFeed::scheduler() && LiveFeed::serviceClient()) &&
         std::chrono::steady_clock::now() < cap) {
    main->waitForWork(std::chrono::milliseconds(20));
    main->drain();
  }
  const bool came = LiveFeed::scheduler() && LiveFeed::serviceClient();
  const bool reached = stalled.wait(std::chrono::seconds(0));
  int status = 0;
  if (!came) {
    status = 3;
  } else if (!reached) {
    status = 4;
  } else {
    // The community's read, as a worker makes it: no key, and not the keyring's 10 s bound
    // waited again (half of it is room for a loaded machine).
    const auto before = std::chrono::steady_clock::now();
    const bool none = DeviceIdentity::system()->key(false).isUnavailable();
    if (!none || std::chrono::steady_clock::now() - before > std::chrono::seconds(5)) status = 5;
  }
  auto stop = std::make_shared<std::promise<void>>();
  std::future<void> stopped = stop->get_future();
  std::thread([stop] {
    LiveFeed::stop();
    stop->set_value();
  }).detach();
  const bool ended = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  bus->resume();
  if (keyring) keyring->resume();
  if (!ended || status == 3) {
    // Something still waits: nothing of the process may be taken down under it but the bus.
    relay.reset();
    std::_Exit(ended ? status : 7);
  }
  main->drain();
  // The maker's own read of the key may tell what the read above found, on its thread: the log
  // is read once the stop has joined it, when every line of the run is written.
  if (status == 0) {
    if (testing::loggedEvents("device", "keychain.unanswered").size() != 1) {
      status = 6;
    } else if (testing::loggedEvents("device", "device-key.unreadable").size() != 1) {
      status = 8;
    }
  }
  return status;
}

class FeedWhileTheKeyringHangs : public ::testing::TestWithParam<const char*> {};

TEST_P(FeedWhileTheKeyringHangs, TheSchedulerAndTheClientComeAndTheKeyGoesWithout) {
  testing::ScopedEnv hang{hangVariable, GetParam()};
  const std::optional<ExitStatus> status =
      testing::childEndsWithin("feedWhileTheKeyringHangs", std::chrono::seconds(120));
  ASSERT_TRUE(status) << "the child kept running";
  if (*status == ExitStatus::exited(77)) GTEST_SKIP() << "no dbus-daemon or gnome-keyring-daemon";
  EXPECT_EQ(*status, ExitStatus::exited(0))
      << "3: no scheduler or client; 4: the keyring was never reached; 5: the key's read waited "
         "or found one; 6: the unanswered keyring not told once; 7: the stop waited; 8: the "
         "unreadable key not told once";
}

INSTANTIATE_TEST_SUITE_P(Hangs, FeedWhileTheKeyringHangs, ::testing::Values("hello", "search"),
                         [](const auto& each) {
                           return std::string(each.param) == "hello" ? "TheBusAtGLibsHello"
                                                                     : "TheKeyringAtItsSearch";
                         });

// Only the community's read of the device key waits on the keyring, stopped at its search; no
// feed is being made. The feed's stop, the app's quit, ends that wait too. The read is given a
// bound far past the test's, so only the stop can end it.
OMBREL_CHILD_PROCESS(communityReadEndsAtTheFeedsStop) {
  testing::TempDataRoot root;
  testing::PrivateBus bus;
  if (bus.unavailable()) return 77;
  testing::KeyringDaemon keyring(bus.address());
  if (keyring.unavailable()) return 77;
  testing::TempDir sockets;
  Stalled stalled;
  std::atomic<bool> armed{false};
  testing::BusRelay relay(sockets / "relay", bus.socket(),
                          [&](const testing::BusRelay::Sent& sent) {
                            if (armed && sent.member == "SearchItems") {
                              keyring.pause();
                              stalled.reached();
                            }
                          });
  if (!relay.listening()) return 2;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", relay.address().c_str(), 1);
  const std::shared_ptr<DeviceKeychain> keychain =
      connectSecretService("app.ombrel.Test.DeviceKey", std::chrono::hours(1));
  if (!keychain || unreachableReason(*keychain)) return 3;
  auto identity = std::make_shared<DeviceIdentity>(DeviceKeyStore(keychain, "app.ombrel.Test"),
                                                   DeviceKeyMaker::system());
  auto link = std::make_shared<CommunityLink>(
      []() -> std::shared_ptr<const ServiceClient> { return nullptr; },
      [identity]() -> std::optional<DeviceKey> {
        const DeviceIdentity::KeyRead read = identity->key(false);
        if (const DeviceKey* key = read.key()) return *key;
        return std::nullopt;
      });
  armed = true;
  auto read = std::make_shared<std::promise<bool>>();
  std::future<bool> answer = read->get_future();
  std::thread([read, link] { read->set_value(link->readKey().has_value()); }).detach();
  if (!stalled.wait(std::chrono::seconds(60))) return 4;
  LiveFeed::stop();
  const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  keyring.resume();
  if (!answered) std::_Exit(5);
  if (answer.get()) return 6;
  return 0;
}

TEST(LiveFeedStop, EndsTheCommunitysReadOfTheKeyWithNoMakerRunning) {
  const std::optional<ExitStatus> status =
      testing::childEndsWithin("communityReadEndsAtTheFeedsStop", std::chrono::seconds(120));
  ASSERT_TRUE(status) << "the child kept running";
  if (*status == ExitStatus::exited(77)) GTEST_SKIP() << "no dbus-daemon or gnome-keyring-daemon";
  EXPECT_EQ(*status, ExitStatus::exited(0))
      << "3: no keyring; 4: the read never reached the keyring; 5: the read still waited after "
         "the stop; 6: a key was found";
}

}  // namespace
}  // namespace ombrel
