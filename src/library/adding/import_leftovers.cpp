#include "library/adding/import_leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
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
#include "platform/contained_file.h"
#include "platform/own_folder.h"
#include "platform/process.h"
#include "stores/battlenet_discovery.h"
#include "stores/steam_folder.h"

namespace ombrel::ImportSources {

namespace fs = std::filesystem;

namespace {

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

// A bottle's Games folder below the held bottles folder: the folder itself, or where its link
// leads when that lies inside the bottles folder (an absolute link naming the bottles folder's
// path, or a relative one that stays below it). The place found is then opened from the
// bottles folder down, following no further link.
std::optional<fs::path> gamesBelow(const FileHandle& bottles, const fs::path& drive,
                                   const fs::path& bottlesPath) {
  std::error_code error;
  const std::optional<FileHandle> held =
      OwnFile::openFolderWithin(bottles, drive, OwnFile::Create::no, error);
  if (!held) return std::nullopt;
  struct stat info {};
  if (::fstatat(held->fd(), "Games", &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return drive / "Games";
  if (!S_ISLNK(info.st_mode)) return std::nullopt;
  const std::optional<std::string> text = ContainedFile::readLink(*held, "Games", error);
  if (!text || text->empty()) return std::nullopt;
  const fs::path destination(*text);
  fs::path relative;
  if (destination.is_absolute()) {
    const fs::path normal = destination.lexically_normal();
    fs::path real = fs::weakly_canonical(bottlesPath, error);
    if (error) real = bottlesPath;
    for (const fs::path& root : {bottlesPath.lexically_normal(), real}) {
      const fs::path inside = normal.lexically_relative(root);
      if (!inside.empty() && *inside.begin() != ".." && inside != ".") {
        relative = inside;
        break;
      }
    }
  } else {
    relative = (drive / destination).lexically_normal();
  }
  if (relative.empty() || relative.is_absolute() || *relative.begin() == ".." || relative == ".")
    return std::nullopt;
  return relative;
}

std::vector<Searched> searchedFolders(const FileHandle& bottles, const fs::path& bottlesPath) {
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
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(bottles)) {
    if (entry.name.empty() || entry.name.front() == '.' ||
        entry.kind != OwnFile::FolderEntry::Kind::folder)
      continue;
    const fs::path drive = fs::path(entry.name) / "drive_c";
    if (const std::optional<fs::path> games = gamesBelow(bottles, drive, bottlesPath))
      add(*games, AddGame::copyPrefix);
  }
  return folders;
}

std::vector<Marked> mark(const fs::path& bottles, const LeftoverMove& move) {
  const LeftoverMove moveAside =
      move ? move
           : LeftoverMove(
                 [](const FileHandle& folder, const std::string& from, const std::string& to) {
                   return ::renameat2(folder.fd(), from.c_str(), folder.fd(), to.c_str(),
                                      RENAME_NOREPLACE) == 0
                              ? 0
                              : errno;
                 });
  std::error_code error;
  const std::optional<FileHandle> held = DataFolders::openPath(bottles, OwnFile::Create::no, error);
  if (!held) return {};
  std::vector<Marked> marked;
  std::set<std::string> seen;
  for (const Searched& folder : searchedFolders(*held, bottles)) {
    if (!seen.insert(folder.below.lexically_normal().string() + "|" + std::string(folder.prefix))
             .second) {
      continue;
    }
    const std::string removing = std::string(folder.prefix) + std::string(removingMark);
    // Moves go through the held folder: whatever has taken its name since is not touched.
    for (const OwnFile::FolderEntry& entry : OwnFile::entries(*folder.held)) {
      if (!startsWith(entry.name, folder.prefix)) continue;
      std::string name = entry.name;
      if (!startsWith(name, removing)) {
        std::string aside = removing + uppercasedUUID();
        if (moveAside(*folder.held, name, aside) != 0) continue;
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
