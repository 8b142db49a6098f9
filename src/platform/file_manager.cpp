#include "platform/file_manager.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/file_handle.h"
#include "platform/process.h"
#include "platform/trash.h"

namespace ombrel {

namespace {

constexpr const char* service = "org.freedesktop.FileManager1";
constexpr const char* objectPath = "/org/freedesktop/FileManager1";

// The first xdg-open in PATH's absolute folders that can be run.
std::optional<std::filesystem::path> findXdgOpen() {
  const char* path = std::getenv("PATH");
  std::string_view left = path ? path : "";
  while (!left.empty()) {
    const std::size_t colon = left.find(':');
    const std::filesystem::path folder(left.substr(0, colon));
    left = colon == std::string_view::npos ? std::string_view() : left.substr(colon + 1);
    if (!folder.is_absolute()) continue;
    const std::filesystem::path program = folder / "xdg-open";
    std::error_code error;
    if (std::filesystem::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0)
      return program;
  }
  return std::nullopt;
}

// Waits until the program ends or `until` passes; true when it ended.
bool endsBefore(Process& process, std::chrono::steady_clock::time_point until) {
  const FileHandle exited(static_cast<int>(::syscall(SYS_pidfd_open, process.pid(), 0)));
  while (process.isRunning()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (exited) {
      pollfd watch{.fd = exited.fd(), .events = POLLIN, .revents = 0};
      ::poll(&watch, 1, static_cast<int>(left.count()));
    } else {
      // A kernel without pidfd_open: looked at a few times a second.
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
    }
  }
  return true;
}

}  // namespace

std::shared_ptr<FileManager> FileManager::shared() { return sharedHolder().get(); }

Shared<FileManager>& FileManager::sharedHolder() {
  static Shared<FileManager> holder([] { return std::make_shared<DesktopFileManager>(); });
  return holder;
}

DesktopFileManager::DesktopFileManager(std::function<std::shared_ptr<DBusConnection>()> bus,
                                       Opener opener)
    : bus_(std::move(bus)), opener_(std::move(opener)) {
  if (!bus_) bus_ = [] { return DBusConnection::open(DBusConnection::Bus::session); };
  if (!opener_)
    opener_ = [](const std::filesystem::path& target) { return xdgOpen(target, patience); };
}

bool DesktopFileManager::xdgOpen(const std::filesystem::path& target,
                                 std::chrono::milliseconds patience) {
  const std::optional<std::filesystem::path> program = findXdgOpen();
  if (!program) return false;
  try {
    // Independent: the file manager it starts outlives this wait and the app.
    Process opening = Process::start({.executable = *program, .arguments = {target.string()}});
    if (!endsBefore(opening, std::chrono::steady_clock::now() + patience)) return true;
    return opening.exitStatus() == ExitStatus::exited(0);
  } catch (const std::system_error&) {
    return false;
  }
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
  if (folder.empty()) return false;
  // Absolute, so the opener never reads the path as one of its options.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  return !error && opener_(absolute);
}

}  // namespace ombrel
