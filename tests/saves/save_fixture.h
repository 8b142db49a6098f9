// Fixture bottles for save tests: a prefix inside a temporary data root with the Windows user
// folders a game writes its saves into.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/identifiers.h"
#include "platform/file_handle.h"
#include "saves/save_values.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel::testing {

// A folder held for an unpack, as the restore holds its staging folder.
inline FileHandle openedFolder(const std::filesystem::path& folder) {
  return FileHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

inline BottleID bottleNamed(std::string_view slug) { return *BottleID::game(slug); }

inline SaveTarget saveTarget(std::string title, std::string_view bottle = "b1",
                             std::filesystem::path prefix = {}) {
  return SaveTarget{.game = GameID{"g-" + title},
                    .title = title,
                    .bottle = bottleNamed(bottle),
                    .prefix = std::move(prefix)};
}

// The targets as the app hands them to the saves centre: a game's program, when it has one
// here, is read for its names on the centre's worker.
inline std::vector<SaveTargets::Unread> unread(
    const std::vector<SaveTarget>& targets,
    const std::map<std::string, std::filesystem::path>& programs = {}) {
  std::vector<SaveTargets::Unread> made;
  for (const auto& target : targets) {
    SaveTargets::Unread each{.target = target};
    if (const auto found = programs.find(target.game.rawValue); found != programs.end())
      each.programs = {found->second};
    made.push_back(std::move(each));
  }
  return made;
}

class SaveBottle {
 public:
  explicit SaveBottle(const std::filesystem::path& dataRoot, std::string name = "b1")
      : prefix_(dataRoot / "bottles" / name) {
    std::filesystem::create_directories(prefix_ / "drive_c/users/player");
  }
  const std::filesystem::path& prefix() const { return prefix_; }
  std::filesystem::path driveC() const { return prefix_ / "drive_c"; }
  std::filesystem::path user(std::string_view name = "player") const {
    return driveC() / "users" / std::string(name);
  }
  // Writes a file below drive_c with the given contents and modification second.
  void file(const std::filesystem::path& relative, std::string_view contents = "save",
            long seconds = 1'700'000'000) const {
    const auto path = driveC() / relative;
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, contents);
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  void folder(const std::filesystem::path& relative) const {
    std::filesystem::create_directories(driveC() / relative);
  }

 private:
  std::filesystem::path prefix_;
};

}  // namespace ombrel::testing
