// Picks a game's main program among the .exe files of its folder: a bounded breadth-first
// walk lists them, each is scored with short reasons the player can read, the ones that are
// plainly no game are hidden, and the list is ordered best first. Results are cached per
// folder so a library rescan doesn't walk unchanged folders again. Given a fence, every
// folder and program is opened below its root with no link on the way. Nothing here throws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/scan_fence.h"
#include "core/compat_report.h"

namespace ombrel {

struct ExeCandidate {
  std::filesystem::path url;
  // The link target's size for a link; 0 when it can't be read.
  std::int64_t sizeBytes = 0;
  std::int64_t score = 0;
  // In the order the rules fired; shown to the player.
  std::vector<std::string> reasons{};
  // No game program (installer, helper, redistributable, anti-cheat folder): never picked.
  bool hidden = false;
  // A launcher or settings tool: picked only when nothing better exists.
  bool secondary = false;
  // Set by callers that probed the program; the finder leaves it empty.
  std::optional<CompatReport> compat{};
  // Imports the DirectX 10 or 11 runtime.
  bool importsOlderDirectX = false;

  bool operator==(const ExeCandidate&) const = default;
};

namespace ExeFinder {

struct Hints {
  static constexpr std::int64_t defaultMaxDepth = 5;
  static constexpr std::int64_t defaultMaxFiles = 5000;

  // Program paths the store launches, relative to the game folder, "\" or "/" between parts.
  std::vector<std::string> launchPaths{};
  // Program names known for the game; only the last part of a path counts.
  std::vector<std::string> exeNames{};
  std::optional<std::string> title{};
  // Folders whose path below the game folder has this many parts are not listed.
  std::int64_t maxDepth = defaultMaxDepth;
  // At most this many folder entries are looked at.
  std::int64_t maxFiles = defaultMaxFiles;

  bool operator==(const Hints&) const = default;
};

// One .exe file of the walk.
struct Found {
  // The entry itself, also for a link.
  std::filesystem::path url;
  // The names below the searched folder down to the file's, in their case on disk.
  std::vector<std::string> relative;
  std::int64_t size = 0;
  // In a redistributable or anti-cheat folder, or anywhere beneath one.
  bool inExcludedFolder = false;
  // Its folder holds "unityplayer.dll" and "<name>_data" (names compared lower-cased).
  bool unity = false;

  bool operator==(const Found&) const = default;
};

struct CacheKey {
  std::string path;  // the searched folder's path, lexically normal
  Hints hints;
  std::string version;
  // The folder's modification time in seconds since 2001-01-01; 0 when unreadable.
  double modified = 0;
  // The root of the fence the walk stayed in, if any.
  std::optional<std::string> fence{};

  bool operator==(const CacheKey&) const = default;
};

struct GraphicsHint {
  std::optional<std::string> reason;
  bool importsOlderDirectX = false;

  bool operator==(const GraphicsHint&) const = default;
};

inline constexpr std::array<std::string_view, 9> excludedFolders = {
    "_commonredist", "commonredist",  "redist",   "directx", "vcredist",
    "__installer",   "easyanticheat", "battleye", "physx"};
// Unreal Engine's bundled third-party programs, as the last three parts of a folder's path.
inline constexpr std::array<std::string_view, 3> excludedTail = {"engine", "binaries",
                                                                 "thirdparty"};
inline constexpr std::array<std::string_view, 17> stopWords = {
    "the", "and", "for",      "game",     "games", "edition", "win",  "win32", "win64",
    "x64", "x86", "shipping", "launcher", "steam", "dx11",    "dx12", "exe"};
// In precedence order.
inline constexpr std::array<std::string_view, 8> graphicsLibraries = {
    "d3d11.dll",   "dxgi.dll", "d3d12.dll",    "d3d10.dll",
    "d3d10_1.dll", "d3d9.dll", "vulkan-1.dll", "opengl32.dll"};
inline constexpr std::string_view launchListReason = "in the store’s launch list";

// Breadth first from the folder, each folder's entries in byte order, hidden ones left out;
// excluded folders and everything beneath them wait until every other folder is listed.
// Stops once maxFiles entries (files and folders) were looked at; a folder whose path has
// maxDepth parts is not listed. Links to folders are never followed, and a linked program
// counts only when its target is a regular file. With a fence the searched folder is no link
// either, and a linked program counts only when the fence resolves it inside.
std::vector<Found> walk(const std::filesystem::path& folder, std::int64_t maxDepth,
                        std::int64_t maxFiles,
                        const std::optional<ScanFence>& fence = std::nullopt);

// The lower-cased words of a title or name: runs of letters and digits, split where a small
// letter meets a capital and where letters meet digits; words under three characters and
// stop words are left out.
std::set<std::string> words(std::string_view text);

// The first graphics library the program imports ("imports d3d11", "imports vulkan-1"), and
// whether it imports Direct3D 10 or 11; for a program (not a library) importing none of them,
// "exports D3D12SDKVersion" when it carries the Agility SDK marker.
GraphicsHint graphicsHint(const std::filesystem::path& program,
                          const std::optional<ScanFence>& fence = std::nullopt);

// Visible first, then the higher score, non-secondary, the larger size, the smaller depth (a
// path missing from `depths` counts as 0), and last the path text.
using Depths = std::unordered_map<std::string, std::int64_t>;
bool isOrderedBefore(const ExeCandidate& a, const ExeCandidate& b, const Depths& depths);

// Scores one program of the walk.
ExeCandidate candidate(const Found& found, const std::set<std::vector<std::string>>& launchPaths,
                       const std::set<std::string>& names, const std::set<std::string>& titleWords);

// The folder's candidates ordered best first, without the cache.
std::vector<ExeCandidate> scan(const std::filesystem::path& folder, const Hints& hints = {},
                               const std::optional<ScanFence>& fence = std::nullopt);

// The same through the process-wide cache, keyed by the folder, the hints, the version text,
// the folder's own modification time and the fence; emptied when it would hold more than 512
// results.
std::vector<ExeCandidate> find(const std::filesystem::path& folder, const Hints& hints = {},
                               std::string_view version = {},
                               const std::optional<ScanFence>& fence = std::nullopt);

// The first candidate neither hidden nor secondary, else the first that is not hidden.
std::optional<ExeCandidate> best(const std::vector<ExeCandidate>& ordered);

// Another visible candidate has the picked program's name (ignoring case), imports DirectX 10
// or 11, or is in the store's launch list with a graphics reason.
bool hasAnotherRenderer(const std::filesystem::path& picked,
                        const std::vector<ExeCandidate>& ordered);

// The number of results the cache holds, and emptying it, for tests and measurements.
std::size_t cachedResults();
void clearCache();

}  // namespace ExeFinder

}  // namespace ombrel

template <>
struct std::hash<ombrel::ExeFinder::Hints> {
  std::size_t operator()(const ombrel::ExeFinder::Hints& hints) const noexcept;
};

template <>
struct std::hash<ombrel::ExeFinder::CacheKey> {
  std::size_t operator()(const ombrel::ExeFinder::CacheKey& key) const noexcept;
};

template <>
struct std::hash<ombrel::ExeCandidate> {
  std::size_t operator()(const ombrel::ExeCandidate& candidate) const noexcept;
};
