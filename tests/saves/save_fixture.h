// Fixture bottles for save tests: a prefix inside a temporary data root with the Windows user
// folders a game writes its saves into.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/identifiers.h"
#include "saves/save_values.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel::testing {

inline BottleID bottleNamed(std::string_view slug) { return *BottleID::game(slug); }

inline SaveTarget saveTarget(std::string title, std::string_view bottle = "b1",
                             std::filesystem::path prefix = {}) {
  return SaveTarget{.game = GameID{"g-" + title},
                    .title = title,
                    .bottle = bottleNamed(bottle),
                    .prefix = std::move(prefix)};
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
