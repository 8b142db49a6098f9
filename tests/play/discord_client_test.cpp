#include "play/discord_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel::testing {
namespace {

using namespace std::chrono_literals;
using DiscordIPC::Bytes;
using DiscordIPC::Frame;
using DiscordIPC::Opcode;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A stand-in for the chat app: listens at a path and answers each connection's handshake
// as told, keeping every frame it is sent.
class FakeDiscord {
 public:
  // The connection stays open after the reply in each case but `refuse`, where talk() returns once
  // the close frame is sent. `readyThenHugeFrame` is played in two steps: answer() sends READY,
  // and talk() sends the oversized header when an ordinary frame comes in.
  enum class Answer { ready, refuse, pingFirst, readyThenPing, readyThenHugeFrame };

  FakeDiscord(const std::filesystem::path& path, Answer answer) : answer_(answer) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct was zeroed and one byte is held back, so the path stays NUL-terminated even when
    // strncpy fills the rest.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind() fails when the path already exists, and the destructor leaves the socket file behind,
    // so a test that reuses a path must remove it first. The result is kept for ready() because
    // gtest's fatal assertions can't be used in a constructor.
    ready_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(listener_, 4) == 0;
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    // Started last, since serve() polls both descriptors as soon as it runs.
    worker_ = std::thread([this] { serve(); });
  }
  // With hangUp_ false the wake tells the worker to end: talk() returns without reading it, and
  // serve() then finds it still readable and returns too. The join comes before the closes so that
  // the worker doesn't poll descriptors that are gone.
  ~FakeDiscord() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    worker_.join();
    ::close(listener_);
    ::close(wake_);
  }
  bool ready() const { return ready_; }

  // Waits until `count` frames arrived; false when they don't come.
  bool awaitFrames(std::size_t count) {
    // The count runs over the server's whole life and not one connection: after a reconnect, two
    // handshakes and two activities make 4. The predicate is checked before the first wait, so
    // frames that came earlier count as well.
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, 10s, [&] { return frames_.size() >= count; });
  }
  // closed_ goes up after the descriptor is closed, so a true result means that many connections
  // are over on this side.
  bool awaitClosed(int count) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, 10s, [&] { return closed_ >= count; });
  }
  // Hands out a copy, so the caller can look through it while the worker goes on adding.
  std::vector<Frame> frames() {
    std::scoped_lock guard(lock_);
    return frames_;
  }
  // Ends the open connection from this side.
  void hangUp() {
    std::scoped_lock guard(lock_);
    // Set before the wake is written, so a worker woken by it finds the flag and doesn't take the
    // wake for the destructor's.
    hangUp_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
  }

 private:
  void keep(Frame frame) {
    std::scoped_lock guard(lock_);
    frames_.push_back(std::move(frame));
    changed_.notify_all();
  }
  void put(int fd, Opcode opcode, std::string_view payload) {
    const Bytes bytes = Frame::encode(opcode, text(payload));
    // MSG_NOSIGNAL turns a send to a client that has gone into an error result; otherwise SIGPIPE
    // would end the whole test program.
    [[maybe_unused]] auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void answer(int fd) {
    switch (answer_) {
      case Answer::refuse:
        put(fd, Opcode::close, R"({"code":4000,"message":"Invalid Client ID"})");
        return;
      case Answer::pingFirst:
        put(fd, Opcode::ping, "hello");
        put(fd, Opcode::frame, R"({"evt":"READY","data":{"v":1}})");
        return;
      case Answer::readyThenPing: {
        // Both frames go out in one send, so the ping can reach the client in the same read as
        // READY.
        Bytes both = Frame::encode(Opcode::frame, text(R"({"evt":"READY"})"));
        const Bytes ping = Frame::encode(Opcode::ping, text("after"));
        both.insert(both.end(), ping.begin(), ping.end());
        [[maybe_unused]] auto sent = ::send(fd, both.data(), both.size(), MSG_NOSIGNAL);
        return;
      }
      case Answer::readyThenHugeFrame:
        put(fd, Opcode::frame, R"({"evt":"READY"})");
        return;
      case Answer::ready:
        put(fd, Opcode::frame, R"({"evt":"READY","data":{"v":1}})");
        return;
    }
  }
  void serve() {
    while (true) {
      pollfd waiting[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(waiting, 2, -1) <= 0 || (waiting[1].revents & POLLIN)) {
        std::scoped_lock guard(lock_);
        if (!hangUp_) return;
      }
      if (!(waiting[0].revents & POLLIN)) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Connections are served one at a time; a second client waits in the listen backlog until
      // talk() returns.
      talk(fd);
      ::close(fd);
      std::scoped_lock guard(lock_);
      ++closed_;
      changed_.notify_all();
    }
  }
  void talk(int fd) {
    // Holds bytes across reads, since a stream socket may split a frame or join several.
    // Frame::decode() takes a whole frame off the front and leaves a partial one for the next read
    // to complete.
    Bytes buffer;
    while (true) {
      pollfd waiting[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
      ::poll(waiting, 2, -1);
      if (waiting[1].revents & POLLIN) {
        // A hang-up takes its wake; the end of the stand-in leaves it for serve().
        std::scoped_lock guard(lock_);
        if (hangUp_) {
          std::uint64_t count = 0;
          [[maybe_unused]] auto got = ::read(wake_, &count, sizeof count);
          hangUp_ = false;
        }
        return;
      }
      std::uint8_t chunk[4096];
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      // Zero is the client's orderly close, below zero an error; both end the connection.
      if (got <= 0) return;
      buffer.insert(buffer.end(), chunk, chunk + got);
      while (auto frame = Frame::decode(buffer).frame) {
        const bool first = frame->opcode == Opcode::handshake;
        // Kept before it is answered, so a test may see the handshake in frames() before the
        // client has its reply.
        keep(*frame);
        if (first) answer(fd);
        if (first && answer_ == Answer::refuse) return;
        if (frame->opcode == Opcode::frame && answer_ == Answer::readyThenHugeFrame) {
          // Only a header is sent: opcode 1 and length 2,000,000 (0x1E8480), low byte first, which
          // gives 01 00 00 00 80 84 1E 00. No payload follows, so the client has to judge by the
          // announced length.
          Bytes huge;
          for (std::uint32_t value : {1u, 2'000'000u})
            for (int shift = 0; shift < 32; shift += 8)
              huge.push_back(static_cast<std::uint8_t>(value >> shift));
          [[maybe_unused]] auto sent = ::send(fd, huge.data(), huge.size(), MSG_NOSIGNAL);
        }
      }
    }
  }

  Answer answer_;
  int listener_ = -1;
  int wake_ = -1;
  bool ready_ = false;
  // Guards frames_, closed_ and hangUp_.
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Frame> frames_;
  int closed_ = 0;
  bool hangUp_ = false;
  std::thread worker_;
};

// Fixed in everything but the title, so two calls with the same title give equal activities, which
// the test on resending needs.
DiscordIPC::Activity playing(std::string title) {
  return {.details = std::move(title),
          .state = "on Linux",
          .start = std::nullopt,
          .largeImage = "ombrel",
          .largeText = "Ombrel",
          .buttonLabel = "Get Ombrel",
          .buttonURL = "https://example.org"};
}

// A client over a scratch folder's sockets, whose clock moves only when told and whose
// retries fire only when the test fires them.
class DiscordClientTest : public ::testing::Test {
 protected:
  // The callbacks may run off the test's thread, so they take `lock` for the lists they touch, and
  // the clock they read is atomic.
  void SetUp() override {
    client = DiscordClient::make({
        .clientID = "123",
        .socketPaths =
            [this] {
              return std::vector<std::string>{(dir / "discord-ipc-0").string(),
                                              (dir / "discord-ipc-1").string()};
            },
        .pid = 4321,
        .observe =
            [this](const std::string& event) {
              {
                std::scoped_lock guard(lock);
                observed.push_back(event);
              }
              seen.notify_all();
            },
        .retryInterval = 30s,
        .handshakeTimeout = 3s,
        .now = [this] { return DiscordClient::Duration(now.load()); },
        .after =
            [this](DiscordClient::Duration delay, std::function<void()> fire) {
              std::scoped_lock guard(lock);
              // Nothing is scheduled: the callback waits in the list until fireRetry() runs it and
              // is not taken out afterwards, so the list's size counts the retries asked for since
              // the test began.
              retries.emplace_back(delay, std::move(fire));
            },
    });
  }
  // Drops the client while the lock, the lists and the clock that its callbacks use still exist.
  void TearDown() override { client.reset(); }

  // `now` holds bare ticks, so adding a count of nanoseconds is right only while Duration ticks in
  // nanoseconds.
  void pass(std::chrono::seconds by) { now += std::chrono::nanoseconds(by).count(); }
  // Fires the latest retry asked for and waits for what it did.
  void fireRetry() {
    std::function<void()> fire;
    {
      std::scoped_lock guard(lock);
      ASSERT_FALSE(retries.empty());
      // Copied out under the lock and called without it: a fired retry can lead to `observe` and
      // `after`, which take the same mutex, and settle() would then wait for work that can't
      // finish.
      fire = retries.back().second;
    }
    fire();
    client->settle();
  }
  std::vector<DiscordClient::Duration> retryDelays() {
    std::scoped_lock guard(lock);
    std::vector<DiscordClient::Duration> delays;
    for (const auto& [delay, fire] : retries) delays.push_back(delay);
    return delays;
  }
  // Waits until the client told of `event` `count` times; false when it doesn't.
  bool awaitObserved(const std::string& event, long count) {
    // The total since the test began, so waiting for a second "closed" takes a count of 2.
    std::unique_lock guard(lock);
    return seen.wait_for(guard, 10s, [&] {
      return std::count(observed.begin(), observed.end(), event) >= count;
    });
  }
  std::vector<std::string> events() {
    std::vector<std::string> names;
    for (const auto& entry : loggedEvents("discord")) names.push_back(entry.value("event", ""));
    return names;
  }
  // Handshakes and pongs are passed over, so index 0 is the first activity document although it is
  // the second frame on the wire. A payload that isn't JSON throws and fails the test.
  std::vector<nlohmann::json> documents(FakeDiscord& server) {
    std::vector<nlohmann::json> sent;
    for (const Frame& frame : server.frames())
      if (frame.opcode == Opcode::frame) sent.push_back(nlohmann::json::parse(frame.payload));
    return sent;
  }

  TempDataRoot root;  // the event log
  TempDir dir;
  std::atomic<DiscordClient::Duration::rep> now{0};
  std::mutex lock;
  std::condition_variable seen;
  std::vector<std::string> observed;
  std::vector<std::pair<DiscordClient::Duration, std::function<void()>>> retries;
  std::shared_ptr<DiscordClient> client;
};

// Three attempts in one session. The first finds no socket, the second is as fruitless but adds a
// retry and no log line, and the third, after the server has bound the first path, connects and
// sends the activity set at the start.
TEST_F(DiscordClientTest, WhileTheChatAppIsAwayItTriesEveryThirtySecondsAndSaysSoOnce) {
  client->set(playing("Portal 2"), true);
  client->settle();
  EXPECT_EQ(events(), (std::vector<std::string>{"unavailable"}));
  EXPECT_EQ(loggedEvents("discord", "unavailable")[0]["retry_s"], 30);
  EXPECT_EQ(retryDelays(), (std::vector<DiscordClient::Duration>{30s}));

  pass(30s);
  fireRetry();
  EXPECT_EQ(events(), (std::vector<std::string>{"unavailable"})) << "said once";
  EXPECT_EQ(retryDelays().size(), 2u);

  FakeDiscord server(dir / "discord-ipc-0", FakeDiscord::Answer::ready);
  ASSERT_TRUE(server.ready());
  pass(30s);
  fireRetry();
  EXPECT_EQ(events(), (std::vector<std::string>{"unavailable", "connected", "activity.set"}));
  EXPECT_EQ(loggedEvents("discord", "connected")[0]["socket"], "discord-ipc-0");
  // settle() covers the client's side; the server may not have read both frames yet.
  ASSERT_TRUE(server.awaitFrames(2));
  const std::vector<Frame> frames = server.frames();
  EXPECT_EQ(frames[0].opcode, Opcode::handshake);
  EXPECT_EQ(frames[0].payload, text(R"({"client_id":"123","v":1})"));
  const nlohmann::json set = documents(server).at(0);
  EXPECT_EQ(set["cmd"], "SET_ACTIVITY");
  EXPECT_EQ(set["args"]["pid"], 4321);
  EXPECT_EQ(set["args"]["activity"]["details"], "Portal 2");
}

// The `false` call keeps the session and leaves the pending retry in place. The `true` call tries
// at once and, as both sockets are still absent, logs a second "unavailable".
TEST_F(DiscordClientTest, ANewSessionTriesAtOnceAndSaysAgain) {
  client->set(playing("Portal 2"), true);
  client->set(playing("Portal 2"), false);
  client->settle();
  EXPECT_EQ(events().size(), 1u) << "the same session waits for its retry";
  client->set(playing("Quake"), true);
  client->settle();
  EXPECT_EQ(events(), (std::vector<std::string>{"unavailable", "unavailable"}));
}

// The second set() carries the same activity, so the server gets two documents and not three: the
// activity and the clear, whose args hold the pid alone.
TEST_F(DiscordClientTest, NothingIsResentAndClearingClosesWithoutARetry) {
  FakeDiscord server(dir / "discord-ipc-0", FakeDiscord::Answer::ready);
  ASSERT_TRUE(server.ready());
  client->set(playing("Portal 2"), true);
  client->set(playing("Portal 2"), false);
  client->settle();
  client->set(std::nullopt, false);
  client->settle();
  // The server counts a close after it has read to the end of the stream, so once this returns no
  // frame is still on its way to documents().
  ASSERT_TRUE(server.awaitClosed(1));
  const std::vector<nlohmann::json> sent = documents(server);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0]["args"].contains("activity"));
  EXPECT_EQ(sent[1]["args"], (nlohmann::json{{"pid", 4321}}));
  EXPECT_EQ(events(), (std::vector<std::string>{"connected", "activity.set", "activity.cleared",
                                                "disconnected"}));
  EXPECT_EQ(loggedEvents("discord", "disconnected")[0]["reason"], "done");
  EXPECT_TRUE(retryDelays().empty());
  std::scoped_lock guard(lock);
  EXPECT_EQ(observed, (std::vector<std::string>{"connected", "activity", "cleared", "closed"}));
}

