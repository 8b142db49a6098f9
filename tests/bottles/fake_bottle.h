// A bottle for the tests of bottle work, standing in for the bottle value: the prefix under
// the data root, the ready marker (or a Retina value in user.reg when no setup is in
// progress), the Wine server's lock asked with F_GETLK, and a small complete environment.
#pragma once

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "bottles/bottle_seam.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/store.h"
#include "engine/runtime_manifest.h"

namespace ombrel::testing {

// Holds nothing but the id: every answer about the bottle's state is read from disk at the call,
// so a test changes that state by writing or removing files under the prefix.
class FakeBottle final : public BottleSeam {
 public:
  explicit FakeBottle(BottleID id) : id_(std::move(id)) {}

  const BottleID& id() const override { return id_; }
  std::filesystem::path prefix() const override { return Paths::bottle(id_); }
  std::filesystem::path shaderCacheFolder() const override { return Paths::storeCache(id_); }
  std::string displayName() const override {
    if (std::optional<Store> own = store()) return store::title(*own);
    if (id_ == BottleID::games()) return "Windows games";
    return id_.rawValue();
  }

  // The order decides. The ready marker wins even beside a leftover setup marker; without it, a
  // setup in progress overrules whatever user.reg already says. A missing user.reg reads as empty
  // text and so counts as not ready.
  bool isReady() const override {
    if (std::filesystem::exists(prefix() / "ombrel-ready")) return true;
    if (std::filesystem::exists(setupMarker())) return false;
    return read(prefix() / "user.reg").find("\"RetinaMode\"=\"Y\"") != std::string::npos;
  }
  // The prefix folder has to exist already, as opening the stream makes the file but no folders.
  void markSetupInProgress() const override { std::ofstream(setupMarker()).flush(); }
  void clearSetupInProgress() const override {
    std::error_code ignored;
    std::filesystem::remove(setupMarker(), ignored);
  }

  // The server's lock file: "/tmp/.wine-<uid>/server-<dev>-<inode>/lock", or, for Debian's
  // Wine, which names its server folder in <prefix>/wineserver and keeps it in the
  // programs' TMPDIR, <data root>/tmp/<that name>/server-<dev>-<inode>/lock.
  std::optional<std::string> serverLockPath() const {
    struct stat facts {};
    // The lock's folder is named after the prefix's device and inode, so there is no path to give
    // until the prefix exists.
    if (::stat(prefix().c_str(), &facts) != 0) return std::nullopt;
    std::string name = read(prefix() / "wineserver");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    // A name with a slash is not one folder's name and would lead out of the tmp folder, so it
    // falls through to the path under /tmp, as an empty or missing file does.
    if (!name.empty() && name.find('/') == std::string::npos) {
      // Both numbers are in hex without leading zeros: device 2049 and inode 31 give
      // "server-801-1f".
      return fmt::format("{}/{}/server-{:x}-{:x}/lock", Paths::tmp().string(), name,
                         static_cast<std::uint64_t>(facts.st_dev),
                         static_cast<std::uint64_t>(facts.st_ino));
    }
    return fmt::format("/tmp/.wine-{}/server-{:x}-{:x}/lock", ::getuid(),
                       static_cast<std::uint64_t>(facts.st_dev),
                       static_cast<std::uint64_t>(facts.st_ino));
  }

  bool serverRunning() const override {
    std::optional<std::string> path = serverLockPath();
    if (!path) return false;
    // A lock file that is missing, can't be opened or is itself a symbolic link counts as no
    // server running.
    int fd = ::open(path->c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    // F_GETLK takes no lock. It sets the type to F_UNLCK when nothing is in the way and otherwise
    // describes the lock it met, so a type still at F_WRLCK means that another process holds a
    // write lock on the first byte.
    bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_WRLCK;
    ::close(fd);
    return held;
  }

  Shell::Environment baseEnvironment(const std::filesystem::path& engine) const override {
    return {{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
            {"HOME", Paths::home().string()},
            {"TMPDIR", Paths::tmp().string()},
            {"WINEPREFIX", prefix().string()},
            {"WINESERVER", (engine / "bin/wineserver").string()},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "d3d11,dxgi,d3d10core,winemetal=b"}};
  }
  Shell::Environment environment(const std::filesystem::path& engine,
                                 const Preferences& preferences) const override {
    Shell::Environment tool = baseEnvironment(engine);
    tool["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d";
    // Assignment replaces the base value, so with debug logging on WINEDEBUG is the longer list
    // instead of "-all". With it off the map is empty and "-all" stays.
    for (const auto& [name, value] : debugEnvironment(preferences)) tool[name] = value;
    return tool;
  }
  Shell::Environment debugEnvironment(const Preferences& preferences) const override {
    if (!preferences.debugLogging) return {};
    return {{"WINEDEBUG", "fixme-all,+timestamp,+pid,+loaddll,+taskkill"}};
  }
  // 96 is Windows' normal text size and 192 twice that. The double size needs all three: a store's
  // bottle, the large-windows setting, and an engine that doesn't list "per-program-dpi".
  int storeLogPixels(const Preferences& preferences,
                     const std::filesystem::path& engine) const override {
    if (!store() || !preferences.largeStoreWindows) return 96;
    for (const std::string& feature : RuntimeManifest::features(engine)) {
      if (feature == "per-program-dpi") return 96;
    }
    return 192;
  }

 private:
  std::filesystem::path setupMarker() const { return prefix() / ".ombrel-setup-in-progress"; }

  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  BottleID id_;
};

}  // namespace ombrel::testing
