/*
 * Finds a Steam game's screenshots by walking every user's folder below the bottle's "userdata".
 * source() picks the folder and app id, scan() does the walk, and the lister set by install()
 * hands the result to the game page in that page's own types. Two checks work together: lstat
 * refuses an entry that is itself a link, and the resolved path must lie below the resolved root.
 */
#include "stores/steam_screenshots.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/hashing.h"
#include "base/unicode.h"
#include "compat/game_page_sources.h"
#include "core/game.h"
#include "core/paths.h"
#include "stores/steam_folder.h"

namespace ombrel::SteamScreenshots {

namespace {

// `mode` holds only the file type bits, so it can be compared directly with S_IFREG or S_IFDIR.
struct Info {
  mode_t mode = 0;
  std::int64_t size = 0;
  std::chrono::system_clock::time_point modified;
};

// lstat describes a link itself and not its target, so a link passes neither isFolder() nor
// isRegularFile().
std::optional<Info> info(const std::filesystem::path& path) {
  struct stat facts {};
  if (::lstat(path.c_str(), &facts) != 0) return std::nullopt;
  const auto since =
      std::chrono::seconds(facts.st_mtim.tv_sec) + std::chrono::nanoseconds(facts.st_mtim.tv_nsec);
  return Info{static_cast<mode_t>(facts.st_mode & S_IFMT), static_cast<std::int64_t>(facts.st_size),
              std::chrono::system_clock::time_point(
                  std::chrono::duration_cast<std::chrono::system_clock::duration>(since))};
}

bool isFolder(const std::filesystem::path& path) {
  auto facts = info(path);
  return facts && facts->mode == S_IFDIR;
}

std::optional<std::string> real(const std::filesystem::path& path) {
  // With a null buffer realpath allocates the result, which must be released with free().
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// The added slash makes the match end at a folder boundary: "/b/userdata2/x" is not below
// "/b/userdata". The root is not below itself either.
bool startsBelow(const std::string& path, std::string root) {
  if (!root.ends_with('/')) root += '/';
  return path.starts_with(root);
}

std::vector<std::string> names(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  // by-path: a store client's own folders
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return out;
  for (const auto& entry : entries) out.push_back(entry.path().filename().string());
  return out;
}

// User folders are named by digits alone; "0" is left out.
bool isUser(const std::string& name) {
  if (name.empty() || name == "0") return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only the last extension counts, in any case: "a.PNG" passes, "a.png.tmp" doesn't.
bool isPicture(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = Unicode::lowercased(name.substr(dot + 1));
  return extension == "jpg" || extension == "jpeg" || extension == "png";
}

}  // namespace

std::filesystem::path userdata(const std::filesystem::path& bottle) {
  return bottle / SteamDiscovery::steamFolder / "userdata";
}

// The first source that holds an id decides. A launch id of 0 is not replaced by the profile's id;
// it fails the final check and gives none.
std::optional<Source> source(const Game& game) {
  if (game.store != Store::steam) return std::nullopt;
  std::optional<std::int64_t> id;
  if (game.launch) {
    if (const auto* steam = std::get_if<LaunchMethod::Steam>(&game.launch->value))
      id = steam->appID;
  }
  if (!id && game.profile && !game.profile->match.steamAppIDs.empty()) {
    id = game.profile->match.steamAppIDs.front();
  }
  if (!id) id = game.steamAppID;
  if (!id || *id <= 0) return std::nullopt;
  return Source{userdata(Paths::bottle(game.bottle)), *id};
}

bool isRegularFile(const std::filesystem::path& file) {
  auto facts = info(file);
  return facts && facts->mode == S_IFREG;
}

// Only `path` is resolved. The root is compared as text, so it must already be a real path, as
// scan() passes it; a root reached through a link would match nothing.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto resolved = real(path);
  return resolved && startsBelow(*resolved, root.string());
}

Scan scan(const Source& source, std::int64_t limit) {
  if (!isFolder(source.userdata)) return {};
  // Resolved once, so that every later path is built from and compared with the same real root.
  auto root = real(source.userdata);
  if (!root) return {};
  std::vector<SteamScreenshot> shots;
  for (const std::string& user : names(*root)) {
    if (!isUser(user)) continue;
    std::filesystem::path folder = *root;
    bool reachable = true;
    // Each level is checked by itself because lstat follows links in the middle of a path and
    // would notice only a link at its end.
    for (const std::string& step : {user, std::string("760"), std::string("remote"),
                                    std::to_string(source.appID), std::string("screenshots")}) {
      folder /= step;
      if (!isFolder(folder)) {
        reachable = false;
        break;
      }
    }
    if (!reachable || !isInside(folder, *root)) continue;
    const std::filesystem::path thumbnails = folder / "thumbnails";
    // Decided once per folder. Without a usable thumbnail folder the screenshots are still listed,
    // just without thumbnails.
    const bool useThumbnails = isFolder(thumbnails) && isInside(thumbnails, *root);
    for (const std::string& name : names(folder)) {
      if (name.starts_with('.') || !isPicture(name)) continue;
      const std::filesystem::path file = folder / name;
      auto facts = info(file);
      // An empty file is no picture and is not counted.
      if (!facts || facts->mode != S_IFREG || facts->size < 1) continue;
      auto resolved = real(file);
      if (!resolved || !startsBelow(*resolved, *root)) continue;
      std::optional<std::filesystem::path> thumbnail;
      if (useThumbnails) {
        // A thumbnail has the same file name as its screenshot; one that fails a check is left
        // absent and the screenshot stays.
        const std::filesystem::path candidate = thumbnails / name;
        auto small = info(candidate);
        if (small && small->mode == S_IFREG && small->size > 0 && isInside(candidate, *root)) {
          thumbnail = candidate;
        }
      }
      shots.push_back(SteamScreenshot{file, thumbnail, facts->modified});
    }
  }
  // Sorting comes before the cut, so the limit keeps the newest. Equal dates are ordered by path,
  // which keeps the order the same from scan to scan.
  std::sort(shots.begin(), shots.end(), [](const SteamScreenshot& a, const SteamScreenshot& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.url.string() > b.url.string();
  });
  Scan result;
  // Taken before the list is cut: 75 screenshots with a limit of 60 give a total of 75 and 60
  // shots. A limit of 0 or below gives the total alone.
  result.total = static_cast<std::int64_t>(shots.size());
  if (limit > 0) {
    shots.resize(std::min<std::size_t>(shots.size(), static_cast<std::size_t>(limit)));
    result.shots = std::move(shots);
  }
  return result;
}

}  // namespace ombrel::SteamScreenshots

// The thumbnail is hashed as an optional, so an absent one is part of the value, as it is in
// operator==.
std::size_t std::hash<ombrel::SteamScreenshot>::operator()(
    const ombrel::SteamScreenshot& shot) const noexcept {
  std::optional<std::string> thumbnail;
  if (shot.thumbnail) thumbnail = shot.thumbnail->string();
  return ombrel::hashing::all(shot.url.string(), thumbnail,
                              static_cast<std::int64_t>(shot.date.time_since_epoch().count()));
}

namespace ombrel {
namespace {

// Holds no state: each call scans the disk again, so new screenshots appear at the next listing.
class BottleScreenshotLister final : public SteamScreenshotLister {
 public:
  Listing list(const SteamScreenshotSource& source, std::int64_t limit) const override {
    const SteamScreenshots::Scan found =
        SteamScreenshots::scan({source.userdata, source.appID}, limit);
    Listing listing;
    listing.total = found.total;
    for (const SteamScreenshot& shot : found.shots) {
      listing.shots.push_back({shot.url, shot.thumbnail, shot.date});
    }
    return listing;
  }
};

}  // namespace

// Replaces whatever lister the shared holder had; it must run before the game page asks for
// screenshots from here.
void SteamScreenshots::install() {
  SteamScreenshotLister::sharedHolder().set(std::make_shared<BottleScreenshotLister>());
}

}  // namespace ombrel
