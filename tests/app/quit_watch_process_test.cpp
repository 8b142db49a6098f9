// The built app on a desktop whose global-menu registrar and tray watcher answer the start and
// then take calls without answering: Qt's own calls to the registrar hold the interface thread
// (the tray item is the app's own, registered off it), yet a termination signal, or the
// player's own quit, ends the app within a bound, with its files whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/app_copies.h"
#include "support/private_bus.h"
#include "support/test_support.h"
#include "support/xdotool.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The app's own bound on a quit is 5 s, and 2 s more for what it saves; Qt's waits on these
// services are 25 s each, so a quit held by one passes this.
constexpr std::chrono::seconds quitLimit{15};

// Owns the registrar's and the tray watcher's names. It answers what a desktop's services are
// asked as the app starts (introspection, their properties); every other call is answered
// with an empty reply only while it answers, and taken without an answer once it stopped: a
// registration or unregistration then waits on it as long as the caller lets it.
class UnansweringDesktopServices {
 public:
  enum class From { theStart, aStop };

  explicit UnansweringDesktopServices(const std::string& address,
                                      From unanswering = From::theStart)
      : answering_(unanswering == From::aStop) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0 ||
        sd_bus_add_filter(bus, nullptr, &UnansweringDesktopServices::on, this) < 0 ||
        sd_bus_request_name(bus, "com.canonical.AppMenu.Registrar", 0) < 0 ||
        sd_bus_request_name(bus, "org.kde.StatusNotifierWatcher", 0) < 0) {
      sd_bus_flush_close_unref(bus);
      return;
    }
    bus_ = bus;
    serving_ = std::thread([this] { serve(); });
  }
  ~UnansweringDesktopServices() {
    stop_ = true;
    if (serving_.joinable()) serving_.join();
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  UnansweringDesktopServices(const UnansweringDesktopServices&) = delete;
  UnansweringDesktopServices& operator=(const UnansweringDesktopServices&) = delete;

  bool ready() const { return bus_ != nullptr; }
  // The calls left unanswered so far, by member.
  std::vector<std::string> unanswered() {
    std::scoped_lock hold(lock_);
    return unanswered_;
  }
  // The calls answered with an empty reply so far, by member.
  std::vector<std::string> answered() {
    std::scoped_lock hold(lock_);
    return answered_;
  }
  void stopAnswering() { answering_ = false; }

 private:
  static int on(sd_bus_message* message, void* self, sd_bus_error*) {
    auto* services = static_cast<UnansweringDesktopServices*>(self);
    std::uint8_t type = 0;
    if (sd_bus_message_get_type(message, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) return 0;
    const std::string interface =
        sd_bus_message_get_interface(message) ? sd_bus_message_get_interface(message) : "";
    const std::string member =
        sd_bus_message_get_member(message) ? sd_bus_message_get_member(message) : "";
    if (interface == "org.freedesktop.DBus.Introspectable") {
      sd_bus_reply_method_return(message, "s",
                                 "<node><interface name=\"org.kde.StatusNotifierWatcher\">"
                                 "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" "
                                 "access=\"read\"/><property name=\"ProtocolVersion\" type=\"i\" "
                                 "access=\"read\"/></interface></node>");
      return 1;
    }
    if (interface == "org.freedesktop.DBus.Properties" && member == "Get") {
      const char* owner = nullptr;
      const char* name = nullptr;
      if (sd_bus_message_read(message, "ss", &owner, &name) >= 0 && name &&
          std::string(name) == "ProtocolVersion") {
        sd_bus_reply_method_return(message, "v", "i", 0);
      } else {
        sd_bus_reply_method_return(message, "v", "b", 1);
      }
      return 1;
    }
    if (interface == "org.freedesktop.DBus.Properties" && member == "GetAll") {
      sd_bus_reply_method_return(message, "a{sv}", 2, "IsStatusNotifierHostRegistered", "b", 1,
                                 "ProtocolVersion", "i", 0);
      return 1;
    }
    if (interface == "org.freedesktop.DBus.Peer") return 0;
    std::scoped_lock hold(services->lock_);
    if (services->answering_) {
      sd_bus_reply_method_return(message, nullptr);
      services->answered_.push_back(member);
      return 1;
    }
    // Taken, and never answered.
    services->unanswered_.push_back(member);
    return 1;
  }

  void serve() {
    while (!stop_) {
      const int processed = sd_bus_process(bus_, nullptr);
      if (processed < 0) return;
      if (processed > 0) continue;
      pollfd wait{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0};
      ::poll(&wait, 1, 100);
    }
  }

  sd_bus* bus_ = nullptr;
  std::atomic<bool> answering_;
  std::atomic<bool> stop_{false};
  std::thread serving_;
  // Guards unanswered_.
  std::mutex lock_;
  std::vector<std::string> unanswered_;
  std::vector<std::string> answered_;
};

// What main hands the watch to save in a live run, as the cut's line names each; the run
// reports join once the app's model is made.
const std::vector<std::string> liveSaves = {"the library", "the launch timelines", "the feed state",
                                            "the run reports"};

// The log's cut-short line, parsed; none when the quit wasn't cut.
std::optional<nlohmann::json> cutShort(const std::string& log) {
  const std::size_t at = log.find("\"quit.cut-short\"");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t begins = log.rfind('\n', at);
  const std::size_t ends = log.find('\n', at);
  const std::string line =
      log.substr(begins == std::string::npos ? 0 : begins + 1,
                 ends == std::string::npos ? std::string::npos : ends - (begins + 1));
  nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
  if (entry.is_discarded()) return std::nullopt;
  return entry;
}

// A cut of the live app saved what main handed the watch, each whole, and counts the end of
// play as lost where the interface thread's quit hadn't recorded it.
void expectTheLiveSaves(const nlohmann::json& cut) {
  const std::string saved = cut.value("saved", "");
  for (const std::string& save : liveSaves)
    EXPECT_NE(saved.find(save), std::string::npos) << "not saved: " << save << "\n" << cut.dump();
  const std::string stage = cut.value("stage", "");
  const bool beforeTheFlush =
      stage == "the interface thread had not taken the quit up" ||
      stage == "the quit on the interface thread, before play was finished and the library flushed";
  EXPECT_EQ(cut.value("unsaved", "").find("the end of any play still running") != std::string::npos,
            beforeTheFlush)
      << cut.dump();
}

// Every file of the data root the app keeps as JSON, its part files left aside.
std::vector<fs::path> jsonFiles(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::recursive_directory_iterator walk(root, error), end; !error && walk != end;
       walk.increment(error)) {
    const std::string name = walk->path().filename().string();
    if (walk->is_regular_file(error) && walk->path().extension() == ".json" &&
        !name.starts_with("."))
      found.push_back(walk->path());
  }
  return found;
}

