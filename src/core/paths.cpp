#include "core/paths.h"

#include <climits>
#include <cstdlib>

#include "base/backup_exclusion.h"
#include "base/error.h"
#include "base/unicode.h"
#include "core/identifiers.h"
#include "core/store.h"
#include "platform/folders.h"

namespace ombrel::Paths {

namespace fs = std::filesystem;

namespace {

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

}  // namespace

fs::path runtimes() { return folder("runtimes"); }
fs::path runtime(std::string_view version) { return item(version, "runtimes"); }

std::string runtimesPrefix() {
  fs::path unresolved = runtimes();
  char resolved[PATH_MAX];
  if (::realpath(unresolved.c_str(), resolved) != nullptr) return std::string(resolved) + "/";
  return unresolved.string() + "/";
}

fs::path bottles() { return folder("bottles"); }
fs::path bottle(const BottleID& id) { return item(id.rawValue(), "bottles"); }
fs::path storeBottle(Store store) { return bottle(BottleID(store)); }
fs::path downloads() { return folder("downloads"); }
fs::path art() { return folder("art"); }
fs::path home() { return folder("home"); }
fs::path metadata() { return folder("metadata"); }

fs::path games() { return folder("games"); }
fs::path game(std::string_view title) { return games() / slug(title); }

fs::path store(Store store) { return folder("stores") / component(ombrel::rawValue(store)); }

fs::path storeCache(std::string_view storeID) {
  return folder("stores") / component(storeID) / "cache";
}

fs::path dxmt() { return folder("dxmt"); }
fs::path dxmtConfig(std::string_view name) {
  return dxmt() / component(std::string(component(name)) + ".conf");
}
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
  return folder.parent_path() / (folder.filename().string() + " Saves");
}

void createFolders() {
  fs::path root = dataRoot();
  makeFolders(root);
  for (std::string_view name : {"runtimes", "bottles", "logs", "downloads", "art", "home", "tmp"}) {
    makeFolders(root / name);
  }
  BackupExclusion::shared()->excludeFolders(root);
}

}  // namespace ombrel::Paths
