// The Secret Service when the quit comes while a call waits on the bus or on the keyring: the
// caller has its answer at once, a call GLib can cancel is cancelled, one it can't (its
// connection's Hello) is left behind, and a write left behind is neither done nor a reason to
// make a second key. Each runs in a program of its own, as the quit is for good and GLib keeps
// one session connection per process; the bus and the keyring are real, stopped at a message
// the relay in front of the bus sees.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/keychain.h"
#include "platform/secret_service.h"
#include "platform/process.h"
#include "service/device_identity.h"
#include "support/bus_relay.h"
#include "support/child_process.h"
#include "support/data_root.h"
#include "support/keyring_daemon.h"
#include "support/logged_events.h"
#include "support/private_bus.h"
#include "support/process_end.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::loggedEvents;

constexpr const char* schemaName = "app.ombrel.Test.DeviceKey";
constexpr const char* busSocketVariable = "OMBREL_TEST_BUS_SOCKET";
constexpr const char* keyringVariable = "OMBREL_TEST_KEYRING_PID";
// Well past what the quit takes, and far short of the bound the calls are given here, so only
// the quit ends a wait (GLib's own connection waits without end on a bus that stopped).
constexpr auto quitBound = std::chrono::seconds(10);
constexpr auto untilTheQuit = std::chrono::hours(1);
// What the bus and the keyring take to reach a message, on a loaded machine.
constexpr auto reachBound = std::chrono::seconds(60);

const KeychainItemName item{"app.ombrel.Test.device", "v2"};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Set once the relay has seen what it waits for, and the bus or keyring has been stopped.
class Moment {
 public:
  void reached() {
    std::scoped_lock lock(lock_);
    if (reached_) return;
    reached_ = true;
    changed_.notify_all();
  }
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, limit, [&] { return reached_; });
  }

 private:
  // Guards reached_.
  std::mutex lock_;
  std::condition_variable changed_;
  bool reached_ = false;
};

// The test program again as the child `name`, with the variables set; its exit status, or
// none when it did not end within the bound (it is killed then).
std::optional<int> runChild(const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& variables) {
  const std::optional<ExitStatus> status =
      testing::childEndsWithin(name, std::chrono::seconds(120), variables);
  if (!status || status->wasSignalled()) return std::nullopt;
  return status->number;
}

// ---- GLib's Hello, which takes no cancellable ----

// The bus stops as GLib's connection says Hello: reaching the Secret Service waits in GLib
// without end. The quit gives the caller its answer at once, a store that can't be reached.
OMBREL_CHILD_PROCESS(helloLeftBehind) {
  testing::PrivateBus bus;
  if (bus.unavailable()) return 77;
  testing::TempDir sockets;
  Moment hello;
  testing::BusRelay relay(sockets / "relay", bus.socket(),
                          [&](const testing::BusRelay::Sent& sent) {
                            if (sent.glib && sent.member == "Hello") {
                              bus.pause();
                              hello.reached();
                            }
                          });
  if (!relay.listening()) return 2;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", relay.address().c_str(), 1);
  auto reached = std::make_shared<std::promise<std::shared_ptr<DeviceKeychain>>>();
  std::future<std::shared_ptr<DeviceKeychain>> answer = reached->get_future();
  std::thread([reached] {
    reached->set_value(connectSecretService(schemaName, untilTheQuit));
  }).detach();
  if (!hello.wait(reachBound)) return 3;
  endSecretServiceWaits();
  const bool answered = answer.wait_for(quitBound) == std::future_status::ready;
  bus.resume();
  if (!answered) return 4;
  const std::shared_ptr<DeviceKeychain> keychain = answer.get();
  if (!keychain || keychain->storeName() != "secret-service") return 5;
  if (keychain->copyMatching(item).status != KeychainStatus::notAvailable) return 6;
  return 0;
}

TEST(SecretServiceQuit, TheCallerOfAConnectionWaitingInGLibsHelloHasItsAnswerAtOnce) {
  EXPECT_EQ(runChild("helloLeftBehind", {}), 0)
      << "3: GLib never said Hello; 4: the caller waited on GLib; 5, 6: no store, or one "
         "answering";
}

// ---- A lookup in flight ----

