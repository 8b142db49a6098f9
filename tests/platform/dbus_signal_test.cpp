#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbus.h"
#include "platform/process.h"
#include "support/bus_peer.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/private_bus.h"
#include "support/process_end.h"
#include "support/test_support.h"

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

// The thread's sleeps so far: each time it went to wait. Being put aside for another thread
// is the machine's load, not a wake of the thread's own, so it isn't counted.
long switchesOf(pid_t thread) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return 0;
}

// Whether the thread is asleep: its state in /proc is "S".
bool asleep(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t named = text.rfind(')');
  return named != std::string::npos && named + 2 < text.size() && text[named + 2] == 'S';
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
  // a worker woken by the clock the time to show it; nothing waits on it. It counts from the
  // worker's return to its wait, which a loaded machine can hold back past the delivery.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!asleep(worker) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(asleep(worker)) << "the worker never went back to its wait";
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

// Waits, at most a generous bound only a hang reaches, for the condition.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The thread's time on a processor so far, in nanoseconds.
long long cpuOf(pid_t thread) {
  std::ifstream schedstat("/proc/self/task/" + std::to_string(thread) + "/schedstat");
  long long ran = 0;
  schedstat >> ran;
  return ran;
}

// Whether the thread sleeps in its wait: the system call it is blocked in is a poll.
bool asleepInPoll(pid_t thread) {
  std::ifstream syscall("/proc/self/task/" + std::to_string(thread) + "/syscall");
  std::string number;
  syscall >> number;
  return number == "7" || number == "271";
}

// The child of ThreadHold: traces the thread OMBREL_TEST_THREAD names and holds it where it
// stands, says "h" once it does, and lets it go on SIGTERM.
OMBREL_CHILD_PROCESS(dbusThreadHolder) {
  const char* named = std::getenv("OMBREL_TEST_THREAD");
  if (named == nullptr) return 2;
  const pid_t thread = static_cast<pid_t>(std::atoi(named));
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  if (::pthread_sigmask(SIG_BLOCK, &ending, nullptr) != 0) return 2;
  int status = 0;
  if (::ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0 ||
      ::ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) != 0 ||
      ::waitpid(thread, &status, __WALL) != thread) {
    return 1;
  }
  if (::write(STDOUT_FILENO, "h", 1) != 1) return 2;
  int taken = 0;
  while (::sigwait(&ending, &taken) != 0) {
  }
  ::ptrace(PTRACE_DETACH, thread, nullptr, nullptr);
  return 0;
}

// Holds one thread of this process where it stands, from a child that traces it, until let
// go: what reaches the thread's descriptors meanwhile is left to the other threads, and the
// thread's wait starts over once it goes on, as a thread a moment late to its wait would.
class ThreadHold {
 public:
  explicit ThreadHold(pid_t thread) {
    int held[2];
    if (::pipe2(held, O_CLOEXEC) != 0) return;
    testing::ScopedEnv named("OMBREL_TEST_THREAD", std::to_string(thread));
    child_.emplace(Process::start({.executable = testing::thisProgram(),
                                   .arguments = testing::childArguments("dbusThreadHolder"),
                                   .standardOutput = held[1],
                                   .standardError = errors_.fd(),
                                   .lifetime = ChildLifetime::endsWithApp}));
    ::close(held[1]);
    pollfd said{held[0], POLLIN, 0};
    char byte = 0;
    held_ = ::poll(&said, 1, 60'000) == 1 && ::read(held[0], &byte, 1) == 1;
    ::close(held[0]);
  }
  ~ThreadHold() { release(); }
  ThreadHold(const ThreadHold&) = delete;
  ThreadHold& operator=(const ThreadHold&) = delete;

  bool held() const { return held_; }
  void release() {
    if (!child_) return;
    child_->terminate();
    EXPECT_TRUE(testing::endsWithin(*child_, std::chrono::seconds(60)))
        << "the thread's holder ran on after SIGTERM";
    child_.reset();
  }

 private:
  testing::ChildOutput errors_{"The thread holder"};
  std::optional<Process> child_;
  bool held_ = false;
};

constexpr const char* askedService = "org.example.Asked";

// The stand-in's one method: it announces Happened and then answers, so the signal comes to the
// caller just ahead of its answer.
int announceThenAnswer(sd_bus_message* call, void*, sd_bus_error*) {
  sd_bus* bus = sd_bus_message_get_bus(call);
  const int r = sd_bus_emit_signal(bus, path, interface, "Happened", "b", 1);
  if (r < 0) return r;
  return sd_bus_reply_method_return(call, "b", 1);
}

const sd_bus_vtable askedVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Ask", "", "b", announceThenAnswer, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// How the caller meets the bus while its worker is held: a signal comes to it past an answer.
struct WakeCase {
  const char* name;
  // The stand-in that serves Ask and emits Happened, or the peer that only emits.
  bool served;
  // What it keeps until the case ends: a watch's own drop wakes the worker too.
  std::function<std::unique_ptr<DBusConnection::Subscription>(DBusConnection& connection,
                                                              BusPeer* peer)>
      act;
};

class AWakeAfterAnAnswer : public SignalsOnABus, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(AWakeAfterAnAnswer, TheSignalReadPastTheAnswerIsHandledAndTheWorkerThenRests) {
  const WakeCase& which = GetParam();
  std::optional<BusPeer> peer;
  std::recursive_mutex standInLock;
  sd_bus* standIn = nullptr;
  std::jthread serving;
  const char* watched = which.served ? askedService : service;
  if (which.served) {
    standIn =
        testing::connectStandIn(bus.address(), askedService, path, interface, askedVtable, nullptr);
    ASSERT_TRUE(standIn);
    serving = testing::serveStandIn(standIn, standInLock);
  } else {
    peer.emplace(bus.address(), service);
    ASSERT_TRUE(peer->ready());
  }
  const std::set<pid_t> before = busWorkers();
  auto caller = DBusConnection::openAddress(bus.address());
  ASSERT_TRUE(caller);
  std::set<pid_t> mine;
  for (pid_t thread : busWorkers())
    if (!before.count(thread)) mine.insert(thread);
  ASSERT_EQ(mine.size(), 1u) << "the connection's worker thread";
  const pid_t worker = *mine.begin();

