// Steam's app manifest ("appmanifest_<id>.acf" in a library's steamapps folder) read into a
// value: the app, where it is installed, Steam's state flags, sizes and download counters,
// and the installed build. Every problem is an absent manifest or an absent field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"

namespace ombrel {

class KV;

namespace SteamDiscovery {

struct Manifest {
  // Above 0; a manifest without one is no manifest.
  std::int64_t appID = 0;
  std::optional<std::string> name;
  // A single folder name below the library's "steamapps/common"; a value that is no plain
  // name (a separator, "." or "..") is not taken, so no manifest can point a scan elsewhere.
  std::optional<std::string> installDir;
  std::int64_t stateFlags = 0;
  std::optional<std::int64_t> sizeOnDisk;
  std::optional<Date> lastPlayed;
  std::int64_t bytesToDownload = 0;
  std::int64_t bytesDownloaded = 0;
  std::string buildID;
  std::string lastUpdated;

  // Absent when the file can't be read, isn't key-values text or holds no valid "appid".
  static std::optional<Manifest> read(const std::filesystem::path& path);
  static std::optional<Manifest> parse(const KV& tree);

  // Steam is downloading or updating the app.
  bool isUpdating() const;
  // The state flags have the bit of value 4.
  bool isFullyInstalled() const;

  bool operator==(const Manifest&) const = default;
};

// One folder name with no separator of either kind, not "." or "..", no NUL: what may be
// joined below a folder without leaving it.
bool isPlainFolderName(std::string_view name);

}  // namespace SteamDiscovery

}  // namespace ombrel
