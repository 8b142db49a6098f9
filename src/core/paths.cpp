/*
 * Builds the paths of the app's stored data, most by joining fixed names, others from game titles,
 * store ids and bottle ids. Free text is checked to be a single component or turned into a slug
 * before it is joined here, while a bottle id is joined as it is. Game folders need the most care,
 * since different titles can share a slug. createFolders makes the root first, then its marker and
 * the working folders.
 */
#include "core/paths.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/app_removing.h"
#include "base/backup_exclusion.h"
#include "base/own_folders.h"
#include "base/unicode.h"
#include "core/identifiers.h"
#include "core/layout_marker.h"
#include "core/store.h"
#include "formats/authenticode_digest.h"
#include "platform/own_file.h"
#include "platform/folders.h"

namespace ombrel::Paths {

namespace fs = std::filesystem;

namespace {

// Each scalar outside a-z and 0-9 becomes its own hyphen and runs are not merged, so "A: B" gives
// "a--b". The result has no dot or separator and is never empty, which makes it usable as one
// folder name.
std::string slug(std::string_view title) {
  std::string result;
  for (char32_t scalar : Unicode::scalars(Unicode::lowercased(title))) {
    if ((scalar >= U'a' && scalar <= U'z') || (scalar >= U'0' && scalar <= U'9')) {
      result += static_cast<char>(scalar);
    } else {
      result += '-';
    }
  }
  return result.empty() ? "game" : result;
}

// The name a slug stands for when it stands alone: a game id's prefix followed by "-" reads
// as that prefix and ":" (the longest prefix wins, so "bnet-cn" before "bnet").
std::string nameOfSlug(std::string_view slug) {
  std::string_view prefix;
  auto consider = [&](std::string_view candidate) {
    if (candidate.size() > prefix.size() && slug.size() > candidate.size() &&
        slug.starts_with(candidate) && slug[candidate.size()] == '-') {
      prefix = candidate;
    }
  };
  for (Store store : store::allCases()) consider(ombrel::rawValue(store));
  for (std::string_view other : {"bnet", "bnet-cn", "user"}) consider(other);
  if (prefix.empty()) return std::string(slug);
  // "bnet-cn-5" gives "bnet-cn:5", not "bnet:cn-5".
  return std::string(prefix) + ":" + std::string(slug.substr(prefix.size() + 1));
}

}  // namespace

fs::path runtimes() { return folder("runtimes"); }
std::optional<fs::path> runtime(std::string_view version) { return item(version, "runtimes"); }

std::string runtimesPrefix() {
  fs::path unresolved = runtimes();
  char resolved[PATH_MAX];
  // Resolving needs the folder to exist; when it fails the unresolved path serves. The closing
  // slash keeps a prefix test from matching a sibling such as "runtimes-old".
  if (::realpath(unresolved.c_str(), resolved) != nullptr) return std::string(resolved) + "/";
  return unresolved.string() + "/";
}

fs::path bottles() { return folder("bottles"); }
fs::path item(const BottleID& id, FixedName folder) {
  // Every bottle id is one safe component.
  return dataRoot() / folder.text() / id.rawValue();
}
fs::path bottle(const BottleID& id) { return item(id, "bottles"); }
fs::path storeBottle(Store store) { return bottle(BottleID(store)); }
fs::path downloads() { return folder("downloads"); }
fs::path art() { return folder("art"); }
fs::path home() { return folder("home"); }
fs::path metadata() { return folder("metadata"); }

fs::path games() { return folder("games"); }
fs::path game(std::string_view title) {
  std::string name = slug(title);
  // A slug stands alone only when it reads back as the exact title: "user:abc" gives "user-abc"
  // and keeps it, while the title "user-abc" has the same slug, reads back as "user:abc" and gets
  // a digest. The "--" test reserves that mark for digests; without it a title already shaped like
  // "abc--12345678" could claim another game's folder.
  if (name.find("--") != std::string::npos || nameOfSlug(name) != title) {
    // The slug lost something (case, which character it replaced, a doubled hyphen): the
    // digest keeps the names that share it apart.
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(title.data()), title.size());
    // The digest covers the title's bytes as given, before lower-casing, so "Abc" and "ABC" differ
    // here. Changing this rule or the slug would point existing games at new folders.
    name +=
        "--" +
        hexString(Authenticode::digest(bytes, Authenticode::DigestAlgorithm::sha256)).substr(0, 8);
  }
  return games() / name;
}

fs::path store(Store store) { return folder("stores") / ombrel::rawValue(store); }

std::optional<fs::path> storeCache(std::string_view storeID) {
  // The id becomes a folder name, so text that is not one component yields no path.
  if (!isComponent(storeID)) return std::nullopt;
  return folder("stores") / storeID / "cache";
}
fs::path storeCache(const BottleID& id) { return item(id, "stores") / "cache"; }

fs::path dxmt() { return folder("dxmt"); }
std::optional<fs::path> dxmtConfig(std::string_view name) {
  if (!isComponent(name)) return std::nullopt;
  return dxmt() / (std::string(name) + ".conf");
}
fs::path dxmtConfig(const BottleID& id) { return dxmt() / (id.rawValue() + ".conf"); }
fs::path dxmtSharedConfig() { return file("dxmt.conf"); }

fs::path settingsFile() { return file("settings.json"); }
fs::path libraryFile() { return file("library.json"); }
fs::path playtimeFile() { return file("playtime.json"); }
fs::path savesFile() { return file("saves.json"); }
fs::path playedPrograms() { return file("played-programs.json"); }
fs::path firstRunMarker() { return file(".first-run-done"); }

fs::path savesFolder() { return savesFolder(dataRoot()); }

fs::path savesFolder(const fs::path& beside) {
  fs::path folder = standardised(beside);
  // A sibling of the folder, not a child: "/x/Data" gives "/x/Data Saves", so deleting the folder
  // leaves the saves in place.
  return folder.parent_path() / (folder.filename().string() + " Saves");
}

void createFolders() {
  // The data root is on its way to the Trash: making it again would leave a husk behind.
  if (AppRemoving::underway()) return;
  fs::path root = dataRoot();
  std::error_code looked;
  // Must be asked before the root is made, or it would always be found. The status is that of a
  // link itself, so a link with a missing target counts as present.
  const bool making = !fs::exists(fs::symlink_status(root, looked));
  makeFolders(root);
  if (making) {
    std::error_code error;
    // Only a root made by this call gets the marker. A failure is not reported and the folders
    // below are still made.
    Paths::openFileAt(root / layoutMarkerName,
                  {.access = OwnFile::Access::append,
                   .create = true,
                   .foreign = OwnFile::Foreign::replace},
                  error);
  }
  for (std::string_view name : {"runtimes", "bottles", "logs", "downloads", "art", "home", "tmp"}) {
    makeFolders(root / name);
  }
  BackupExclusion::shared()->excludeFolders(root);
}

}  // namespace ombrel::Paths
