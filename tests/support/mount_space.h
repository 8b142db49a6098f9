// Work done in a child process with a mount namespace of its own, where a test (running as
// root) can put a folder or a fresh volume in a folder's place without touching the machine's
// mounts, and can take openat2 away as an older kernel would.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// Runs body in the child once its mounts are made and gives back what it answered ("" for
// all well), a text naming the failure when the child died, or none when this machine won't
// let the child make its mounts. body's exceptions come back as text.
std::optional<std::string> inMountSpace(const MountSpace& space,
                                        const std::function<std::string()>& body);

}  // namespace ombrel::testing