// The keyring stops as the lookup reaches it: the quit answers the caller and cancels the
// lookup, so the keyring's thread is free again at once rather than after GLib's own 25 s.
OMBREL_CHILD_PROCESS(lookupCancelled) {
  testing::PrivateBus bus;
  if (bus.unavailable()) return 77;
  testing::KeyringDaemon keyring(bus.address());
  if (keyring.unavailable()) return 77;
  testing::TempDir sockets;
  Moment looked;
  std::atomic<bool> armed{false};
  testing::BusRelay relay(sockets / "relay", bus.socket(),
                          [&](const testing::BusRelay::Sent& sent) {
                            if (armed && sent.member == "SearchItems") {
                              keyring.pause();
                              looked.reached();
                            }
                          });
  if (!relay.listening()) return 2;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", relay.address().c_str(), 1);
  const std::shared_ptr<DeviceKeychain> keychain = connectSecretService(schemaName, untilTheQuit);
  if (!keychain || keychain->add(item, bytes("{\"installID\":\"A\"}")) != KeychainStatus::success)
    return 3;
  armed = true;
  auto reached = std::make_shared<std::promise<KeychainRead>>();
  std::future<KeychainRead> answer = reached->get_future();
  std::thread([reached, keychain] { reached->set_value(keychain->copyMatching(item)); }).detach();
  if (!looked.wait(reachBound)) return 4;
  endSecretServiceWaits();
  const bool answered = answer.wait_for(quitBound) == std::future_status::ready;
  const bool settled = answered && secretServiceCallsEnd(quitBound);
  keyring.resume();
  if (!answered) return 5;
  if (!settled) return 6;
  if (answer.get().status != KeychainStatus::notAvailable) return 7;
  return 0;
}

TEST(SecretServiceQuit, ALookupInFlightIsCancelled) {
  const std::optional<int> status = runChild("lookupCancelled", {});
  if (status == 77) GTEST_SKIP() << "no dbus-daemon or gnome-keyring-daemon";
  EXPECT_EQ(status, 0) << "4: the lookup never reached the keyring; 5: the caller waited; 6: "
                          "the lookup went on after the quit; 7: an answer other than not "
                          "available";
}

// ---- A write left behind ----

// A new key's write reaches a keyring that has stopped, and the quit comes: the key is not
// taken as made, and the identity makes no other one.
OMBREL_CHILD_PROCESS(writeLeftBehind) {
  testing::TempDataRoot root;
  const char* socket = std::getenv(busSocketVariable);
  const char* keyring = std::getenv(keyringVariable);
  if (socket == nullptr || keyring == nullptr) return 2;
  const pid_t keyringPid = std::atoi(keyring);
  testing::TempDir sockets;
  Moment written;
  testing::BusRelay relay(sockets / "relay", socket, [&](const testing::BusRelay::Sent& sent) {
    if (sent.member == "CreateItem") {
      ::kill(keyringPid, SIGSTOP);
      written.reached();
    }
  });
  if (!relay.listening()) return 2;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", relay.address().c_str(), 1);
  const std::shared_ptr<DeviceKeychain> keychain = connectSecretService(schemaName, untilTheQuit);
  if (!keychain || keychain->storeName() != "secret-service") return 3;
  auto identity = std::make_shared<DeviceIdentity>(DeviceKeyStore(keychain, "app.ombrel.Test"),
                                                   DeviceKeyMaker::system());
  auto reached = std::make_shared<std::promise<bool>>();
  std::future<bool> answer = reached->get_future();
  std::thread([reached, identity] {
    reached->set_value(identity->key(true).isUnavailable());
  }).detach();
  if (!written.wait(reachBound)) return 4;
  endSecretServiceWaits();
  if (answer.wait_for(quitBound) != std::future_status::ready) return 5;
  if (!answer.get()) return 6;
  if (!identity->key(true).isUnavailable()) return 7;
  const auto notStored = loggedEvents("device", "device-key.not-stored");
  if (notStored.size() != 1 || notStored[0]["status"] != KeychainStatus::unsettled) return 8;
  if (!loggedEvents("device", "device-key.made").empty()) return 9;
  return 0;
}

// The next start, once the keyring goes on: the write landed after all, and its key is the
// one found; none is made.
OMBREL_CHILD_PROCESS(writeLanded) {
  testing::TempDataRoot root;
  const std::shared_ptr<DeviceKeychain> keychain = connectSecretService(schemaName, untilTheQuit);
  if (!keychain || keychain->storeName() != "secret-service") return 2;
  DeviceIdentity identity(DeviceKeyStore(keychain, "app.ombrel.Test"), DeviceKeyMaker::system());
  if (!identity.key(false).key()) return 3;
  if (!identity.key(true).key()) return 4;
  if (!loggedEvents("device", "device-key.made").empty()) return 5;
  return 0;
}

TEST(SecretServiceQuit, AKeyWrittenAsTheQuitCameIsNotTakenAsMadeAndIsTheOneFoundOnceItLands) {
  testing::PrivateBus bus;
  if (auto reason = bus.unavailable()) GTEST_SKIP() << *reason;
  testing::KeyringDaemon keyring(bus.address());
  if (auto reason = keyring.unavailable()) GTEST_SKIP() << *reason;
  const std::optional<int> first =
      runChild("writeLeftBehind", {{busSocketVariable, bus.socket().string()},
                                   {keyringVariable, std::to_string(keyring.pid())}});
  keyring.resume();
  ASSERT_EQ(first, 0) << "4: the write never reached the keyring; 5: the caller waited; 6: "
                         "a key taken as made; 7: a second key made; 8: not logged as unsettled";
  EXPECT_EQ(runChild("writeLanded", {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}), 0)
      << "3, 4: the key written never landed; 5: a second key was made";
}

}  // namespace
}  // namespace ombrel
