#include "core/paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/backup_exclusion.h"
#include "core/brand.h"
#include "core/error.h"
#include "core/identifiers.h"
#include "core/store.h"
#include "core/unicode.h"
#include "platform/folders.h"
#include "platform/user_folders.h"

namespace ombrel::Paths {

namespace fs = std::filesystem;

namespace {

struct DataRootState {
  // Guards root.
  std::mutex lock;
  std::optional<fs::path> root;
};

// Never destroyed, so the data root stays readable while the process ends.
DataRootState& dataRootState() {
  static auto* state = new DataRootState();
  return *state;
}

// Lexically standardised, without a trailing separator (except for "/" itself).
fs::path standardised(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.empty() && normal.filename().empty() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

[[noreturn]] void stopForRelativeRoot(const std::string& value) {
  std::string message = "OMBREL_DATA_ROOT must be an absolute path: " + value + "\n";
  std::size_t done = 0;
  while (done < message.size()) {
    ssize_t written = ::write(STDERR_FILENO, message.data() + done, message.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  std::_Exit(EXIT_FAILURE);
}

// One path component that stays where it is joined: not empty, ".", "..", and without
// "/" or NUL.
std::string_view component(std::string_view name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    throw OmbrelError("The name “" + std::string(name) +
                      "” can’t be used for a file or folder in the data folder.");
  }
  return name;
}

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

fs::path resolveDataRoot() {
  const char* value = std::getenv("OMBREL_DATA_ROOT");
  if (value != nullptr && value[0] != '\0') {
    if (value[0] != '/') stopForRelativeRoot(value);
    return standardised(fs::path(value));
  }
  return standardised(UserFolders::shared()->dataHome() / Brand::folderName);
}

fs::path dataRoot() {
  DataRootState& state = dataRootState();
  std::scoped_lock lock(state.lock);
  if (!state.root) state.root = resolveDataRoot();
  return *state.root;
}

void resetDataRootForTesting() {
  DataRootState& state = dataRootState();
  std::scoped_lock lock(state.lock);
  state.root.reset();
}

fs::path folder(std::string_view name) { return dataRoot() / component(name); }
fs::path file(std::string_view name) { return dataRoot() / component(name); }
fs::path item(std::string_view name, std::string_view folder) {
  return dataRoot() / component(folder) / component(name);
}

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
fs::path logs() { return folder("logs"); }
fs::path sessionLogs() { return logs() / "sessions"; }
fs::path downloads() { return folder("downloads"); }
fs::path art() { return folder("art"); }
fs::path home() { return folder("home"); }
fs::path tmp() { return folder("tmp"); }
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
  BackupExclusion::shared().excludeFolders(root);
}

}  // namespace ombrel::Paths
