/*
 * Tests the channel over which a second copy of the app hands its links to the running one: the
 * message text and its limits, the links picked from the command line, the listener, and the
 * folders its socket may live in. The second copy is this test program started again as a child
 * with a named body; it gets its input from environment variables and reports through its exit
 * status. Meanwhile the parent has to keep the Qt event loop turning, since the listener answers
 * from there. What the listener takes lands in the fixture's received list, and logged events tell
 * why something else was turned away.
 */
#include "app/instance_channel.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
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
#include "app/quit_controller.h"
#include "launch/instance_lock.h"
#include "model/view/view_state.h"
#include "platform/process.h"
#include "support/child_process.h"
#include "support/data_root.h"
#include "support/fresh_run.h"
#include "support/logged_events.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "view_rows.h"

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
  // A round trip would still pass if encode and decode changed together, so the exact text is
  // pinned as well.
  EXPECT_EQ(InstanceChannel::encode({.activate = true, .urls = {"ombrel://play"}}),
            "activate\nurl ombrel://play\nend\n");
}

// The name becomes the end of the test's name, so it has to be unique in the suite and made of
// letters and digits.
struct RefusedCase {
  const char* name;
  std::string text;
};

class InstanceChannelRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(InstanceChannelRefusedTest, IsNoMessage) {
  // Compared with nullopt, so a decode that returned an empty message instead of nothing would
  // fail.
  EXPECT_EQ(InstanceChannel::decode(GetParam().text), std::nullopt);
}

std::string manyLinks(std::size_t count) {
  std::string text = "activate\n";
  for (std::size_t index = 0; index < count; ++index) text += "url ombrel://play\n";
  return text + "end\n";
}

// Several texts are wrong in a single point: UnfinishedLine lacks just the last line break, and
// ActivateAfterLinks has valid lines in the wrong order. In TooLong the link alone is mostBytes
// long, so the words and breaks around it take the text over the limit.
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

// The counts kept and dropped add up to the number of urls in each case: a link is either sent or
// counted as dropped.
struct FitCase {
  const char* name;
  std::vector<std::string> urls;
  std::size_t kept;
  std::size_t dropped;
};

// The length is that of the padding, not of the link: 19 characters of address and the index come
// before it. The index makes each link different, so a wrong order or a wrong choice shows.
std::vector<std::string> links(std::size_t count, std::size_t length = 20) {
  std::vector<std::string> urls;
  for (std::size_t index = 0; index < count; ++index)
    urls.push_back("ombrel://play?game=" + std::to_string(index) + std::string(length, 'x'));
  return urls;
}

class InstanceChannelFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(InstanceChannelFitTest, KeepsTheFirstLinksTheRunningCopyTakes) {
  const FitCase& test = GetParam();
  const InstanceChannel::Fitted fitted =
      InstanceChannel::fit({.activate = true, .urls = test.urls});
  EXPECT_EQ(fitted.message.urls.size(), test.kept);
  EXPECT_EQ(fitted.dropped, test.dropped);
  // Leaving links out must not lose the request to come to the front.
  EXPECT_TRUE(fitted.message.activate);
  // Whatever is kept goes through whole.
  EXPECT_EQ(InstanceChannel::decode(InstanceChannel::encode(fitted.message)), fitted.message);
  std::vector<std::string> wellFormed;
  for (const std::string& url : test.urls)
    if (!url.empty() && url.find_first_of("\r\n\t") == std::string::npos) wellFormed.push_back(url);
  // The min keeps resize from growing the list, which would fill it up with empty strings.
  wellFormed.resize(std::min(wellFormed.size(), test.kept));
  EXPECT_EQ(fitted.message.urls, wellFormed) << "the first ones, in order";
}

// In MoreBytesThanAllowed a link is a quarter of mostBytes in padding plus 20 characters, so four
// of them are already too long; three fit and the other five of the eight are dropped. In the last
// case the link with "\nend" inside would close the message early if it were written as it is.
INSTANTIATE_TEST_SUITE_P(
    Links, InstanceChannelFitTest,
    ::testing::Values(
        FitCase{"None", {}, 0, 0},
        FitCase{"AsManyAsAllowed", links(InstanceChannel::mostURLs), InstanceChannel::mostURLs,
                0},
        FitCase{"MoreThanAllowed", links(InstanceChannel::mostURLs + 8),
                InstanceChannel::mostURLs, 8},
        FitCase{"MoreBytesThanAllowed", links(8, InstanceChannel::mostBytes / 4), 3, 5},
        FitCase{"LinksTheRunningCopyWouldRefuse", {"ombrel://a", "", "ombrel://b\nend", "ombrel://c"},
                2, 2}),
    [](const ::testing::TestParamInfo<FitCase>& test) { return std::string(test.param.name); });

