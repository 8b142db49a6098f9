/*
 * Turns paths on the host into the form library entries store, and back into paths that exist now.
 * hostPath() stores a path under the bottle's prefix relative to it and others as an absolute path
 * with a bookmark; resolve() reverses that and, when a bookmark had to be followed, also gives the
 * updated path to store. Both sides of a comparison go through canonicalPath(), so links don't
 * hide that a file lies in a folder. entry() builds a new library entry from these parts, and
 * nextNumber() gives a number above those in use.
 */
#include "library/adding/host_paths.h"

#include <cstdlib>
#include <system_error>

#include "base/uuid.h"
#include "bottles/bottle.h"
#include "core/bookmark.h"

namespace ombrel::AddGame {

namespace fs = std::filesystem;

namespace {

// Doesn't follow a final link, so a dangling link is there; a path whose status can't be read
// counts as absent.
bool isThere(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

std::optional<fs::path> realPath(const fs::path& url) {
  // Given a null buffer, realpath() allocates the result with malloc, so it must be freed once
  // copied.
  char* real = ::realpath(url.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  fs::path result(real);
  std::free(real);
  return result;
}

// Works for paths that don't exist yet: it climbs to the nearest existing parent, resolves that
// and puts the missing names back. If /games links to /mnt/games and holds no "new",
// /games/new/a.exe becomes /mnt/games/new/a.exe.
std::string canonicalPath(const fs::path& url) {
  const fs::path standard = url.lexically_normal();
  if (auto real = realPath(standard)) return real->string();
  std::vector<std::string> missing;
  fs::path current = standard;
  while (true) {
    const std::string last = current.filename().string();
    const fs::path parent = current.parent_path();
    // The root, or the empty path a relative one ends in, has nothing left to climb; the
    // normalised input is the answer.
    if (parent == current || last.empty()) return standard.string();
    missing.insert(missing.begin(), last);
    current = parent;
    if (auto real = realPath(current)) {
      // The root becomes empty text, since each part brings its own slash and "//name" would come
      // out otherwise.
      std::string text = real->string() == "/" ? std::string() : real->string();
      for (const std::string& part : missing) text += "/" + part;
      return text;
    }
  }
}

namespace {

std::optional<std::string> below(const std::string& path, std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The closing slash keeps a sibling out: /games2/a.exe is not below /games. The folder itself
  // gives no value either.
  if (folder != "/") folder += "/";
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) {
    return std::nullopt;
  }
  std::string rest = path.substr(folder.size());
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty()) return std::nullopt;
  return rest;
}

}  // namespace

std::optional<std::string> exactRelativePath(const fs::path& path, const fs::path& folder) {
  // Tried before links are resolved, so a link inside the folder counts as below it even when its
  // target lies elsewhere, and the names stay as given.
  if (auto lexical =
          below(path.lexically_normal().string(), folder.lexically_normal().string())) {
    return lexical;
  }
  return below(canonicalPath(path), canonicalPath(folder));
}

HostPath hostPath(const fs::path& url, const std::optional<BottleID>& bottle) {
  if (bottle) {
    const std::string folder = canonicalPath(Bottle(*bottle).prefix()) + "/";
    const std::string path = canonicalPath(url);
    // Strictly longer, so the prefix folder itself is stored as external rather than as an empty
    // inner path.
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) {
      return HostPath::inBottle(path.substr(folder.size()));
    }
  }
  return HostPath::external(url.lexically_normal().string(), Bookmark::make(url));
}

std::optional<Resolved> resolve(const HostPath& path, const BottleID& bottle) {
  if (const HostPath::InBottle* inside = path.inBottleValue()) {
    const fs::path url = Bottle(bottle).prefix() / inside->path;
    if (!isThere(url)) return std::nullopt;
    return Resolved{url, std::nullopt};
  }
  const HostPath::External& outside = *path.externalValue();
  // The stored path wins while something is there; the bookmark is asked only once it is gone. An
  // empty second value tells the caller that the stored path needs no change.
  if (isThere(outside.path)) return Resolved{fs::path(outside.path), std::nullopt};
  if (!outside.bookmark) return std::nullopt;
  const std::optional<fs::path> found = Bookmark::resolve(*outside.bookmark);
  if (!found || !isThere(*found)) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> fresh = Bookmark::make(*found);
  // If no new bookmark can be made, the old one, which has just led to the file, is kept with the
  // new path.
  if (!fresh) fresh = outside.bookmark;
  return Resolved{*found, HostPath::external(found->lexically_normal().string(), fresh)};
}

GameID newGameID() { return GameID::user(UUID::random()); }

LibraryEntry entry(const GameID& id, const std::string& title, const fs::path& exe,
                   const fs::path& installDir, const BottleID& bottle,
                   const std::vector<std::string>& arguments,
                   const std::optional<fs::path>& workingDirectory,
                   const std::optional<CompatReport>& compat, Date addedAt) {
  // Program, working directory and install folder are each judged against the same bottle, so a
  // game copied into it is stored with inner paths and one left in place with external ones.
  DirectLaunch launch{hostPath(exe, bottle), arguments, std::nullopt};
  if (workingDirectory) launch.workingDirectory = hostPath(*workingDirectory, bottle);
  LibraryEntry result{.id = id, .title = title, .origin = Origin::added, .bottle = bottle};
  result.launch = LaunchMethod{launch};
  result.processNames = {exe.filename().string()};
  result.installDir = hostPath(installDir, bottle);
  result.compat = compat;
  result.addedAt = addedAt;
  return result;
}

// Gaps aren't filled: profiles 3 and 7 with entries 9 and one without a number give 10. With no
// numbers at all the result is 1.
std::int64_t nextNumber(const LibraryFile& library, const std::vector<TuningProfile>& profiles) {
  std::int64_t largest = 0;
  for (const TuningProfile& profile : profiles) largest = std::max(largest, profile.number);
  for (const LibraryEntry& entry : library.entries) {
    if (entry.number) largest = std::max(largest, *entry.number);
  }
  return largest + 1;
}

}  // namespace ombrel::AddGame