  Received<std::vector<DBusValue>> received;
  auto subscription = caller->watchSignal(
      watched, path, interface, "Happened",
      [&received](const std::vector<DBusValue>& arguments) { received.add(arguments); });
  ASSERT_TRUE(subscription);
  ASSERT_TRUE(eventually([&] { return asleepInPoll(worker); }))
      << "the worker never went to its wait";
  std::unique_ptr<DBusConnection::Subscription> kept;
  {
    // Held in its wait, the worker can't read what comes: the caller reads it with its answer.
    ThreadHold hold(worker);
    ASSERT_TRUE(hold.held()) << "the worker could not be held";
    kept = which.act(*caller, peer ? &*peer : nullptr);
  }
  // Nothing else comes to the bus: only the caller's word can wake the worker for it.
  EXPECT_EQ(received.waitFor(1).size(), 1u) << "the signal waited in the worker's queue";

  // At rest again: the span only gives a spinning worker the time to show it.
  ASSERT_TRUE(eventually([&] { return asleepInPoll(worker); }))
      << "the worker never went back to its wait";
  const long long atRest = cpuOf(worker);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(cpuOf(worker) - atRest, 30'000'000) << "the worker ran with nothing to do";

  kept.reset();
  subscription.reset();
  caller.reset();
  if (standIn) {
    serving.request_stop();
    serving.join();
    sd_bus_flush_close_unref(standIn);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AWakeAfterAnAnswer,
    ::testing::Values(
        WakeCase{"Call", true,
                 [](DBusConnection& connection,
                    BusPeer*) -> std::unique_ptr<DBusConnection::Subscription> {
                   EXPECT_TRUE(connection.call(askedService, path, interface, "Ask", {}));
                   return nullptr;
                 }},
        WakeCase{"CallWithin", true,
                 [](DBusConnection& connection,
                    BusPeer*) -> std::unique_ptr<DBusConnection::Subscription> {
                   const DBusConnection::Reply reply = connection.callWithin(
                       askedService, path, interface, "Ask", {}, std::chrono::seconds(5));
                   EXPECT_TRUE(reply.values) << reply.error;
                   return nullptr;
                 }},
        // The daemon itself answers a watch of a name: the signal is on its way before it.
        WakeCase{"WatchOwner", false,
                 [](DBusConnection& connection,
                    BusPeer* peer) -> std::unique_ptr<DBusConnection::Subscription> {
                   EXPECT_TRUE(peer->emitBool(path, interface, "Happened", true));
                   auto watch =
                       connection.watchOwner("org.example.Other", [](const std::string&) {});
                   EXPECT_TRUE(watch);
                   return watch;
                 }}),
    [](const ::testing::TestParamInfo<WakeCase>& named) { return named.param.name; });

}  // namespace
}  // namespace ombrel
