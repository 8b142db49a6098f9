#include "app/instance_channel.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>

#include "app/ombrel_app.h"
#include "platform/process.h"
#include "support/child_process.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using InstanceChannel::Message;
using testing::qtApp;

// ---- The message text.

TEST(InstanceChannelTextTest, MessagesSurviveTheTrip) {
  for (const Message& message :
       {Message{.activate = true, .urls = {}},
        Message{.activate = true, .urls = {"ombrel://play?game=steam:10&key=abc"}},
        Message{.activate = false, .urls = {"ombrel://play?game=a", "https://ombrel.app/x"}}}) {
    EXPECT_EQ(InstanceChannel::decode(InstanceChannel::encode(message)), message);
  }
  EXPECT_EQ(InstanceChannel::encode({.activate = true, .urls = {"ombrel://play"}}),
            "activate\nurl ombrel://play\nend\n");
}

struct RefusedCase {
  const char* name;
  std::string text;
};

class InstanceChannelRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(InstanceChannelRefusedTest, IsNoMessage) {
  EXPECT_EQ(InstanceChannel::decode(GetParam().text), std::nullopt);
}

std::string manyLinks(std::size_t count) {
  std::string text = "activate\n";
  for (std::size_t index = 0; index < count; ++index) text += "url ombrel://play\n";
  return text + "end\n";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InstanceChannelRefusedTest,
    ::testing::Values(RefusedCase{"Empty", ""}, RefusedCase{"NoEnd", "activate\n"},
                      RefusedCase{"UnfinishedLine", "activate\nend"},
                      RefusedCase{"UnknownLine", "activate\nquit\nend\n"},
                      RefusedCase{"ActivateAfterLinks", "url ombrel://a\nactivate\nend\n"},
                      RefusedCase{"AfterTheEnd", "activate\nend\nurl ombrel://a\n"},
                      RefusedCase{"EmptyLink", "activate\nurl \nend\n"},
                      RefusedCase{"ControlCharacterInLink", "activate\nurl ombrel://a\rb\nend\n"},
                      RefusedCase{"TooManyLinks", manyLinks(InstanceChannel::mostURLs + 1)},
                      RefusedCase{"TooLong", "activate\nurl " +
                                                 std::string(InstanceChannel::mostBytes, 'a') +
                                                 "\nend\n"}),
    [](const ::testing::TestParamInfo<RefusedCase>& test) { return std::string(test.param.name); });

TEST(InstanceChannelTextTest, AsManyLinksAsAllowedPass) {
  auto message = InstanceChannel::decode(manyLinks(InstanceChannel::mostURLs));
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->urls.size(), InstanceChannel::mostURLs);
}

// ---- Links on the command line.

struct LinksCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> links;
};

class CommandLineLinksTest : public ::testing::TestWithParam<LinksCase> {};

TEST_P(CommandLineLinksTest, FindsTheLinks) {
  EXPECT_EQ(OmbrelApp::linksIn(GetParam().arguments), GetParam().links);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineLinksTest,
    ::testing::Values(LinksCase{"None", {"ombrel"}, {}},
                      LinksCase{"PlayLink",
                                {"ombrel", "ombrel://play?game=a&key=b"},
                                {"ombrel://play?game=a&key=b"}},
                      LinksCase{"OptionsAndPathsAreNoLinks",
                                {"ombrel", "--list-scenes", "/home/a/b", "notes.txt"},
                                {}},
                      LinksCase{"SnapshotPathIsNoLink",
                                {"ombrel", "--snapshot", "file:///tmp/a.png", "ombrel://play"},
                                {"ombrel://play"}},
                      // The program's own name is never a link, even when it looks like one.
                      LinksCase{"ProgramName", {"ombrel://play"}, {}}),
    [](const ::testing::TestParamInfo<LinksCase>& test) { return std::string(test.param.name); });

// ---- Listener and forwarding. The channel never talks to its own process, so the second
// copy is a child process while this one serves the listener.