// The fixture can still fire the retry after it was called off, as a late timer might. It must
// then neither try again nor ask for another: one log line, one delay.
TEST_F(DiscordClientTest, ClearingWhileWaitingCallsTheRetryOffQuietly) {
  client->set(playing("Portal 2"), true);
  client->set(std::nullopt, false);
  client->settle();
  pass(30s);
  fireRetry();
  EXPECT_EQ(events(), (std::vector<std::string>{"unavailable"}));
  EXPECT_EQ(retryDelays().size(), 1u);
}

// The delay counts from the start of the attempt: begun at 0 s and lost at 10 s gives 30 - 10 = 20
// s. The second attempt begins at 10 + 29 = 39 s and is lost at 68 s, which leaves 30 - 29 = 1 s.
TEST_F(DiscordClientTest, AClosedConnectionIsRetriedThirtySecondsAfterItsAttemptBegan) {
  FakeDiscord server(dir / "discord-ipc-0", FakeDiscord::Answer::ready);
  ASSERT_TRUE(server.ready());
  client->set(playing("Portal 2"), true);
  client->settle();
  // Two frames show that the worker is inside talk(), where hangUp() ends the open connection.
  ASSERT_TRUE(server.awaitFrames(2));
  pass(10s);
  server.hangUp();
  ASSERT_TRUE(server.awaitClosed(1));
  // The end of stream reaches the client's queue through its reader.
  ASSERT_TRUE(awaitObserved("closed", 1));
  client->settle();
  ASSERT_EQ(retryDelays(), (std::vector<DiscordClient::Duration>{20s}));
  EXPECT_EQ(loggedEvents("discord", "disconnected")[0]["reason"], "closed");

  // An attempt 29 s old or more leaves at least a second.
  pass(29s);
  fireRetry();
  ASSERT_TRUE(server.awaitFrames(4)) << "connected and sent again";
  pass(29s);
  server.hangUp();
  ASSERT_TRUE(server.awaitClosed(2));
  ASSERT_TRUE(awaitObserved("closed", 2));
  client->settle();
  ASSERT_EQ(retryDelays().size(), 2u);
  EXPECT_EQ(retryDelays()[1], 1s);
}

