// Work done in a fresh copy of the test (support/fresh_run.h) with a mount namespace of its own,
// where a test (running as root) can put a folder or a fresh volume in a folder's place without
// touching the machine's mounts, and can take openat2 away as an older kernel would.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ombrel::testing {

struct MountStep {
  enum class Kind { bind, tmpfs };
  Kind kind = Kind::bind;
  // The folder bound (unused for tmpfs).
  std::filesystem::path from{};
  std::filesystem::path onto;
};

struct MountSpace {
  std::vector<MountStep> mounts;
  // When not 0, the child's openat2 fails with this errno: ENOSYS as on a kernel that lacks
  // it, EPERM as under a sandbox's filter that doesn't know it.
  int openat2Error = 0;
};

// Runs body in the fresh copy once its mounts are made and gives back what it answered ("" for
// all well), a text naming the failure when the copy failed (the test has failed then too), or
// none when this machine won't let the copy make its mounts. body's exceptions come back as
// text. What body does to files is seen only inside it: checks of it belong in body.
std::optional<std::string> inMountSpace(const MountSpace& space,
                                        const std::function<std::string()>& body);

// Binds `from` onto `onto` at once, from inside a body of inMountSpace: a seam of the code under
// test puts the player's folder in place mid-way. "" when bound, else why not.
std::string bindNow(const std::filesystem::path& from, const std::filesystem::path& onto);

// A folder of the player's to bind inside what the app removes: a save in a folder, and a file.
class PlayersFolder {
 public:
  PlayersFolder();
  const std::filesystem::path& path() const { return folder_.path(); }
  // "" while everything in it is as it was written, else what changed.
  std::string changes() const;

 private:
  TempDir folder_;
};

// "" when the event log holds exactly one "removal.left-another-mount", naming `left`.
std::string leftOnlyAt(const std::filesystem::path& left);

}  // namespace ombrel::testing