// Forwards "activate" and the link in CHANNEL_LINK (when set) to the socket in
// CHANNEL_SOCKET; exits 0 when the running copy answered.
OMBREL_CHILD_PROCESS(forwardToChannel) {
  static int argc = 1;
  static char name[] = "second-copy";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  Message message{.activate = true, .urls = {}};
  if (const char* link = std::getenv("CHANNEL_LINK")) message.urls.emplace_back(link);
  const char* wait = std::getenv("CHANNEL_WAIT_MS");
  const auto patience = std::chrono::milliseconds(wait != nullptr ? std::atoi(wait) : 3000);
  return InstanceChannel::forward(std::getenv("CHANNEL_SOCKET"), message, patience) ? 0 : 3;
}

// Sends a whole "activate" message to CHANNEL_SOCKET under another effective user id (file
// access stays root's, so the socket's folder lets it in); exits 0 when no answer came back.
OMBREL_CHILD_PROCESS(sendAsAnotherUser) {
  if (::setresuid(65534, 65534, 0) != 0) ::_exit(4);
  ::setfsuid(0);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", std::getenv("CHANNEL_SOCKET"));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(5);
  const std::string text = InstanceChannel::encode({.activate = true, .urls = {}});
  // The listener may have closed already: no SIGPIPE.
  (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  char buffer[16] = {};
  // Straight out: the leak checker can't read this process's maps under the other user.
  ::_exit(::read(fd, buffer, sizeof buffer - 1) > 0 ? 3 : 0);
}

class InstanceChannelTest : public ::testing::Test {
 protected:
  InstanceChannelTest() { qtApp(); }

  // Starts the second copy and serves the listener until it ends; its exit status.
  int forwardFromAnotherProcess(std::optional<std::string> link, int waitMilliseconds = 3000) {
    testing::ScopedEnv socketVariable("CHANNEL_SOCKET", socket.string());
    testing::ScopedEnv linkVariable("CHANNEL_LINK", link);
    testing::ScopedEnv waitVariable("CHANNEL_WAIT_MS", std::to_string(waitMilliseconds));
    Process second = Process::start({.executable = testing::thisProgram(),
                                     .arguments = testing::childArguments("forwardToChannel"),
                                     .lifetime = ChildLifetime::endsWithApp});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (second.isRunning() && std::chrono::steady_clock::now() < limit)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (second.isRunning()) second.kill();
    const ExitStatus status = second.wait();
    // What the listener posts after answering.
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
    return status.wasSignalled() ? -1 : status.number;
  }

  // Runs `work` on a thread and serves the main loop until it is done.
  template <class Work>
  auto whileServing(Work work) {
    auto result = std::async(std::launch::async, std::move(work));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < limit) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // What the listener posts after answering.
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
    return result.get();
  }

  testing::TempDataRoot root;
  testing::TempDir runtime;
  fs::path socket = runtime.path() / "ombrel-test.channel";
  std::vector<Message> received;
};

TEST_F(InstanceChannelTest, RunningCopyReceivesWhatTheSecondCopySends) {
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  struct stat facts {};
  ASSERT_EQ(::lstat(socket.c_str(), &facts), 0);
  EXPECT_TRUE(S_ISSOCK(facts.st_mode));
  EXPECT_EQ(facts.st_mode & 077, 0u) << "the socket is the user's alone";

  const Message sent{.activate = true, .urls = {"ombrel://play?game=steam:10&key=k"}};
  EXPECT_EQ(forwardFromAnotherProcess(sent.urls[0]), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], sent);

  listener.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

TEST_F(InstanceChannelTest, GarbageGetsNoAnswerAndReachesNoOne) {
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  const std::string answer = whileServing([&] {
    QLocalSocket peer;
    peer.connectToServer(QString::fromStdString(socket.string()));
    if (!peer.waitForConnected(2000)) return std::string("no connection");
    peer.write("open the pod bay doors\nend\n");
    peer.waitForBytesWritten(2000);
    QByteArray reply;
    while (peer.waitForReadyRead(3000)) reply += peer.readAll();
    return reply.toStdString();
  });
  EXPECT_EQ(answer, "");
  EXPECT_TRUE(received.empty());
}

