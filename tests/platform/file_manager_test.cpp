#include "platform/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/clock.h"
#include "support/held_opener.h"
#include "support/private_bus.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* fileManagerName = "org.freedesktop.FileManager1";

// The desktop's file manager on a private bus: it owns FileManager1 and records the items
// each ShowItems call names.
class FileManagerService {
 public:
  explicit FileManagerService(const std::string& address) {
    if (sd_bus_new(&bus_) < 0) return;
    if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
        sd_bus_start(bus_) < 0 ||
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/FileManager1", fileManagerName,
                                 table(), this) < 0 ||
        sd_bus_request_name(bus_, fileManagerName, 0) < 0) {
      sd_bus_flush_close_unref(bus_);
      bus_ = nullptr;
      return;
    }
    loop_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        int r = 0;
        {
          std::scoped_lock guard(lock_);
          r = sd_bus_process(bus_, nullptr);
        }
        if (r == 0) sd_bus_wait(bus_, 50'000);
      }
    });
  }
  ~FileManagerService() {
    loop_.request_stop();
    if (loop_.joinable()) loop_.join();
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  bool ready() const { return bus_ != nullptr; }
  std::vector<std::string> shown() {
    std::scoped_lock guard(lock_);
    return shown_;
  }

 private:
  static int showItems(sd_bus_message* message, void* self, sd_bus_error*) {
    auto* service = static_cast<FileManagerService*>(self);
    char** uris = nullptr;
    if (sd_bus_message_read_strv(message, &uris) < 0) return -EINVAL;
    for (char** uri = uris; uri && *uri; ++uri) {
      service->shown_.emplace_back(*uri);
      free(*uri);
    }
    free(uris);
    const char* startup = nullptr;
    if (sd_bus_message_read(message, "s", &startup) < 0) return -EINVAL;
    return sd_bus_reply_method_return(message, "");
  }
  static const sd_bus_vtable* table() {
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("ShowItems", "as" "s", "", showItems, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    return vtable;
  }

  sd_bus* bus_ = nullptr;
  // Guards the bus while the loop processes it, and shown_.
  std::mutex lock_;
  std::vector<std::string> shown_;
  std::jthread loop_;
};

struct Opened {
  std::vector<fs::path> folders;
  DesktopFileManager::Opener opener() {
    return [this](const fs::path& folder) {
      folders.push_back(folder);
      return true;
    };
  }
};

TEST(FileManagerTest, RevealAsksTheFileManagerToSelectTheItem) {
  testing::PrivateBus bus;
  if (bus.unavailable()) GTEST_SKIP() << *bus.unavailable();
  FileManagerService service(bus.address());
  ASSERT_TRUE(service.ready());
  Opened opened;
  DesktopFileManager files([&] { return DBusConnection::openAddress(bus.address()); },
                           opened.opener());
  EXPECT_TRUE(files.reveal({"/games/My Game/game.exe"}));
  EXPECT_EQ(service.shown(), (std::vector<std::string>{"file:///games/My%20Game/game.exe"}));
  EXPECT_TRUE(opened.folders.empty());
}

TEST(FileManagerTest, WithoutAFileManagerOnTheBusTheFolderIsOpened) {
  testing::PrivateBus bus;
  if (bus.unavailable()) GTEST_SKIP() << *bus.unavailable();
  Opened opened;
  DesktopFileManager files([&] { return DBusConnection::openAddress(bus.address()); },
                           opened.opener());
  EXPECT_TRUE(files.reveal({"/games/My Game/game.exe"}));
  EXPECT_EQ(opened.folders, (std::vector<fs::path>{"/games/My Game"}));
}

TEST(FileManagerTest, WithoutABusTheFolderIsOpenedAndNothingRevealsNothing) {
  Opened opened;
  DesktopFileManager files([] { return std::shared_ptr<DBusConnection>(); }, opened.opener());
  EXPECT_FALSE(files.reveal({}));
  EXPECT_TRUE(files.reveal({"/games/game.exe"}));
  EXPECT_EQ(opened.folders, (std::vector<fs::path>{"/games"}));
}

// A stand-in xdg-open alone on PATH, which notes the target it was given beside itself and
// then does what the desktop's would.
class StandInOpener {
 public:
  explicit StandInOpener(const std::optional<std::string>& then)
      : path_("PATH", folder_.path().string()) {
    if (!then) return;
    testing::writeFile(folder_.path() / "xdg-open",
                       "#!/bin/sh\nprintf '%s' \"$1\" > \"${0%/*}/asked\"\n" + *then + "\n");
    fs::permissions(folder_.path() / "xdg-open", fs::perms::owner_all);
  }
  fs::path folder() const { return folder_.path(); }
  std::string asked() const { return testing::readFile(folder_.path() / "asked"); }

 private:
  testing::TempDir folder_;
  testing::ScopedEnv path_;
};

TEST(FileManagerTest, OpeningAFolderIsJudgedByXdgOpensAnswer) {
  using namespace std::chrono_literals;
  struct Case {
    const char* desktop;
    // What the stand-in does after noting the folder; none: no xdg-open at all.
    std::optional<std::string> then;
    bool opened;
  };
  for (const Case& c : {
           Case{"a file manager opens folders", "exit 0", true},
           Case{"no program opens folders", "exit 3", false},
           Case{"the program for folders failed", "exit 4", false},
           Case{"xdg-open killed", "kill -9 $$", false},
           Case{"no xdg-open on the system", std::nullopt, false},
       }) {
    SCOPED_TRACE(c.desktop);
    const StandInOpener opener(c.then);
    DesktopFileManager files([] { return std::shared_ptr<DBusConnection>(); });
    EXPECT_EQ(files.openFolder("/games/My Game"), c.opened);
    // Without a file manager on the bus, a reveal is the folder's opening and its answer.
    EXPECT_EQ(files.reveal({"/games/My Game/game.exe"}), c.opened);
    if (c.then) {
      EXPECT_EQ(opener.asked(), "/games/My Game");
    }
  }
}

// An xdg-open still running at its patience may run the file manager in the foreground, or
// still be looking for one (GNOME's opener can take minutes and open nothing): nothing is known
// to be open, so the caller tells the player where the item is. It is left running.
TEST(FileManagerTest, AnXdgOpenStillRunningAtItsPatienceOpenedNothing) {
  using namespace std::chrono_literals;
  testing::TempDir gate;
  const fs::path fifo = gate.path() / "go";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const StandInOpener opener("read line < '" + fifo.string() + "'");
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(DesktopFileManager::xdgOpen("/games", 200ms));
  // The wait ends at its bound, not when the opener does.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
  // Still there to be let go; it noted the folder before it waited.
  std::ofstream(fifo) << "go\n";
  EXPECT_EQ(opener.asked(), "/games");
}

// A desktop may take seconds to look up its program for folders before it finds none: the file
// manager's opener waits as long for that answer as the address opener does, so a late failure
// is heard as failed (and the player told where the file is), not taken for an opened folder.
// The wait runs on a clock the test moves, and the stand-in fails when the test lets it.
TEST(FileManagerTest, AnXdgOpenThatFailsLateIsStillHeardAsFailed) {
  using namespace std::chrono_literals;
  testing::HeldOpener opener(3);
  FakeClock clock;
  int looks = 0;
  clock.onSleep = [&](Clock::Duration) {
    ++looks;
    // Eight seconds of looking up, xdg-open still running at the next look.
    if (looks == 1) clock.advance(8s);
    if (looks == 2) opener.release();
  };
  DesktopFileManager files([] { return std::shared_ptr<DBusConnection>(); }, {}, &clock);
  EXPECT_FALSE(files.reveal({"/games/My Game/game.exe"}));
  EXPECT_GE(looks, 2);
  EXPECT_EQ(opener.asked(), "/games/My Game");
}

}  // namespace
}  // namespace ombrel