// ---- Links on the command line.

struct LinksCase {
  // The arguments are laid out as in argv, with the program's own name first.
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> links;
};

class CommandLineLinksTest : public ::testing::TestWithParam<LinksCase> {};

TEST_P(CommandLineLinksTest, FindsTheLinks) {
  EXPECT_EQ(OmbrelApp::linksIn(GetParam().arguments), GetParam().links);
}

// In SnapshotPathIsNoLink the file address has a scheme too, yet only the ombrel link after it is
// returned.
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
// CHANNEL_SOCKET; exits 0 when the running copy took it, 5 when it said it is going, 3 when
// none answered.
OMBREL_CHILD_PROCESS(forwardToChannel) {
  // QCoreApplication keeps a reference to argc and the argv pointer, so both must outlive it. The
  // list ends with a null pointer, as a real argv does.
  static int argc = 1;
  static char name[] = "second-copy";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  Message message{.activate = true, .urls = {}};
  if (const char* link = std::getenv("CHANNEL_LINK")) message.urls.emplace_back(link);
  // How long to keep trying, in milliseconds; 3000 when the variable isn't set.
  const char* wait = std::getenv("CHANNEL_WAIT_MS");
  const auto patience = std::chrono::milliseconds(wait != nullptr ? std::atoi(wait) : 3000);
  // The order is part of the test: CHANNEL_FIRST, when set, goes ahead of CHANNEL_SOCKET. The
  // latter has to be set, because a path can't be made from a null pointer.
  std::vector<fs::path> sockets;
  if (const char* first = std::getenv("CHANNEL_FIRST")) sockets.emplace_back(first);
  sockets.emplace_back(std::getenv("CHANNEL_SOCKET"));
  // Each reply has an exit status of its own, so the parent can tell a copy that is going from one
  // that never answered.
  switch (InstanceChannel::forward(sockets, message, patience)) {
    case InstanceChannel::Reply::taken:
      return 0;
    case InstanceChannel::Reply::going:
      return 5;
    case InstanceChannel::Reply::none:
      break;
  }
  return 3;
}

