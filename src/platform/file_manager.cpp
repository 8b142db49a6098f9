/*
 * Shows items by asking the file manager service on the session bus first, and falls back to
 * opening a folder with the desktop's opener. The bus and the opener are both functions held by
 * the object, so either can be replaced at construction. A bus that gives no connection and a call
 * that fails both lead to the same fallback, which goes through openFolder().
 */
#include "platform/file_manager.h"

#include <filesystem>
#include <system_error>

#include "platform/desktop_opener.h"
#include "platform/trash.h"

namespace ombrel {

namespace {

constexpr const char* service = "org.freedesktop.FileManager1";
constexpr const char* objectPath = "/org/freedesktop/FileManager1";

}  // namespace

std::shared_ptr<FileManager> FileManager::shared() { return sharedHolder().get(); }

Shared<FileManager>& FileManager::sharedHolder() {
  static Shared<FileManager> holder([] { return std::make_shared<DesktopFileManager>(); });
  return holder;
}

DesktopFileManager::DesktopFileManager(std::function<std::shared_ptr<DBusConnection>()> bus,
                                       Opener opener, Clock* clock)
    : bus_(std::move(bus)), opener_(std::move(opener)) {
  if (!bus_) bus_ = [] { return DBusConnection::open(DBusConnection::Bus::session); };
  // The default opener keeps the bare clock pointer, so a clock passed in must live as long as
  // this object.
  if (!opener_) {
    opener_ = [clock](const std::filesystem::path& target) {
      return xdgOpen(target, DesktopOpener::patience, clock);
    };
  }
}

bool DesktopFileManager::xdgOpen(const std::filesystem::path& target,
                                 std::chrono::milliseconds patience, Clock* clock) {
  return DesktopOpener::open(target.string(), patience, {}, clock).took();
}

std::string DesktopFileManager::fileURI(const std::filesystem::path& path) {
  return "file://" + FreedesktopTrash::escapedPath(path.lexically_normal().string());
}

bool DesktopFileManager::reveal(const std::vector<std::filesystem::path>& items) {
  if (items.empty()) return false;
  std::vector<std::string> uris;
  for (const auto& item : items) uris.push_back(fileURI(item));
  if (std::shared_ptr<DBusConnection> bus = bus_()) {
    if (bus->call(service, objectPath, service, "ShowItems",
                  {DBusConnection::CallArgument(uris), DBusConnection::CallArgument(std::string())})) {
      return true;
    }
  }
  // No file manager answers on the bus: the first item's folder at least.
  return openFolder(items.front().parent_path());
}

bool DesktopFileManager::openFolder(const std::filesystem::path& folder) {
  // An item given as a bare name, such as "save.dat", has an empty parent, so reveal()'s fallback
  // ends here with false.
  if (folder.empty()) return false;
  // Absolute, so the opener never reads the path as one of its options.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  return !error && opener_(absolute);
}

}  // namespace ombrel