TEST(QuitWatchProcessTest, ASignalEndsTheAppWithinTheBoundWhileQtWaitsOnADesktopService) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
  if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
  UnansweringDesktopServices services(copies.bus().address());
  ASSERT_TRUE(services.ready());
  Process copy = copies.start({.arguments = {},
                               .scene = {},
                               .standardError = -1,
                               .display = server.display(),
                               .changes = {}});
  // Qt's first call that gets no answer: the interface thread may now be held by it. The tray
  // item's registration is the app's own, made off that thread, and holds nothing.
  auto qtHeld = [&] {
    for (const std::string& member : services.unanswered())
      if (member != "RegisterStatusNotifierItem") return true;
    return false;
  };
  ASSERT_TRUE(testing::eventually(qtHeld, std::chrono::seconds(90)))
      << "the app never called the registrar or the tray watcher; it "
      << (copy.isRunning() ? "runs" : "ended") << "\nlog:\n"
      << copies.log();
  ASSERT_TRUE(testing::eventually([&] {
    return copies.log().find("channel.listening") != std::string::npos;
  })) << copies.log();

  ASSERT_EQ(::kill(copy.pid(), SIGTERM), 0);
  const Clock::time_point told = Clock::now();
  const bool ended = testing::eventually([&] { return !copy.isRunning(); }, quitLimit);
  const auto quit = Clock::now() - told;
  const std::string stacks = ended ? std::string() : testing::threadStacks(copy.pid());
  ASSERT_TRUE(ended) << "the app kept running after SIGTERM\nunanswered: "
                     << services.unanswered().size() << "\nlog:\n"
                     << copies.log() << "\nthreads:\n"
                     << stacks;
  // For the record of a run beside load: how long the quit took, and what Qt was left waiting on.
  std::cout << "quit " << std::chrono::duration_cast<std::chrono::milliseconds>(quit).count()
            << " ms, unanswered:";
  for (const std::string& member : services.unanswered()) std::cout << " " << member;
  std::cout << "\n";
  // The quit is cut only where Qt's call still held the interface thread when the signal came.
  if (const std::optional<nlohmann::json> cut = cutShort(copies.log())) {
    std::cout << cut->dump() << "\n";
    expectTheLiveSaves(*cut);
  }
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
  const std::vector<fs::path> files = jsonFiles(copies.root().path());
  for (const fs::path& file : files) {
    EXPECT_FALSE(nlohmann::json::parse(testing::contents(file), nullptr, false).is_discarded())
        << file;
  }
  // The log's lines are whole too, the last one included.
  const std::string log = copies.log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
}

