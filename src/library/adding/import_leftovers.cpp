#include "library/adding/import_leftovers.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "base/data_folders.h"
#include "base/uuid.h"
#include "core/identifiers.h"
#include "library/adding/game_copy.h"
#include "platform/folder_copy.h"
#include "platform/own_folder.h"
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

// A folder searched for leftovers, held open so nothing is listed, renamed or deleted through
// a link put in its place or in place of a folder above it.
struct Searched {
  std::shared_ptr<const FileHandle> held;
  // Below the bottles folder.
  fs::path below;
  std::string_view prefix;
};

// A leftover marked for deletion: its name in the folder held.
struct Marked {
  std::shared_ptr<const FileHandle> folder;
  std::string name;
  fs::path path;
};

std::optional<Searched> searched(const FileHandle& bottles, const fs::path& below,
                                 std::string_view prefix) {
  std::error_code error;
  std::optional<FileHandle> held =
      OwnFile::openFolderWithin(bottles, below, OwnFile::Create::no, error);
  if (!held) return std::nullopt;
  return Searched{std::make_shared<const FileHandle>(std::move(*held)), below, prefix};
}

std::vector<Searched> searchedFolders(const FileHandle& bottles) {
  const fs::path steamapps =
      fs::path(BottleID::steam().rawValue()) / SteamDiscovery::steamFolder / "steamapps";
  std::vector<Searched> folders;
  const auto add = [&](const fs::path& below, std::string_view prefix) {
    if (std::optional<Searched> found = searched(bottles, below, prefix))
      folders.push_back(std::move(*found));
  };
  add(steamapps / "common", stagingPrefix);
  add(steamapps, stagedManifestPrefix);
  add(fs::path(BottleID::battlenet().rawValue()) / BattlenetDiscovery::programFiles, stagingPrefix);
  add(fs::path(BottleID::battlenetCN().rawValue()) / BattlenetDiscovery::programFiles,
      stagingPrefix);
  // A Games folder that is a link to somewhere else is never searched: only what lies inside
  // the bottles folder is the app's to delete. One linked to a folder inside it is searched
  // from the bottles folder down.
  const fs::path bottlesHeld = OwnFile::heldPath(bottles);
  const std::optional<std::string> bottlesReal = realPath(bottlesHeld);
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(bottles)) {
    if (entry.name.empty() || entry.name.front() == '.' ||
        entry.kind != OwnFile::FolderEntry::Kind::folder)
      continue;
    const std::optional<std::string> games =
        realPath(bottlesHeld / entry.name / "drive_c" / "Games");
    if (bottlesReal && games && startsWith(*games, *bottlesReal + "/"))
      add(fs::path(*games).lexically_relative(*bottlesReal), AddGame::copyPrefix);
  }
  return folders;
}

std::vector<Marked> mark(const fs::path& bottles, const LeftoverMove& move) {
  const LeftoverMove moveAside = move ? move : LeftoverMove(FolderCopy::moveIntoPlace);
  std::error_code error;
  const std::optional<FileHandle> held = DataFolders::openPath(bottles, OwnFile::Create::no, error);
  if (!held) return {};
  std::vector<Marked> marked;
  std::set<std::string> seen;
  for (const Searched& folder : searchedFolders(*held)) {
    if (!seen.insert(folder.below.lexically_normal().string() + "|" + std::string(folder.prefix))
             .second) {
      continue;
    }
    const std::string removing = std::string(folder.prefix) + std::string(removingMark);
    // Moves go through the held folder: whatever has taken its name since is not touched.
    const fs::path through = OwnFile::heldPath(*folder.held);
    for (const OwnFile::FolderEntry& entry : OwnFile::entries(*folder.held)) {
      if (!startsWith(entry.name, folder.prefix)) continue;
      std::string name = entry.name;
      if (!startsWith(name, removing)) {
        std::string aside = removing + uppercasedUUID();
        if (moveAside(through / name, through / aside) != 0) continue;
        name = std::move(aside);
      }
      marked.push_back({folder.held, name, bottles / folder.below / name});
    }
  }
  return marked;
}

}  // namespace

std::vector<fs::path> leftovers(const fs::path& bottles, const LeftoverMove& move) {
  std::vector<fs::path> paths;
  for (const Marked& entry : mark(bottles, move)) paths.push_back(entry.path);
  return paths;
}

std::jthread clearLeftovers(const fs::path& bottles) {
  return std::jthread([marked = mark(bottles, {})](std::stop_token stop) {
    runThisThreadAs(QualityOfService::utility);
    for (const Marked& entry : marked) {
      if (stop.stop_requested()) return;
      std::error_code ignored;
      OwnFile::removeAt(*entry.folder, entry.name, ignored);
    }
  });
}

}  // namespace ombrel::ImportSources