// Sends a whole "activate" message to CHANNEL_SOCKET under another effective user id (file
// access stays root's, so the socket's folder lets it in); exits 0 when no answer came back.
OMBREL_CHILD_PROCESS(sendAsAnotherUser) {
  // The saved user id stays 0, and that is what permits the setfsuid after it. The order matters:
  // a change of the effective id moves the file system id along with it, so the latter has to be
  // set back afterwards. Status 4 means the ids could not be changed.
  if (::setresuid(65534, 65534, 0) != 0) ::_exit(4);
  ::setfsuid(0);
  // Speaks to the socket by hand but sends the text encode makes, so the message gives the
  // listener no reason to refuse it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", std::getenv("CHANNEL_SOCKET"));
  // On Linux a Unix socket reports its peer's effective user id as it was at connect, here 65534.
  // A failed connect ends with 5, so it can't pass for a refusal.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(5);
  const std::string text = InstanceChannel::encode({.activate = true, .urls = {}});
  // The listener may have closed already: no SIGPIPE.
  (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  // read gives 0 when the listener closed and -1 when the connection was reset; both count as no
  // answer, and a single byte makes the status 3.
  char buffer[16] = {};
  // Straight out: the leak checker can't read this process's maps under the other user.
  ::_exit(::read(fd, buffer, sizeof buffer - 1) > 0 ? 3 : 0);
}

// Gives each test a fresh data root, a socket path in a temporary folder and an empty received
// list, with helpers that run a child or a thread while this thread serves the event loop.
class InstanceChannelTest : public ::testing::Test {
 protected:
  // A quit another test made in this process is not this copy's.
  InstanceChannelTest() {
    // The Qt application has to be there before a listener starts or events are served. Whether
    // this copy quits is kept for the whole process, so it is cleared before each test and again
    // after it.
    qtApp();
    InstanceLock::forgetQuittingForTesting();
  }
  ~InstanceChannelTest() override { InstanceLock::forgetQuittingForTesting(); }

  // A bound only a hang reaches: a child of the sanitizer build, started on a machine loaded far
  // past its cores, has taken over 20 s before it sent anything. A wait that is met ends at once.
  static constexpr std::chrono::seconds hangBound{120};

  // Starts the second copy and serves the listener until it ends; its exit status.
  int forwardFromAnotherProcess(std::optional<std::string> link, int waitMilliseconds = 3000) {
    // Set before the start, because the child takes over the environment it is started with. An
    // empty link stands for a message that only activates.
    testing::ScopedEnv socketVariable("CHANNEL_SOCKET", socket.string());
    testing::ScopedEnv linkVariable("CHANNEL_LINK", link);
    testing::ScopedEnv waitVariable("CHANNEL_WAIT_MS", std::to_string(waitMilliseconds));
    Process second = Process::start({.executable = testing::thisProgram(),
                                     .arguments = testing::childArguments("forwardToChannel"),
                                     .lifetime = ChildLifetime::endsWithApp});
    const ExitStatus status = serveUntilItEnds(second);
    // -1 covers a child that crashed and one killed for hanging; it can't be mixed up with the
    // statuses 0, 3 and 5 of forwardToChannel.
    return status.wasSignalled() ? -1 : status.number;
  }

  // Serves the main loop until the child ends (one that hangs is killed); its status.
  static ExitStatus serveUntilItEnds(Process& child) {
    // Waiting for the child without serving events would hold up the listener in this thread: the
    // child would hear nothing, run out of patience and exit with 3.
    const auto limit = std::chrono::steady_clock::now() + hangBound;
    while (child.isRunning() && std::chrono::steady_clock::now() < limit)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A hanging child is killed first, since the wait that follows would otherwise not return.
    if (child.isRunning()) child.kill();
    const ExitStatus status = child.wait();
    // What the listener posts after answering.
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
    return status;
  }

  // Runs `work` on a thread and serves the main loop until it is done.
  template <class Work>
  auto whileServing(Work work) {
    // The work runs off the main thread, so Qt objects it uses should be made inside it, as the
    // garbage test does with its QLocalSocket. What the listener fills belongs to this thread and
    // is read after the call.
    auto result = std::async(std::launch::async, std::move(work));
    const auto limit = std::chrono::steady_clock::now() + hangBound;
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < limit) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // What the listener posts after answering.
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
    // Also throws again here whatever the work threw on its thread.
    return result.get();
  }

  testing::TempDataRoot root;
  testing::TempDir runtime;
  // Where the listener is started and where the children send. A test may point it elsewhere
  // before it forwards, as those with several places or a deep data root do.
  fs::path socket = runtime.path() / "ombrel-test.channel";
  // Filled by the listener's callback while events are served, so it is read once the serving
  // helper has returned.
  std::vector<Message> received;
};

TEST_F(InstanceChannelTest, RunningCopyReceivesWhatTheSecondCopySends) {
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  // lstat doesn't follow links, so a link that leads to a socket would not pass as one.
  struct stat facts {};
  ASSERT_EQ(::lstat(socket.c_str(), &facts), 0);
  EXPECT_TRUE(S_ISSOCK(facts.st_mode));
  // The mask 077 leaves the bits of the group and of others; none may be set.
  EXPECT_EQ(facts.st_mode & 077, 0u) << "the socket is the user's alone";

  const Message sent{.activate = true, .urls = {"ombrel://play?game=steam:10&key=k"}};
  EXPECT_EQ(forwardFromAnotherProcess(sent.urls[0]), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], sent);

  // Ending the listener takes its socket file away. symlink_status doesn't follow links, so even a
  // dangling one left there would be noticed.
  listener.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

