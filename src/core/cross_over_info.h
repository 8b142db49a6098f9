// The facts of a game that sits in another Wine application's bottle and can be brought
// over: where it is, how big it is and whether it lies on the data folder's volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

struct CrossOverInfo {
  std::string bottle{};
  std::optional<std::int64_t> size{};
  bool sameVolume = false;
  std::string app = "CrossOver";
  // The name of the external volume that holds the bottle.
  std::optional<std::string> volume{};

  // The name of the external volume under whose mount folder the location lies: the folder
  // right inside the deepest mount root that holds it (the removable drives' roots: /Volumes,
  // the per-user /media and /run/media folders, /media and /mnt). None for a location
  // outside them, or for a mount root itself.
  static std::optional<std::string> volumeName(const std::filesystem::path& location);
  static std::optional<std::string> volumeName(const std::filesystem::path& location,
                                               const std::vector<std::filesystem::path>& roots);

  bool operator==(const CrossOverInfo&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::CrossOverInfo> {
  std::size_t operator()(const ombrel::CrossOverInfo& info) const noexcept;
};
