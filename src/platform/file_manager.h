// Showing files to the player in the desktop's file manager: a file selected in its folder,
// or a folder opened. The freedesktop FileManager1 service selects the file; without it the
// folder holding the file is opened with the desktop's opener, judged by its answer. Both
// wait up to the opener's patience for that answer, so they are called off the main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dbus.h"
#include "platform/shared.h"

namespace ombrel {

class Clock;

class FileManager {
 public:
  virtual ~FileManager() = default;
  // Shows the items selected in their folders; false when nothing could be shown.
  virtual bool reveal(const std::vector<std::filesystem::path>& items) = 0;
  // Opens the folder in the file manager; false when it could not be opened.
  virtual bool openFolder(const std::filesystem::path& folder) = 0;

  static std::shared_ptr<FileManager> shared();
  static Shared<FileManager>& sharedHolder();
};

class DesktopFileManager final : public FileManager {
 public:
  // Runs the opener with one argument and tells whether it opened the folder.
  using Opener = std::function<bool(const std::filesystem::path&)>;
  // Empty: the session bus when reached, and xdgOpen with the desktop opener's patience,
  // timed on `clock` (the system's when none).
  DesktopFileManager(std::function<std::shared_ptr<DBusConnection>()> bus = {}, Opener opener = {},
                     Clock* clock = nullptr);

  bool reveal(const std::vector<std::filesystem::path>& items) override;
  bool openFolder(const std::filesystem::path& folder) override;

  // "file://" and the path escaped as a URL path.
  static std::string fileURI(const std::filesystem::path& path);

  // Opens the target with the xdg-open found on PATH and waits up to `patience` for its
  // answer: false when there is none, it can't start, or it ends in failure (it exits 3 where
  // no program opens folders, 4 where that program failed), and when it is still running then:
  // it is left running, but nothing is known to have opened.
  static bool xdgOpen(const std::filesystem::path& target, std::chrono::milliseconds patience,
                      Clock* clock = nullptr);

 private:
  std::function<std::shared_ptr<DBusConnection>()> bus_;
  Opener opener_;
};

}  // namespace ombrel
