// A Steam game's screenshots in its bottle, newest first, with Steam's thumbnails: only real
// files and folders (no links) whose real paths lie inside the bottle's Steam user data
// folder are admitted. Reads only; nothing here throws or logs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace ombrel {

struct Game;

struct SteamScreenshot {
  std::filesystem::path url;
  std::optional<std::filesystem::path> thumbnail;
  std::chrono::system_clock::time_point date;

  bool operator==(const SteamScreenshot&) const = default;
};

namespace SteamScreenshots {

inline constexpr std::int64_t pageLimit = 60;

struct Source {
  std::filesystem::path userdata;
  std::int64_t appID = 0;
  bool operator==(const Source&) const = default;
};

struct Scan {
  std::vector<SteamScreenshot> shots;
  // Every screenshot that passed, those beyond the limit too.
  std::int64_t total = 0;
  bool operator==(const Scan&) const = default;
};

std::filesystem::path userdata(const std::filesystem::path& bottle);
// A Steam game with an app id above 0 (its Steam launch, else its profile's first Steam
// id, else its own): its bottle's user data folder and the id.
std::optional<Source> source(const Game& game);
Scan scan(const Source& source, std::int64_t limit);

// Sets these screenshots in behind the game page's screenshot lister.
void install();

// Exists and is a regular file without following a final link.
bool isRegularFile(const std::filesystem::path& file);
// With every link resolved the path exists and lies below the root.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace SteamScreenshots

}  // namespace ombrel

template <>
struct std::hash<ombrel::SteamScreenshot> {
  std::size_t operator()(const ombrel::SteamScreenshot& shot) const noexcept;
};
