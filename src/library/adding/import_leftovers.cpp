#include "library/adding/import_leftovers.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "base/uuid.h"
#include "core/identifiers.h"
#include "library/adding/game_copy.h"
#include "platform/folder_copy.h"
#include "platform/process.h"
#include "stores/battlenet_discovery.h"
#include "stores/steam_folder.h"

namespace ombrel::ImportSources {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> realPath(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string text(resolved);
  std::free(resolved);
  return text;
}

std::string uppercasedUUID() {
  std::string text = UUID::random().lowercasedText();
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::vector<std::pair<fs::path, std::string_view>> searchedFolders(const fs::path& bottles) {
  const fs::path steamapps =
      bottles / BottleID::steam().rawValue() / SteamDiscovery::steamFolder / "steamapps";
  std::vector<std::pair<fs::path, std::string_view>> folders{
      {steamapps / "common", stagingPrefix},
      {steamapps, stagedManifestPrefix},
      {bottles / BottleID::battlenet().rawValue() / BattlenetDiscovery::programFiles,
       stagingPrefix},
      {bottles / BottleID::battlenetCN().rawValue() / BattlenetDiscovery::programFiles,
       stagingPrefix},
  };
  // A Games folder that is a link to somewhere else is never searched: only what lies inside
  // the bottles folder is the app's to delete.
  const std::optional<std::string> bottlesReal = realPath(bottles);
  std::error_code error;
  for (fs::directory_iterator it(bottles, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    const std::optional<std::string> games = realPath(bottles / name / "drive_c" / "Games");
    if (bottlesReal && games && startsWith(*games, *bottlesReal + "/")) {
      folders.emplace_back(fs::path(*games), AddGame::copyPrefix);
    }
  }
  return folders;
}

}  // namespace

std::vector<fs::path> leftovers(const fs::path& bottles, const LeftoverMove& move) {
  const LeftoverMove moveAside = move ? move : LeftoverMove(FolderCopy::moveIntoPlace);
  std::vector<fs::path> marked;
  std::set<std::string> seen;
  for (const auto& [folder, prefix] : searchedFolders(bottles)) {
    if (!seen.insert(folder.lexically_normal().string() + "|" + std::string(prefix)).second) {
      continue;
    }
    const std::string removing = std::string(prefix) + std::string(removingMark);
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (startsWith(it->path().filename().string(), prefix)) found.push_back(it->path());
    }
    for (const fs::path& entry : found) {
      if (startsWith(entry.filename().string(), removing)) {
        marked.push_back(entry);
        continue;
      }
      const fs::path aside = folder / (removing + uppercasedUUID());
      if (moveAside(entry, aside) == 0) marked.push_back(aside);
    }
  }
  return marked;
}

std::jthread clearLeftovers(const fs::path& bottles) {
  return std::jthread([marked = leftovers(bottles)](std::stop_token stop) {
    runThisThreadAs(QualityOfService::utility);
    for (const fs::path& entry : marked) {
      if (stop.stop_requested()) return;
      std::error_code ignored;
      fs::remove_all(entry, ignored);
    }
  });
}

}  // namespace ombrel::ImportSources