TEST_F(DiscordClientTest, ARefusingSocketIsPassedForTheNextOne) {
  FakeDiscord refusing(dir / "discord-ipc-0", FakeDiscord::Answer::refuse);
  FakeDiscord accepting(dir / "discord-ipc-1", FakeDiscord::Answer::ready);
  ASSERT_TRUE(refusing.ready() && accepting.ready());
  client->set(playing("Portal 2"), true);
  client->settle();
  EXPECT_EQ(events(), (std::vector<std::string>{"refused", "connected", "activity.set"}));
  EXPECT_EQ(loggedEvents("discord", "refused")[0]["code"], 4000);
  EXPECT_EQ(loggedEvents("discord", "connected")[0]["socket"], "discord-ipc-1");
}

// The pong must repeat the ping's payload and come before the activity. In the first case the
// client is still waiting for READY; in the second READY and the ping are sent together.
TEST_F(DiscordClientTest, PingsAreAnsweredInTheHandshakeAndBeforeAnyActivity) {
  struct Case {
    FakeDiscord::Answer answer;
    std::string pong;
  };
  for (const Case& c : {Case{FakeDiscord::Answer::pingFirst, "hello"},
                        Case{FakeDiscord::Answer::readyThenPing, "after"}}) {
    SCOPED_TRACE(c.pong);
    // The server of the last turn left its socket file, and bind() would fail on it. On the first
    // turn there is nothing to remove, and remove() returns false without throwing.
    std::filesystem::remove(dir / "discord-ipc-0");
    FakeDiscord server(dir / "discord-ipc-0", c.answer);
    ASSERT_TRUE(server.ready());
    client->set(playing(c.pong), true);
    client->settle();
    ASSERT_TRUE(server.awaitFrames(3));
    const std::vector<Frame> frames = server.frames();
    EXPECT_EQ(frames[0].opcode, Opcode::handshake);
    EXPECT_EQ(frames[1], (Frame{Opcode::pong, text(c.pong)}));
    EXPECT_EQ(frames[2].opcode, Opcode::frame);
    // One client serves both cases, so it is made to close its connection here; the next set()
    // then connects to the new server.
    client->set(std::nullopt, false);
    client->settle();
  }
}

TEST_F(DiscordClientTest, AHugeFrameHeaderEndsTheConnectionAtOnce) {
  FakeDiscord server(dir / "discord-ipc-0", FakeDiscord::Answer::readyThenHugeFrame);
  ASSERT_TRUE(server.ready());
  client->set(playing("Portal 2"), true);
  client->settle();
  // The header is sent in answer to the activity, so it can arrive after settle() has returned.
  ASSERT_TRUE(awaitObserved("closed", 1));
  client->settle();
  const auto disconnected = loggedEvents("discord", "disconnected");
  ASSERT_EQ(disconnected.size(), 1u);
  EXPECT_EQ(disconnected[0]["reason"], "bad-frame");
}

TEST_F(DiscordClientTest, StoppingWithNothingToShowReturnsAtOnceSayingNothing) {
  client->stop();
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(retryDelays().empty());
}

}  // namespace
}  // namespace ombrel::testing
