// The user's trash: items put there can be brought back by the user until the trash is
// emptied, so nothing the app throws away this way is lost at once.
#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared.h"
#include "platform/user_folders.h"

namespace ombrel {

class Trash {
 public:
  virtual ~Trash() = default;

  // Moves the item (a file, a folder with everything in it, or a link, not followed) to the
  // trash and returns where it went. Throws std::filesystem::filesystem_error when it can't
  // be moved; the item then stays where it was.
  virtual std::filesystem::path moveToTrash(const std::filesystem::path& item) = 0;

  // The instance callers use unless they are handed another; FreedesktopTrash by default.
  static std::shared_ptr<Trash> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<Trash>& sharedHolder();
};

// The freedesktop.org Trash specification. An item on the file system of the user's data
// home goes to <data home>/Trash/files, one on another file system to the trash at the top
// of its mount (".Trash/<uid>" when the administrator made ".Trash", else ".Trash-<uid>");
// beside it, info/<name>.trashinfo records its original path and the deletion time. Names
// already in the trash get ".2", ".3"… appended. Nothing is ever copied: an item that can't
// be renamed into a trash stays.
class FreedesktopTrash final : public Trash {
 public:
  // nullptr reads the shared UserFolders on every call.
  explicit FreedesktopTrash(std::shared_ptr<const UserFolders> folders = nullptr);

  std::filesystem::path moveToTrash(const std::filesystem::path& item) override;

  // <data home>/Trash
  std::filesystem::path homeTrash() const;

  // The contents of a .trashinfo file for `path` (absolute for the home trash, relative to
  // the mount's top for a mount's trash), deleted at `when` in local time.
  static std::string infoText(std::string_view path, std::time_t when);
  // The path escaped as a URL path: bytes other than letters, digits, "/" and
  // "-_.!~*'()" become "%XX".
  static std::string escapedPath(std::string_view path);

 private:
  std::shared_ptr<const UserFolders> folders_;
};

// Moves trashed items into a holding folder and remembers them, for tests. Items listed
// with failFor() are refused with a file-system error and stay.
class FakeTrash final : public Trash {
 public:
  explicit FakeTrash(std::filesystem::path holder);

  std::filesystem::path moveToTrash(const std::filesystem::path& item) override;

  void failFor(const std::filesystem::path& item);
  // The items trashed so far, by their original paths, in order.
  std::vector<std::filesystem::path> trashed() const;

 private:
  std::filesystem::path holder_;
  // Guards failing_ and trashed_.
  mutable std::mutex lock_;
  std::set<std::filesystem::path> failing_;
  std::vector<std::filesystem::path> trashed_;
};

}  // namespace ombrel