// A second copy that read the lock before the running copy's quit went ahead (confirmed by
// the player, its running work being stopped) still reaches that copy over the channel: it
// is told the copy is going, and nothing it sent is taken.
TEST_F(InstanceChannelTest, ACopyStoppingItsWorkForAConfirmedQuitAnswersGoingAndTakesNothing) {
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  ViewState view;
  view.activities = {testing::activity("a", 0.2)};
  // Holds the callback that reports the work stopped. Until the test calls it, the quit stays in
  // the state between the player's yes and the end, which is the state under test.
  std::function<void(bool)> stopped;
  QuitController quitter({
      .liveRun = [] { return true; },
      .view = [&] { return view; },
      .ask = [](const QuitPrompt&) { return true; },
      .stopAllWork = [&](std::chrono::milliseconds,
                         std::function<void(bool)> done) { stopped = std::move(done); },
      .finishPlay = {},
      .flush = {},
      .quit = {},
  });
  // The control: before the quit the same listener takes a link, so the 5 below comes from the
  // quit.
  EXPECT_EQ(forwardFromAnotherProcess("ombrel://play?game=before"), 0);
  ASSERT_EQ(received.size(), 1u);

  ASSERT_EQ(quitter.requestQuit(), QuitController::Reply::later);
  ASSERT_TRUE(quitter.stopping());
  EXPECT_EQ(forwardFromAnotherProcess("ombrel://play?game=during"), 5);
  EXPECT_EQ(received.size(), 1u);
  // The refused message leaves one event with the number of links it carried, and the received
  // events stay at the one from before the quit.
  const auto going = testing::loggedEvents("instance", "channel.going");
  ASSERT_EQ(going.size(), 1u);
  EXPECT_EQ(going[0]["links"], 1);
  EXPECT_EQ(testing::loggedEvents("instance", "channel.received").size(), 1u);
  ASSERT_TRUE(stopped);
  stopped(true);
  EXPECT_TRUE(quitter.ended());
}

// A second copy opened while the quit's question is on screen is answered inside the question's
// event loop: the running copy takes its links and withdraws the question, whether the player
// then cancels or presses Quit just as the links come; nothing is stopped and the copy isn't
// going. Once the quit went ahead, a copy is told it is going.
TEST_F(InstanceChannelTest, ALaunchDuringTheQuitsQuestionIsTakenAndTheQuitWithdrawn) {
  ViewState view;
  view.activities = {testing::activity("a", 0.2)};
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "the player presses Quit as the launch comes" : "the player cancels");
    // The round before ended with a confirmed quit. Left in place, that state would have the
    // listener answer "going" from the start of this one.
    InstanceLock::forgetQuittingForTesting();
    received.clear();
    std::function<void(bool)> stopped;
    int asks = 0;
    // Begins at a value no successful child gives, so a question that was never asked can't pass
    // the check for 0.
    int sent = -1;
    int withdrawn = 0;
    // Declared ahead of the listener, whose callbacks use it by reference: locals go in reverse
    // order, so the listener ends first.
    std::unique_ptr<QuitController> quitter;
    quitter = std::make_unique<QuitController>(QuitController::Setup{
        .liveRun = [] { return true; },
        .view = [&] { return view; },
        .ask =
            [&](const QuitPrompt&) {
              // The question's own loop serves the channel while it is shown.
              if (++asks == 1) sent = forwardFromAnotherProcess("ombrel://play?game=during");
              // The child has run to its end by now, inside the question, and the listener has
              // already taken its link. The answer returned here therefore comes after the launch.
              // Only the first question starts a child; the second is a plain one.
              return yes;
            },
        .stopAllWork = [&](std::chrono::milliseconds,
                           std::function<void(bool)> done) { stopped = std::move(done); },
        .finishPlay = {},
        .flush = {},
        .quit = {},
    });
    // Withdrawing only counts here and doesn't end the question, so ask still returns its answer,
    // a yes included.
    quitter->setQuestion({.raise = {}, .withdraw = [&] { ++withdrawn; }});
    // As the app listens: what it takes, it opens.
    auto listener = InstanceChannel::Listener::start(socket, [&](const Message& m) {
      received.push_back(m);
      quitter->launchHandled();
    });
    ASSERT_NE(listener, nullptr);
    // The controller decides whether a message is taken: during the question takeLaunch agrees,
    // and after a confirmed quit the sender gets "going" instead.
    listener->takeWhen([&](const Message&) { return quitter->takeLaunch(); });

    // The reply is cancel in both rounds: with yes as true the player did confirm, but the launch
    // that came first wins.
    EXPECT_EQ(quitter->requestQuit(), QuitController::Reply::cancel);
    EXPECT_EQ(sent, 0) << "the second copy was told its links were taken";
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].urls, std::vector<std::string>{"ombrel://play?game=during"});
    EXPECT_EQ(withdrawn, 1);
    // An empty function counts as false, so this shows stopAllWork was never called.
    EXPECT_FALSE(stopped) << "no work was stopped";
    EXPECT_FALSE(InstanceLock::thisCopyQuits());
    EXPECT_FALSE(quitter->ended());

    // The next quit asks again, and once the player said yes a copy is told it is going.
    EXPECT_EQ(quitter->requestQuit(),
              yes ? QuitController::Reply::later : QuitController::Reply::cancel);
    // After a cancel no quit is under way, so there is no "going" to check.
    if (!yes) continue;
    EXPECT_EQ(forwardFromAnotherProcess("ombrel://play?game=after"), 5);
    EXPECT_EQ(received.size(), 1u);
    ASSERT_TRUE(stopped);
    // Reports the work stopped, so the quit isn't left half done when the controller goes.
    stopped(true);
  }
}

