/*
 * Finds the new place of a moved game and rewrites its library entry in two steps. moves only
 * reads the library: it resolves each wanted program through its bookmark and derives the new
 * install and working folders from the old layout. apply then writes those results into a
 * LibraryFile, skipping entries whose program has changed since. Bookmarks are reached through a
 * shared holder.
 */
#include "library/library_heal.h"

#include <sys/stat.h>

#include <cstring>
#include <deque>

#include "base/path_text.h"
#include "base/unicode.h"
#include "bottles/dos_devices.h"
#include "core/bookmark.h"
#include "core/paths.h"

namespace ombrel {

std::optional<std::vector<std::uint8_t>> Bookmarks::make(const std::filesystem::path& file) const {
  return Bookmark::make(file);
}

// The stored path is ignored here, since the bookmark alone is enough; an override may use it.
std::optional<std::filesystem::path> Bookmarks::resolve(const std::vector<std::uint8_t>& bookmark,
                                                        const std::filesystem::path&) const {
  return Bookmark::resolve(bookmark);
}

Shared<const Bookmarks>& Bookmarks::sharedHolder() {
  static Shared<const Bookmarks> holder([] { return std::make_shared<const Bookmarks>(); });
  return holder;
}

std::shared_ptr<const Bookmarks> Bookmarks::shared() { return sharedHolder().get(); }

namespace LibraryHeal {

HostPath hostPath(const std::filesystem::path& location, const BottleID& bottle) {
  HostPath path = DosDevices::hostPath(location, Paths::bottles() / bottle.rawValue());
  if (const auto* external = path.externalValue()) {
    // Only outside paths carry a bookmark. If none can be made the path is stored without one, and
    // moves will pass over a program stored that way.
    return HostPath::external(external->path, Bookmarks::shared()->make(location));
  }
  return path;
}

std::optional<Resolved> defaultResolve(const HostPath& path, const BottleID& bottle) {
  const auto url = path.url(bottle, Paths::bottles());
  std::error_code error;
  // An existing stored path wins and leaves `updated` empty, which moves reads as "not moved". The
  // error code overload makes an unreadable path count as absent instead of throwing.
  if (std::filesystem::exists(url, error)) return Resolved{url, std::nullopt};
  const auto* external = path.externalValue();
  if (external == nullptr || !external->bookmark) return std::nullopt;
  const auto found = Bookmarks::shared()->resolve(*external->bookmark, url);
  if (!found || !std::filesystem::exists(*found, error)) return std::nullopt;
  const auto standard = found->lexically_normal();
  auto fresh = Bookmarks::shared()->make(standard);
  // The old bookmark is kept when no fresh one can be made, as it has just led to the file.
  return Resolved{standard,
                  HostPath::external(standard.string(), fresh ? fresh : external->bookmark)};
}

bool isInTrash(const std::filesystem::path& url) {
  std::vector<std::string> parts;
  for (const auto& part : url.lexically_normal()) parts.push_back(part.string());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // Whole components are compared, so "/mnt/d/.Trash-1000/a.exe" matches, while a folder merely
    // called "Trash" needs ".local/share" before it.
    if (part == ".Trash" || part == ".Trashes" || part.starts_with(".Trash-")) return true;
    if (part == "Trash" && i >= 2 && parts[i - 1] == "share" && parts[i - 2] == ".local")
      return true;
  }
  return false;
}

// Climbs as many folders as the old relative path had. For "/mnt/new/Game/bin/game.exe" and
// "bin/game.exe" it goes up once from "bin" to "/mnt/new/Game", where the relative path matches.
// If "/srv/new/game.exe" was moved alone, "new/game.exe" does not match and its own folder
// "/srv/new" is returned.
std::filesystem::path movedInstallFolder(const std::filesystem::path& exe,
                                         const std::string& relativePath) {
  const std::filesystem::path holder = exe.parent_path();
  std::size_t count = 0;
  for (std::size_t at = 0; at <= relativePath.size();) {
    const auto end = std::min(relativePath.find('/', at), relativePath.size());
    if (end > at) ++count;
    at = end + 1;
  }
  std::filesystem::path folder = holder;
  const auto components = [](const std::filesystem::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
  };
  // The root counts as a component, so climbing stops at a top-level folder such as "/mnt" and
  // never reaches "/".
  for (std::size_t i = 1; i < count && components(folder) > 2; ++i) folder = folder.parent_path();
  // Qualified because the parameter relativePath hides the function.
  const auto relative = ombrel::relativePath(exe, folder);
  if (relative && Unicode::equalIgnoringCase(*relative, relativePath)) return folder;
  return holder;
}

std::vector<Move> moves(const LibraryFile& file, const std::set<GameID>& ids,
                        const Resolve& resolve) {
  std::vector<Move> result;
  for (const auto& entry : file.entries) {
    if (!ids.count(entry.id)) continue;
    const auto* direct = std::get_if<DirectLaunch>(&entry.launch.value);
    if (direct == nullptr) continue;
    const auto* external = direct->exe.externalValue();
    if (external == nullptr || !external->bookmark) continue;
    const auto found = resolve(direct->exe, entry.bottle);
    if (!found || !found->updated) continue;
    if (isInTrash(found->url)) continue;
    const auto oldExe = direct->exe.url(entry.bottle, Paths::bottles());
    // A bookmark that leads to a differently named file is not followed; a change of case alone is
    // accepted.
    if (!Unicode::equalIgnoringCase(oldExe.filename().string(), found->url.filename().string()))
      continue;
    const auto oldFolder = entry.installDir ? entry.installDir->url(entry.bottle, Paths::bottles())
                                            : oldExe.parent_path();
    const std::string relative =
        ombrel::relativePath(oldExe, oldFolder).value_or(oldExe.filename().string());
    std::optional<std::filesystem::path> newFolder;
    if (entry.installDir) {
      // The install folder's own resolution counts only if the found program lies inside it. An
      // old folder that still exists after the program left is thus rejected, and the folder is
      // derived from the program instead.
      if (const auto folder = resolve(*entry.installDir, entry.bottle);
          folder && !isInTrash(folder->url) && ombrel::relativePath(found->url, folder->url)) {
        newFolder = folder->url;
      }
    }
    if (!newFolder) newFolder = movedInstallFolder(found->url, relative);
    Move move{entry.id, direct->exe, hostPath(found->url, entry.bottle), std::nullopt,
              std::nullopt};
    if (entry.installDir) move.installDir = hostPath(*newFolder, entry.bottle);
    if (direct->workingDirectory) {
      const auto working = direct->workingDirectory->url(entry.bottle, Paths::bottles());
      const auto oldStandard = oldFolder.lexically_normal().string();
      if (Unicode::equalIgnoringCase(working.lexically_normal().string(), oldStandard)) {
        move.workingDirectory = hostPath(*newFolder, entry.bottle);
      } else if (const auto inside = ombrel::relativePath(working, oldFolder)) {
        move.workingDirectory = hostPath(*newFolder / *inside, entry.bottle);
      } else {
        // apply assigns the working folder unconditionally, so one outside the game must be
        // carried over unchanged or it would be cleared.
        move.workingDirectory = direct->workingDirectory;
      }
    }
    result.push_back(std::move(move));
  }
  return result;
}

void apply(const std::vector<Move>& moves, LibraryFile& file) {
  for (const auto& move : moves) {
    const auto entry = std::find_if(file.entries.begin(), file.entries.end(),
                                    [&](const LibraryEntry& item) { return item.id == move.id; });
    if (entry == file.entries.end()) continue;
    auto* direct = std::get_if<DirectLaunch>(&entry->launch.value);
    // The entry may have been edited or removed since moves ran; a different program means this
    // move no longer applies.
    if (direct == nullptr || direct->exe != move.oldExe) continue;
    direct->exe = move.exe;
    direct->workingDirectory = move.workingDirectory;
    if (move.installDir) entry->installDir = move.installDir;
  }
}

}  // namespace LibraryHeal

}  // namespace ombrel