TEST_F(InstanceChannelTest, SecondCopyGivesUpWhenNoOneListens) {
  EXPECT_FALSE(InstanceChannel::forward(socket, {}, std::chrono::milliseconds(200)));
}

TEST_F(InstanceChannelTest, NeverTellsItself) {
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  EXPECT_FALSE(whileServing(
      [&] { return InstanceChannel::forward(socket, {}, std::chrono::milliseconds(300)); }));
  EXPECT_TRUE(received.empty());
}

TEST_F(InstanceChannelTest, SocketInAFolderOthersCanWriteIsNotTold) {
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  fs::permissions(runtime.path(), fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::add);
  EXPECT_EQ(forwardFromAnotherProcess(std::nullopt, 300), 3);
  EXPECT_TRUE(received.empty());
  fs::permissions(runtime.path(), fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

TEST_F(InstanceChannelTest, SomethingElseAtThePathStays) {
  std::ofstream(socket) << "not a socket";
  EXPECT_EQ(InstanceChannel::Listener::start(socket, [](const Message&) {}), nullptr);
  EXPECT_TRUE(fs::is_regular_file(socket));
}

TEST_F(InstanceChannelTest, LeftoverSocketOfAnEndedCopyIsReplaced) {
  auto first = InstanceChannel::Listener::start(socket, [](const Message&) {});
  ASSERT_NE(first, nullptr);
  // A copy that ended without cleaning up leaves its socket file behind.
  const fs::path kept = runtime.path() / "kept";
  fs::rename(socket, kept);
  first.reset();
  fs::rename(kept, socket);
  auto second =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(forwardFromAnotherProcess(std::nullopt), 0);
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(InstanceChannelTest, IdlePeersDoNotHoldBackASecondCopy) {
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  std::vector<int> idle;
  for (int count = 0; count < 6; ++count) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    idle.push_back(fd);
  }
  // Each idle peer has its own deadline: none of them delays the copy that speaks.
  EXPECT_EQ(forwardFromAnotherProcess("ombrel://play?game=steam:10", 1500), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received.front().activate);
  for (int fd : idle) ::close(fd);
}

TEST_F(InstanceChannelTest, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing the user id needs root";
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  testing::ScopedEnv socketVariable("CHANNEL_SOCKET", socket.string());
  Process other = Process::start({.executable = testing::thisProgram(),
                                  .arguments = testing::childArguments("sendAsAnotherUser"),
                                  .lifetime = ChildLifetime::endsWithApp});
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (other.isRunning() && std::chrono::steady_clock::now() < limit)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (other.isRunning()) other.kill();
  EXPECT_EQ(other.wait(), ExitStatus::exited(0)) << "the other user got an answer";
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
  EXPECT_TRUE(received.empty());
  const auto refused = testing::loggedEvents("instance", "channel.refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["reason"], "another user");
}

// ---- Where the socket lives.

TEST_F(InstanceChannelTest, SocketLivesInTheRuntimeFolderOrElseTheDataRoot) {
  {
    testing::ScopedEnv private_("XDG_RUNTIME_DIR", runtime.path().string());
    auto path = InstanceChannel::socketPath();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->parent_path(), runtime.path());
  }
  {
    testing::ScopedEnv none("XDG_RUNTIME_DIR", std::nullopt);
    auto path = InstanceChannel::socketPath();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->parent_path(), root.path());
  }
  {
    // A runtime folder others can write to is passed over.
    fs::permissions(runtime.path(), fs::perms::others_write, fs::perm_options::add);
    testing::ScopedEnv open("XDG_RUNTIME_DIR", runtime.path().string());
    auto path = InstanceChannel::socketPath();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->parent_path(), root.path());
    fs::permissions(runtime.path(), fs::perms::others_write, fs::perm_options::remove);
  }
}

}  // namespace
}  // namespace ombrel