TEST_F(InstanceChannelTest, GarbageGetsNoAnswerAndReachesNoOne) {
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  const std::string answer = whileServing([&] {
    QLocalSocket peer;
    peer.connectToServer(QString::fromStdString(socket.string()));
    // Returns a text and not an empty string, so a failed connection can't look like the silence
    // the test expects.
    if (!peer.waitForConnected(2000)) return std::string("no connection");
    // Closes with a proper end line, so the text is refused for its content and not for being
    // unfinished.
    peer.write("open the pod bay doors\nend\n");
    peer.waitForBytesWritten(2000);
    // Collects until the listener closes the connection or three seconds pass without a byte.
    QByteArray reply;
    while (peer.waitForReadyRead(3000)) reply += peer.readAll();
    return reply.toStdString();
  });
  EXPECT_EQ(answer, "");
  EXPECT_TRUE(received.empty());
}

TEST_F(InstanceChannelTest, SecondCopyGivesUpWhenNoOneListens) {
  // No socket was ever made at this path; the short patience keeps the test quick.
  EXPECT_EQ(InstanceChannel::forward(socket, {}, std::chrono::milliseconds(200)),
            InstanceChannel::Reply::none);
}

TEST_F(InstanceChannelTest, NeverTellsItself) {
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  // The listener is being served while the other thread forwards, so the missing answer isn't
  // caused by a blocked event loop: the channel leaves out its own process.
  EXPECT_EQ(whileServing([&] {
              return InstanceChannel::forward(socket, {}, std::chrono::milliseconds(300));
            }),
            InstanceChannel::Reply::none);
  EXPECT_TRUE(received.empty());
}