// The player's Ctrl+Q where the registrar took the window's menu and then stopped answering:
// the menu bar's unregistration holds the teardown on Qt's own 25 s, yet the app ends within
// the bound, cut short in the teardown, its files whole.
TEST(QuitWatchProcessTest, CtrlQEndsTheAppWithinTheBoundWhileTheMenuBarWaitsOnTheRegistrar) {
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
  if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
  UnansweringDesktopServices services(copies.bus().address(),
                                      UnansweringDesktopServices::From::aStop);
  ASSERT_TRUE(services.ready());
  Process copy = copies.start({.arguments = {},
                               .scene = {},
                               .standardError = -1,
                               .display = server.display(),
                               .changes = {}});
  auto registered = [&] {
    const std::vector<std::string> calls = services.answered();
    return std::find(calls.begin(), calls.end(), "RegisterWindow") != calls.end();
  };
  ASSERT_TRUE(testing::eventually(registered)) << "the window's menu was never registered; it "
                                               << (copy.isRunning() ? "runs" : "ended")
                                               << "\nlog:\n"
                                               << copies.log();
  ASSERT_TRUE(testing::eventually([&] {
    return copies.log().find("channel.listening") != std::string::npos;
  })) << copies.log();
  auto xdotool = [&](std::vector<std::string> arguments) {
    return testing::xdotool(server.display(), std::move(arguments)).failure;
  };

  // Both conditions hold: xdotool's default is either, which any named window meets.
  const std::vector<std::string> window = {
      "search", "--all", "--onlyvisible", "--pid", std::to_string(copy.pid()), "--name", "."};
  // Shown, the window's menu has moved to it (an unregistration and a registration): from now
  // on the registrar takes calls unanswered.
  std::vector<std::string> shown = window;
  shown.insert(shown.begin() + 1, "--sync");
  const std::string notShown = xdotool(shown);
  ASSERT_EQ(notShown, "") << "the app's window never showed\nlog:\n" << copies.log();
  services.stopAnswering();
  // Focus on the app's window, then the player's keys to the focused window through the X
  // server's test input: keys sent to the window itself fail once the quit has closed it.
  std::vector<std::string> focus = window;
  focus.insert(focus.end(), {"windowfocus", "--sync"});
  const std::string notFocused = xdotool(focus);
  ASSERT_EQ(notFocused, "") << "the app's window couldn't take the focus";
  const std::string notPressed = xdotool({"key", "--clearmodifiers", "ctrl+q"});
  ASSERT_EQ(notPressed, "") << "Ctrl+Q couldn't be pressed on the app's window";
  const Clock::time_point told = Clock::now();
  const bool ended = testing::eventually([&] { return !copy.isRunning(); }, quitLimit);
  const auto quit = Clock::now() - told;
  const std::string stacks = ended ? std::string() : testing::threadStacks(copy.pid());
  std::string left;
  for (const std::string& member : services.unanswered()) left += " " + member;
  ASSERT_TRUE(ended) << "the app kept running after Ctrl+Q\nunanswered:" << left << "\nlog:\n"
                     << copies.log() << "\nthreads:\n"
                     << stacks;
  std::cout << "quit " << std::chrono::duration_cast<std::chrono::milliseconds>(quit).count()
            << " ms, unanswered:";
  for (const std::string& member : services.unanswered()) std::cout << " " << member;
  std::cout << "\n";
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
  const std::string log = copies.log();
  const std::optional<nlohmann::json> cut = cutShort(log);
  EXPECT_TRUE(cut) << "the quit wasn't held, so this shows nothing\n" << log;
  if (cut) expectTheLiveSaves(*cut);
  for (const fs::path& file : jsonFiles(copies.root().path())) {
    EXPECT_FALSE(nlohmann::json::parse(testing::contents(file), nullptr, false).is_discarded())
        << file;
  }
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
}

}  // namespace
}  // namespace ombrel
