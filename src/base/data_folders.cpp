/*
 * Turns a folder's enumerator into a place below the data root and opens that place as a held
 * handle. The path() and open() overloads share filled(), which puts a bottle's id into the row's
 * place or refuses the pairing. The way back is find(), which matches a path against the table,
 * and openPath() uses it to send a folder given by path through the same rows. The rows are
 * constant; the state that can change is the hook openPath() runs once it holds a folder.
 */
#include "base/data_folders.h"

#include <array>
#include <cerrno>
#include <string>

#include "base/own_folders.h"
#include "base/paths.h"
#include "platform/atomic_write.h"

namespace ombrel::DataFolders {

namespace fs = std::filesystem;

namespace {

// A row's position is its enumerator's number, which row() relies on to index without a search.
// Places stay relative: path() appends them to the data root with "/", and an absolute place would
// replace the root instead.
constexpr std::array rows = {
    Row{DataFolder::logs, "logs"},
    Row{DataFolder::inputStats, "logs/input"},
    Row{DataFolder::systemReports, "logs/system-reports"},
    Row{DataFolder::frameSummaries, "logs/frames"},
    Row{DataFolder::sessionLogs, "logs/sessions"},
    Row{DataFolder::crashPayloads, "logs/metrickit"},
    Row{DataFolder::performance, "logs/perf"},
    Row{DataFolder::hudLogs, "logs/perf/.mangohud"},
    Row{DataFolder::tuningLogs, "logs/tuning"},
    Row{DataFolder::tmp, "tmp"},
    Row{DataFolder::diagnostics, "tmp/diagnostics"},
    Row{DataFolder::reportPreview, "tmp/report-logs-preview"},
    Row{DataFolder::downloads, "downloads"},
    Row{DataFolder::feedDownloads, "downloads/feeds"},
    Row{DataFolder::componentDownloads, "downloads/components"},
    Row{DataFolder::feeds, "feeds"},
    Row{DataFolder::runtimes, "runtimes"},
    Row{DataFolder::bottles, "bottles"},
    Row{DataFolder::bottle, "bottles/<bottle>", true},
    Row{DataFolder::stores, "stores"},
    Row{DataFolder::storeFolder, "stores/<bottle>"},
    Row{DataFolder::storeCache, "stores/<bottle>/cache"},
    Row{DataFolder::community, "community"},
    Row{DataFolder::keychain, "keychain"},
    Row{DataFolder::dxmt, "dxmt"},
    Row{DataFolder::art, "art"},
    Row{DataFolder::artIcons, "art/icons"},
    Row{DataFolder::metadata, "metadata"},
    Row{DataFolder::games, "games"},
    Row{DataFolder::home, "home"},
    Row{DataFolder::registry, "registry"},
    Row{DataFolder::gameEnv, "game-env"},
    Row{DataFolder::gameEnvBottle, "game-env/<bottle>"},
    Row{DataFolder::settingsBackup, "settings-backup"},
    Row{DataFolder::settingsBackupBottle, "settings-backup/<bottle>"},
    Row{DataFolder::tuningSessions, "Tuning sessions"},
    Row{DataFolder::demoSteam, "Demo Steam"},
};

// The table is indexed by the enumeration: a row out of order fails the build.
constexpr bool inOrder() {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (static_cast<std::size_t>(rows[i].folder) != i) return false;
  return true;
}
static_assert(inOrder());

std::optional<fs::path> filled(const Row& row, std::optional<std::string_view> bottle,
                               std::error_code& error) {
  // Row and argument must agree: storeCache without a bottle, or logs with one, ends here before a
  // path is built. The id must be one component, so it can't add steps of its own to the place.
  const bool perBottleRow = row.place.find(perBottle) != std::string_view::npos;
  if (perBottleRow != bottle.has_value() || (bottle && !Paths::isComponent(*bottle))) {
    error = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  std::string place(row.place);
  // The check above guarantees the placeholder is there when a bottle is given, so find() can't
  // return npos here. "stores/<bottle>/cache" with the id "abc" becomes "stores/abc/cache".
  if (bottle) place.replace(place.find(perBottle), perBottle.size(), *bottle);
  return fs::path(place);
}

std::optional<FileHandle> openRow(DataFolder folder, std::optional<std::string_view> bottle,
                                  OwnFile::Create create, std::error_code& error) {
  const std::optional<fs::path> below = filled(row(folder), bottle, error);
  if (!below) return std::nullopt;
  // A folder mounted in a row's place is the player's or another volume's, never the app's.
  return OwnFile::openFolderBelow(Paths::dataRoot(), *below, create, error,
                                  OwnFile::Mounts::refuse);
}

// Made on first use and never deleted, so it can still be called while other statics are being
// destroyed at exit. Nothing locks it: set the hook while no other thread is in openPath().
std::function<void(const fs::path&)>& heldHook() {
  static auto* hook = new std::function<void(const fs::path&)>();
  return *hook;
}

// Hands the result through unchanged. A failed open skips the hook, and the caller finds the
// reason in its error code.
std::optional<FileHandle> announced(std::optional<FileHandle> held, const fs::path& folder) {
  if (held && heldHook()) heldHook()(folder);
  return held;
}

}  // namespace

std::span<const Row> table() { return rows; }

void setHeldHook(std::function<void(const fs::path&)> hook) { heldHook() = std::move(hook); }

const Row& row(DataFolder folder) { return rows[static_cast<std::size_t>(folder)]; }

bool isPerBottle(DataFolder folder) {
  return row(folder).place.find(perBottle) != std::string_view::npos;
}

fs::path path(DataFolder folder) {
  std::error_code error;
  const std::optional<fs::path> below = filled(row(folder), std::nullopt, error);
  // A per-bottle row asked for without its bottle: the folder that holds the bottles' folders.
  if (!below) {
    const std::string_view place = row(folder).place;
    // Cutting "stores/<bottle>/cache" at the placeholder leaves "stores/", and parent_path() drops
    // the trailing slash to give "stores".
    return Paths::dataRoot() / fs::path(place.substr(0, place.find(perBottle))).parent_path();
  }
  return Paths::dataRoot() / *below;
}

std::optional<fs::path> path(DataFolder folder, std::string_view bottle) {
  std::error_code error;
  const std::optional<fs::path> below = filled(row(folder), bottle, error);
  if (!below) return std::nullopt;
  return Paths::dataRoot() / *below;
}

std::optional<FileHandle> open(DataFolder folder, OwnFile::Create create, std::error_code& error) {
  return openRow(folder, std::nullopt, create, error);
}

std::optional<FileHandle> open(DataFolder folder, std::string_view bottle, OwnFile::Create create,
                               std::error_code& error) {
  return openRow(folder, bottle, create, error);
}

std::vector<OwnFile::FolderEntry> entries(DataFolder folder) {
  std::error_code error;
  // Create::no keeps a mere listing from making the folder. The error is dropped, so an empty list
  // can also mean that the folder could not be opened.
  const std::optional<FileHandle> held = open(folder, OwnFile::Create::no, error);
  return held ? OwnFile::entries(*held) : std::vector<OwnFile::FolderEntry>{};
}

std::optional<FileHandle> openPath(const fs::path& folder, OwnFile::Create create,
                                   std::error_code& error) {
  const fs::path wanted = Paths::standardised(folder);
  // The comparison is on the text of the paths: with a data root of /a/data, the folder /a/other
  // gives "../other", whose first step marks it as outside. An empty result means that no relative
  // path exists between the two.
  const fs::path below = wanted.lexically_relative(Paths::dataRoot());
  // A folder elsewhere (a store given its own root): only its own name is held to the rules.
  if (below.empty() || *below.begin() == "..")
    return announced(Paths::ownFolder(wanted, create, error), wanted);
  const std::optional<Found> found = find(wanted);
  if (!found) {
    // The data root itself, or a place no row names: the app keeps no folder there.
    error = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  std::optional<FileHandle> held;
  if (!isPerBottle(found->row->folder)) {
    held = open(found->row->folder, create, error);
  } else {
    // The bottle's component is the one at the row's per-bottle place.
    auto step = below.begin();
    // Walks the row's place and the real path in step, so that step stands on the bottle's id when
    // the placeholder comes up: for "stores/<bottle>" and "stores/abc/x" that is "abc". find() has
    // already matched every part of the place, so step can't run past the end.
    for (const fs::path& part : fs::path(found->row->place)) {
      if (part == perBottle) {
        held = open(found->row->folder, step->string(), create, error);
        break;
      }
      ++step;
    }
  }
  if (!held || found->below.empty()) return announced(std::move(held), wanted);
  return announced(
      OwnFile::openFolderWithin(*held, found->below, create, error, OwnFile::Mounts::refuse),
      wanted);
}

void writeOwnerOnly(const fs::path& folder, std::string_view name, std::string_view bytes) {
  std::error_code error;
  const std::optional<FileHandle> held = openPath(folder, OwnFile::Create::yes, error);
  // The mode is set before anything is written, so the new bytes don't land in a folder that still
  // has wider permissions. Either failure leaves its reason in error for the exception.
  if (!held || !OwnFile::setMode(*held, 0700, error))
    throw fs::filesystem_error("Can’t open the folder", folder, error);
  AtomicWrite::writeAt(*held, name, bytes);
}

std::optional<Found> find(const fs::path& path) {
  const fs::path below = Paths::standardised(path).lexically_relative(Paths::dataRoot());
  if (below.empty() || *below.begin() == ".." || below == ".") return std::nullopt;
  std::optional<Found> found;
  std::size_t deepest = 0;
  // Tries every row and keeps the longest match. "logs/perf/run1" matches logs at depth 1 and
  // logs/perf at depth 2, so the result is the performance row with "run1" left over.
  for (const Row& each : rows) {
    fs::path rest = below;
    auto step = below.begin();
    std::size_t depth = 0;
    bool matches = true;
    for (const fs::path& part : fs::path(each.place)) {
      // Whole components are compared, so "logs-old" does not match "logs". The placeholder
      // accepts any single component, but there must be one: "stores" alone does not match
      // "stores/<bottle>".
      if (step == below.end() || (part != perBottle && part != *step)) {
        matches = false;
        break;
      }
      ++step;
      ++depth;
    }
    if (!matches || depth <= deepest) continue;
    // Stays empty when the path is the row's folder itself, which openPath() takes as the sign
    // that the row's handle is already the answer.
    fs::path remaining;
    for (; step != below.end(); ++step) remaining /= *step;
    found = Found{&each, remaining};
    deepest = depth;
  }
  return found;
}

}  // namespace ombrel::DataFolders