TEST_F(InstanceChannelTest, SocketInAFolderOthersCanWriteIsNotTold) {
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  // Opened up only after the listener is running, so a live copy is there to answer and the sender
  // alone has to hold back because of the folder's mode.
  fs::permissions(runtime.path(), fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::add);
  EXPECT_EQ(forwardFromAnotherProcess(std::nullopt, 300), 3);
  EXPECT_TRUE(received.empty());
  fs::permissions(runtime.path(), fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

TEST_F(InstanceChannelTest, SomethingElseAtThePathStays) {
  // The temporary stream closes at the end of the statement, so the file is written before the
  // listener looks at the path.
  std::ofstream(socket) << "not a socket";
  // An ordinary file isn't a leftover socket: the start fails and must not delete it.
  EXPECT_EQ(InstanceChannel::Listener::start(socket, [](const Message&) {}), nullptr);
  EXPECT_TRUE(fs::is_regular_file(socket));
}

TEST_F(InstanceChannelTest, LeftoverSocketOfAnEndedCopyIsReplaced) {
  auto first = InstanceChannel::Listener::start(socket, [](const Message&) {});
  ASSERT_NE(first, nullptr);
  // A copy that ended without cleaning up leaves its socket file behind.
  const fs::path kept = runtime.path() / "kept";
  // Moves the socket file aside so that the end of the first listener finds nothing to remove,
  // then puts it back. What remains is a real socket file that no one listens on, as after a
  // crash.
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
    // Non-blocking, so a connect that can't finish at once doesn't stop this thread, which also
    // has to serve the listener.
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
  // Closed only now: the peers have to stay connected and silent while the second copy is served.
  for (int fd : idle) ::close(fd);
}

TEST_F(InstanceChannelTest, MoreIdlePeersThanItHoldsMakeRoomForTheNewest) {
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  std::vector<int> idle;
  // Four more than the listener holds, so some must go before the second copy even connects.
  for (std::size_t count = 0; count < InstanceChannel::Listener::mostPeers + 4; ++count) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    idle.push_back(fd);
  }
  // Admitted before the second copy speaks.
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
  EXPECT_EQ(forwardFromAnotherProcess("ombrel://play?game=steam:10"), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received.front().urls, std::vector<std::string>{"ombrel://play?game=steam:10"});
  EXPECT_FALSE(testing::loggedEvents("instance", "channel.dropped").empty());
  // Room comes from dropping peers already held, which the dropped events show; no newcomer may be
  // turned away as busy.
  for (const auto& refused : testing::loggedEvents("instance", "channel.refused"))
    EXPECT_NE(refused["reason"], "busy");
  for (int fd : idle) ::close(fd);
}

TEST_F(InstanceChannelTest, ASecondCopyWaitsForARunningCopyThatListensLate) {
  testing::ScopedEnv socketVariable("CHANNEL_SOCKET", socket.string());
  testing::ScopedEnv waitVariable("CHANNEL_WAIT_MS", "3000");
  // Started before there is a socket, and with the variables set by hand:
  // forwardFromAnotherProcess returns only after the child ended, too late to start the listener
  // in between.
  Process second = Process::start({.executable = testing::thisProgram(),
                                   .arguments = testing::childArguments("forwardToChannel"),
                                   .lifetime = ChildLifetime::endsWithApp});
  auto listener =
      InstanceChannel::Listener::start(socket, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(serveUntilItEnds(second), ExitStatus::exited(0));
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(InstanceChannelTest, ListensOnEveryPlaceAndASecondCopyFindsTheOneThatAnswers) {
  testing::TempDir other;
  // A socket folder must not be writable for others, so the mode is set outright and doesn't
  // depend on how the folder was made.
  fs::permissions(other.path(), fs::perms::owner_all, fs::perm_options::replace);
  const fs::path elsewhere = other.path() / "ombrel-test.channel";
  auto listener = InstanceChannel::Listener::start(
      std::vector<fs::path>{socket, elsewhere},
      [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(listener->sockets(), (std::vector<fs::path>{socket, elsewhere}));
  // The second copy's own place holds a socket no one serves; the other one answers.
  const fs::path stale = runtime.path() / "stale.channel";
  {
    // Leaves a socket without a listener by the same renaming as in the leftover test, this time
    // at the place the child tries first.
    auto ended = InstanceChannel::Listener::start(stale, [](const Message&) {});
    ASSERT_NE(ended, nullptr);
    fs::rename(stale, runtime.path() / "kept");
    ended.reset();
    fs::rename(runtime.path() / "kept", stale);
  }
  testing::ScopedEnv firstVariable("CHANNEL_FIRST", stale.string());
  // The child now gets the stale place first and this one second; an exit status of 0 means it
  // went on after the first gave no answer.
  socket = elsewhere;
  EXPECT_EQ(forwardFromAnotherProcess("ombrel://play?game=b"), 0);
  ASSERT_EQ(received.size(), 1u);
  // Both socket files must go with the one listener. The first path is spelled out again because
  // the socket member now names the second.
  listener.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(runtime.path() / "ombrel-test.channel")));
}

TEST_F(InstanceChannelTest, ALinkAtTheSocketsPathIsNeitherReplacedNorTold) {
  // The link leads to a live listener's socket elsewhere.
  testing::TempDir other;
  fs::permissions(other.path(), fs::perms::owner_all, fs::perm_options::replace);
  const fs::path real = other.path() / "real.channel";
  auto listener =
      InstanceChannel::Listener::start(real, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  // Had the link been followed, the sender would reach a live listener and exit with 0. The 3
  // below shows that it stops at the link.
  fs::create_symlink(real, socket);
  EXPECT_EQ(InstanceChannel::Listener::start(socket, [](const Message&) {}), nullptr);
  EXPECT_TRUE(fs::is_symlink(socket)) << "the link stays where it was";
  EXPECT_EQ(forwardFromAnotherProcess("ombrel://play?game=a", 300), 3);
  EXPECT_TRUE(received.empty());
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
  // 0 can't come from a failed setup: the child ends with 4 when it couldn't change its user and
  // with 5 when it couldn't connect.
  EXPECT_EQ(serveUntilItEnds(other), ExitStatus::exited(0)) << "the other user got an answer";
  EXPECT_TRUE(received.empty());
  // Silence alone would not tell why; the logged reason shows that the user id decided it.
  const auto refused = testing::loggedEvents("instance", "channel.refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["reason"], "another user");
}

// ---- Where the socket lives.

TEST_F(InstanceChannelTest, SocketsLiveInTheRuntimeFolderThenThePerUserFolder) {
  testing::TempDir fallback;
  // Both folders are made private, so that a case loses a place only through the fault it is named
  // for.
  fs::permissions(fallback.path(), fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(runtime.path(), fs::perms::owner_all, fs::perm_options::replace);
  const std::string name = InstanceChannel::channelName(root.path()).value();
  // The expected paths have their links resolved, and the temporary folder may itself be reached
  // through one.
  const fs::path realRuntime = fs::canonical(runtime.path());
  const fs::path realFallback = fs::canonical(fallback.path());
  const fs::path linkedRuntime = fallback.path() / "runtime-link";
  fs::create_directory_symlink(realRuntime, linkedRuntime);
  // A Unix socket address has room for 108 bytes on Linux, its closing zero included. A folder
  // name of 100 characters, with the path before it and the socket's name after it, goes past
  // that.
  const fs::path deepRuntime = realRuntime / std::string(100, 'd');
  fs::create_directory(deepRuntime);
  const fs::path openRuntime = realRuntime / "open";
  fs::create_directory(openRuntime);
  fs::permissions(openRuntime, fs::perms::all, fs::perm_options::replace);

  // An empty runtime or fallback means there is no such folder. The order in sockets counts: the
  // runtime folder comes first.
  struct Case {
    const char* name;
    std::optional<fs::path> runtime;
    std::optional<fs::path> fallback;
    std::vector<fs::path> sockets;
  };
  const Case cases[] = {
      {"RuntimeThenFallback", realRuntime, realFallback,
       {realRuntime / name, realFallback / name}},
      // A runtime folder reached through a link counts as the folder it leads to.
      {"RuntimeThroughALink", linkedRuntime, realFallback,
       {realRuntime / name, realFallback / name}},
      {"NoRuntime", std::nullopt, realFallback, {realFallback / name}},
      {"RelativeRuntime", fs::path("run"), realFallback, {realFallback / name}},
      {"RuntimeOthersCanWrite", openRuntime, realFallback, {realFallback / name}},
      {"RuntimeTooDeepForASocket", deepRuntime, realFallback, {realFallback / name}},
      {"NoFallback", realRuntime, std::nullopt, {realRuntime / name}},
      {"NeitherServes", openRuntime, std::nullopt, {}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(InstanceChannel::socketPaths(
                  {.dataRoot = root.path(), .runtime = test.runtime, .fallback = test.fallback}),
              test.sockets)
        << test.name;
  }
  // Without a data root there is nothing to name the channel after, so the list is empty although
  // both folders would serve.
  EXPECT_TRUE(InstanceChannel::socketPaths({.dataRoot = root.path() / "missing",
                                            .runtime = realRuntime,
                                            .fallback = realFallback})
                  .empty());
}

TEST_F(InstanceChannelTest, ADataRootMeetsItselfThroughALinkAndAtAnyDepth) {
  const fs::path link = runtime.path() / "root-link";
  fs::create_directory_symlink(root.path(), link);
  EXPECT_EQ(InstanceChannel::channelName(link), InstanceChannel::channelName(root.path()));
  // The name is the folder's identity, however long its path is.
  fs::path deep = root.path();
  // Eight levels of 40 characters and a separator add 328 to the path, far more than a socket
  // address holds; the name must stay below 64 all the same.
  for (int level = 0; level < 8; ++level) deep /= std::string(40, 'a' + level);
  fs::create_directories(deep);
  const auto name = InstanceChannel::channelName(deep);
  ASSERT_TRUE(name.has_value());
  EXPECT_LT(name->size(), 64u);
  // A folder inside the data root is another root and needs a channel of its own.
  EXPECT_NE(name, InstanceChannel::channelName(root.path()));
  const auto sockets =
      InstanceChannel::socketPaths({.dataRoot = deep, .runtime = {}, .fallback = runtime.path()});
  ASSERT_EQ(sockets.size(), 1u);
  auto listener = InstanceChannel::Listener::start(
      sockets, [this](const Message& m) { received.push_back(m); });
  ASSERT_NE(listener, nullptr);
  // Points the child at the place just worked out, to show that a listener can really be reached
  // there.
  socket = sockets[0];
  EXPECT_EQ(forwardFromAnotherProcess("ombrel://play?game=deep"), 0);
  ASSERT_EQ(received.size(), 1u);
}

// Writes the channel name of CHANNEL_ROOT as seen through a bind mount of it at
// CHANNEL_MOUNT, in a mount namespace of its own, to CHANNEL_OUT. 4: no mounts allowed here.
OMBREL_CHILD_PROCESS(channelNameThroughABindMount) {
  // The mount is made in a namespace of the child's own, so it needs no unmounting and goes when
  // the child ends.
  if (::unshare(CLONE_NEWNS) != 0) return 4;
  // Has to come before the bind mount: as long as mounts are shared between the namespaces, the
  // new one would show up in the parent's too.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 4;
  if (::mount(std::getenv("CHANNEL_ROOT"), std::getenv("CHANNEL_MOUNT"), nullptr, MS_BIND,
              nullptr) != 0)
    return 4;
  // The name goes to a file, since an exit status can't carry it. The temporary stream is closed
  // before the return, so the parent finds the text complete.
  std::ofstream(std::getenv("CHANNEL_OUT"))
      << InstanceChannel::channelName(std::getenv("CHANNEL_MOUNT")).value_or("none");
  return 0;
}

TEST_F(InstanceChannelTest, ADataRootMeetsItselfThroughABindMount) {
  const fs::path mount = runtime.path() / "mounted";
  // A bind mount needs an existing folder to go over.
  fs::create_directory(mount);
  const fs::path out = runtime.path() / "name.txt";
  testing::ScopedEnv rootVariable("CHANNEL_ROOT", root.path().string());
  testing::ScopedEnv mountVariable("CHANNEL_MOUNT", mount.string());
  testing::ScopedEnv outVariable("CHANNEL_OUT", out.string());
  Process child = Process::start({.executable = testing::thisProgram(),
                                  .arguments = testing::childArguments(
                                      "channelNameThroughABindMount"),
                                  .lifetime = ChildLifetime::endsWithApp});
  // A plain wait will do here, because this child talks to no listener.
  const ExitStatus status = child.wait();
  // The test is skipped only where the machine really gives no mount namespace; where it does, a 4
  // is a failure, so the check can't drop out unnoticed.
  if (status == ExitStatus::exited(4)) {
    if (testing::mountSpacesAreGivenHere())
      FAIL() << "the child made no bind mount in a mount namespace of its own, though this "
                "machine gives root one";
    GTEST_SKIP() << "no mount namespace can be made here";
  }
  ASSERT_EQ(status, ExitStatus::exited(0));
  std::ifstream in(out);
  std::string name;
  in >> name;
  // The child worked the name out from the mounted path and this side from the original one; they
  // agree only if the name doesn't come from the path's text.
  EXPECT_EQ(name, InstanceChannel::channelName(root.path()).value());
}

TEST_F(InstanceChannelTest, ThePerUserFolderIsMadePrivateAndOnlyAPrivateOneServes) {
  // The folder's name carries the effective user id, so users who share a base folder don't meet
  // in one place.
  const std::string name = "ombrel-" + std::to_string(::geteuid());
  {
    testing::TempDir base;
    const auto folder = InstanceChannel::fallbackFolder(base.path());
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, base.path() / name);
    EXPECT_EQ(fs::status(*folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // The second call finds the folder already there and must accept it as its own.
    EXPECT_EQ(InstanceChannel::fallbackFolder(base.path()), folder) << "made once, kept";
  }
  {
    // Someone else's link in its place leads nowhere.
    testing::TempDir base;
    testing::TempDir elsewhere;
    // The folder behind the link is private, so the refusal comes from the link and not from the
    // target's mode.
    fs::permissions(elsewhere.path(), fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(elsewhere.path(), base.path() / name);
    EXPECT_EQ(InstanceChannel::fallbackFolder(base.path()), std::nullopt);
  }
  {
    testing::TempDir base;
    fs::create_directory(base.path() / name);
    // The right name and a real folder, but anyone may write to it: it is refused, not narrowed
    // down and used.
    fs::permissions(base.path() / name, fs::perms::all, fs::perm_options::replace);
    EXPECT_EQ(InstanceChannel::fallbackFolder(base.path()), std::nullopt);
  }
  {
    testing::TempDir base;
    // A file under the folder's name gives no folder either, and the call reports that with an
    // empty result.
    std::ofstream(base.path() / name) << "a file";
    EXPECT_EQ(InstanceChannel::fallbackFolder(base.path()), std::nullopt);
  }
}

}  // namespace
}  // namespace ombrel
