#include "platform/file_manager.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/private_bus.h"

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

}  // namespace
}  // namespace ombrel
