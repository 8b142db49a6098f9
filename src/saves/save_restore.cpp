// Restoring: the plan of what goes back where, and the restore itself, which unpacks into a
// fresh folder inside the bottle and swaps each folder in with renames that never replace,
// so a failure leaves the saves as they were. Every folder it writes in is reached from the
// bottle's drive_c by held descriptors; a journal in the staging folder lets the next start
// finish or undo a restore that was killed half-way, so a game's saves are all old or all new.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "base/data_folders.h"
#include "base/error.h"
#include "base/own_folders.h"
#include "base/phrase.h"
#include "base/trash_left_text.h"
#include "base/unicode.h"
#include "base/uuid.h"
#include "core/localizer.h"
#include "platform/atomic_write.h"
#include "platform/mount_bounds.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"
#include "platform/trash.h"
#include "saves/save_backup.h"
#include "saves/save_files.h"
#include "saves/save_way.h"
#include "stores/steam_folder.h"

namespace ombrel {

namespace {

std::vector<std::string> splitKeepingEmpty(const std::string& path) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (true) {
    const auto slash = path.find('/', at);
    pieces.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return pieces;
}

bool digitsOnly(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool insideLower(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// Every regular file below the held folder, hidden ones included, links never followed.
void countBelow(int folder, int depth, bool top, const SaveLocation& location,
                SaveLocation& current) {
  if (depth > 64) return;
  const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const auto& name : names) {
    struct stat facts {};
    if (fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(facts.st_mode)) {
      const FileHandle child(
          ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (child) countBelow(child.fd(), depth + 1, false, location, current);
      continue;
    }
    if (!S_ISREG(facts.st_mode)) continue;
    if (top && location.kind == SaveLocation::Kind::steamUserdata &&
        Unicode::lowercased(name) == "remotecache.vdf") {
      continue;
    }
    const Date modified = Date::fromUnixSeconds(static_cast<double>(facts.st_mtim.tv_sec) +
                                                static_cast<double>(facts.st_mtim.tv_nsec) / 1e9);
    ++current.files;
    current.bytes = SaveSums::add(current.bytes, facts.st_size);
    if (!current.newest || modified > *current.newest) current.newest = modified;
  }
}

SaveLocation measureCurrent(const SaveLocation& location, const FileHandle& target) {
  SaveLocation current{.kind = location.kind, .relativePath = location.relativePath};
  countBelow(target.fd(), 0, true, location, current);
  return current;
}

// Where a location's folder is: its parent reached from drive_c, and its own name.
struct TargetWay {
  SaveWay::Reached parent = SaveWay::Reached::missing;
  FileHandle folder{};
  std::string name{};
  // What is at the name: a folder, nothing, or something a restore won't replace.
  SaveFiles::Entry entry = SaveFiles::Entry::missing;
};

TargetWay targetWay(const FileHandle& driveC, const std::vector<std::string>& components,
                    const std::filesystem::path& home, bool create) {
  TargetWay way;
  const std::vector<std::string> parents(components.begin(), components.end() - 1);
  SaveWay::Opened opened = SaveWay::open(driveC, parents, home, create);
  way.parent = opened.reached;
  way.name = components.back();
  if (opened.reached != SaveWay::Reached::folder) return way;
  way.folder = std::move(opened.folder);
  struct stat facts {};
  if (fstatat(way.folder.fd(), way.name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
    way.entry = SaveFiles::Entry::missing;
  } else if (S_ISDIR(facts.st_mode)) {
    way.entry = SaveFiles::Entry::folder;
  } else if (S_ISLNK(facts.st_mode)) {
    way.entry = SaveFiles::Entry::link;
  } else {
    way.entry = S_ISREG(facts.st_mode) ? SaveFiles::Entry::file : SaveFiles::Entry::other;
  }
  return way;
}

struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityAt(int folder, const std::string& name) {
  struct stat facts {};
  if (fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return Identity{static_cast<std::uint64_t>(facts.st_dev),
                  static_cast<std::uint64_t>(facts.st_ino)};
}

std::optional<Identity> identityAt(const FileHandle& folder, const std::string& name) {
  return identityAt(folder.fd(), name);
}

std::optional<Identity> identityOf(const FileHandle& held) {
  struct stat facts {};
  if (fstat(held.fd(), &facts) != 0) return std::nullopt;
  return Identity{static_cast<std::uint64_t>(facts.st_dev),
                  static_cast<std::uint64_t>(facts.st_ino)};
}

// A rename can't cross mounts, so a save folder's parent on another mount than the staging
// folder means a mount on the way: a volume, or a bind mount of another folder in its place.
bool sameMount(const FileHandle& a, const FileHandle& b) {
  const auto first = OwnFile::mountOf(a.fd());
  const auto second = OwnFile::mountOf(b.fd());
  return first && second && *first == *second;
}

std::error_code changedMeanwhile() { return {ESTALE, std::generic_category()}; }

// One of a restore's renames between held folders, by plain names, through the context's
// step, of the entries it means: when a name holds something else (a link or another folder
// put in its place, a mount over it), before the rename or after it, nothing is left moved and
// the step is refused.
std::error_code exchangeChecked(const SaveBackupContext& context, const FileHandle& a,
                                const std::string& aName, const Identity& aHolds,
                                const FileHandle& b, const std::string& bName,
                                const Identity& bHolds) {
  if (identityAt(a, aName) != aHolds || identityAt(b, bName) != bHolds) return changedMeanwhile();
  if (const auto failed = context.steps.exchange(a, aName, b, bName)) return failed;
  if (identityAt(b, bName) == aHolds && identityAt(a, aName) == bHolds) return {};
  context.steps.exchange(a, aName, b, bName);
  return changedMeanwhile();
}

std::error_code moveChecked(const SaveBackupContext& context, const FileHandle& from,
                            const std::string& fromName, const Identity& moving,
                            const FileHandle& to, const std::string& toName) {
  if (identityAt(from, fromName) != moving) return changedMeanwhile();
  if (const auto failed = context.steps.moveAt(from, fromName, to, toName)) return failed;
  if (identityAt(to, toName) == moving) return {};
  context.steps.moveAt(to, toName, from, fromName);
  return changedMeanwhile();
}

// The removal itself leaves whole (and logs) a mount met at name or below it.
bool removeHeld(const FileHandle& folder, const std::string& name) {
  std::error_code error;
  return OwnFile::removeAt(folder, name, error);
}

constexpr std::string_view journalName = "journal.json";
constexpr std::string_view stagingPrefix = ".ombrel-restore-";

// What the journal says of a restore: which folders it swaps, with the identity of each
// new folder so the next start can tell which side of each swap it stopped on, and of each
// old folder, written before its swap, so the next start puts back only the folder it set
// aside. Journals of earlier versions record no old folders ("version" missing).
struct Journal {
  enum class State { swapping, placed, kept };
  struct Step {
    std::size_t index = 0;
    std::string relativePath;
    Identity fresh;
    std::optional<Identity> old{};
  };
  State state = State::swapping;
  std::vector<Step> steps;
  // Whether each step's old folder is recorded before its swap: a swapped step without one
  // then had no folder there.
  bool recordsOld = true;

  std::string encoded() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& step : steps) {
      nlohmann::json each = {{"index", step.index},
                             {"relativePath", step.relativePath},
                             {"device", step.fresh.device},
                             {"inode", step.fresh.inode}};
      if (step.old) each["old"] = {{"device", step.old->device}, {"inode", step.old->inode}};
      list.push_back(std::move(each));
    }
    const char* named = state == State::swapping ? "swapping"
                        : state == State::placed ? "placed"
                                                 : "kept";
    nlohmann::json journal{{"state", named}, {"steps", std::move(list)}};
    if (recordsOld) journal["version"] = 2;
    return journal.dump(2) + "\n";
  }

  static std::optional<Journal> decoded(const std::string& text) {
    try {
      const auto json = nlohmann::json::parse(text);
      Journal journal;
      const auto state = json.at("state").get<std::string>();
      if (state == "swapping") {
        journal.state = State::swapping;
      } else if (state == "placed") {
        journal.state = State::placed;
      } else if (state == "kept") {
        journal.state = State::kept;
      } else {
        return std::nullopt;
      }
      journal.recordsOld = json.value("version", 1) >= 2;
      for (const auto& step : json.at("steps")) {
        std::optional<Identity> old;
        if (journal.recordsOld && step.contains("old")) {
          old = Identity{step.at("old").at("device").get<std::uint64_t>(),
                         step.at("old").at("inode").get<std::uint64_t>()};
        }
        journal.steps.push_back(Step{.index = step.at("index").get<std::size_t>(),
                                     .relativePath = step.at("relativePath").get<std::string>(),
                                     .fresh = {step.at("device").get<std::uint64_t>(),
                                               step.at("inode").get<std::uint64_t>()},
                                     .old = old});
      }
      return journal;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
};

void writeJournal(const FileHandle& root, const Journal& journal) {
  AtomicWrite::writeAt(root, journalName, journal.encoded(),
                       {.access = AtomicWrite::Access::ownerOnly});
}

std::optional<Journal> readJournal(const FileHandle& root) {
  std::error_code error;
  const auto text = OwnFile::readTextAt(root, journalName, 1 << 20, error);
  if (!text) return std::nullopt;
  return Journal::decoded(*text);
}

// Removes a staging folder by its name in the held bottle folder: a link put in its place
// goes, never what it leads to, and one holding a mount point stays.
bool removeStaging(const FileHandle& prefix, const std::string& name) {
  return removeHeld(prefix, name);
}

// Makes (when missing) and holds the folder name inside the held folder, refusing a link and
// a mount point.
FileHandle heldFolderAt(const FileHandle& folder, const std::string& name) {
  if (::mkdirat(folder.fd(), name.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::system_error(errno, std::generic_category());
  }
  std::error_code error;
  std::optional<FileHandle> held =
      OwnFile::openFolderAt(folder, name, error, OwnFile::Mounts::refuse);
  if (!held) throw std::system_error(error);
  return std::move(*held);
}

// The old saves a restore set aside go to the Trash from their held folder, only while they
// are the folder that was set aside; `shownAs` is the place the Trash records.
void trashSetAside(const SaveBackupContext& context, const FileHandle& aside,
                   const std::string& name, const Identity& old,
                   const std::filesystem::path& shownAs) {
  context.trash(aside, name, EntryIdentity{.device = old.device, .inode = old.inode}, shownAs);
}

std::string asWereText(const std::string& title) {
  return localized("Couldn’t put back %@’s saves, so they’re as they were.", {}, {title});
}

}  // namespace

std::vector<SaveBackup::RestorePlan::Item> SaveBackup::RestorePlan::chosen() const {
  std::vector<Item> result;
  std::copy_if(items.begin(), items.end(), std::back_inserter(result),
               [](const Item& item) { return item.include; });
  return result;
}

bool SaveBackup::RestorePlan::replacesSaves() const {
  return std::any_of(items.begin(), items.end(),
                     [](const Item& item) { return item.include && item.current; });
}

std::optional<std::vector<std::string>> SaveBackup::restorableComponents(const std::string& path) {
  const auto pieces = splitKeepingEmpty(path);
  if (pieces.size() < 3) return std::nullopt;
  for (const auto& piece : pieces) {
    if (!SaveFiles::isPlainComponent(piece)) return std::nullopt;
  }
  if (Unicode::lowercased(pieces[0]) == "users") {
    if (pieces.size() < 4) return std::nullopt;
    return pieces;
  }
  std::vector<std::string> steam;
  for (const auto& piece : splitKeepingEmpty(std::string(SteamDiscovery::steamFolder))) {
    if (!piece.empty()) steam.push_back(Unicode::lowercased(piece));
  }
  if (!steam.empty()) steam.erase(steam.begin());
  steam.emplace_back("userdata");
  if (pieces.size() != steam.size() + 2) return std::nullopt;
  for (std::size_t i = 0; i < steam.size(); ++i) {
    if (Unicode::lowercased(pieces[i]) != steam[i]) return std::nullopt;
  }
  if (!digitsOnly(pieces[steam.size()]) || !digitsOnly(pieces[steam.size() + 1])) {
    return std::nullopt;
  }
  return pieces;
}

bool SaveBackup::holdsLink(const FileHandle& folder) {
  // Walked through handles, never by name: what can't be listed or opened, a mount point
  // among them, counts as a link.
  const auto walk = [](const FileHandle& at, int depth, const auto& self) -> bool {
    if (depth > 64) return true;
    std::error_code error;
    const auto listed = OwnFile::list(at, error);
    if (!listed) return true;
    for (const OwnFile::FolderEntry& entry : *listed) {
      if (entry.kind == OwnFile::FolderEntry::Kind::link) return true;
      if (entry.kind != OwnFile::FolderEntry::Kind::folder) continue;
      const auto inside = OwnFile::openFolderAt(at, entry.name, error, OwnFile::Mounts::refuse);
      if (!inside || self(*inside, depth + 1, self)) return true;
    }
    return false;
  };
  return walk(folder, 0, walk);
}

std::string SaveBackup::wholeEnvironmentProblem() {
  return localized(
      "This backup holds a whole Windows environment’s saves. Open it with an archive manager "
      "and take out what you need.");
}

std::string SaveBackup::environmentGoneProblem(const std::string& title) {
  return localized(
      "%@’s Windows environment isn’t in %@’s data folder anymore. Add the game "
      "again, then restore.",
      {}, {title, std::string(Brand::name)});
}

std::string SaveBackup::unrestorableProblem() {
  return localized("This backup points somewhere %@ won’t write to, so it can’t be restored here.",
                   {}, {Brand::name});
}

SaveBackup::RestorePlan SaveBackup::restorePlan(const SaveArchive& archive,
                                                const SaveBackupContext& context,
                                                const std::vector<SaveScan>& scans) {
  const SaveManifest& manifest = archive.manifest;
  RestorePlan plan{.archive = archive, .prefix = context.prefix(manifest.bottle)};
  const auto driveC = plan.prefix / "drive_c";
  if (manifest.wholeEnvironment.value_or(false)) {
    plan.problem = wholeEnvironmentProblem();
    return plan;
  }
  const std::optional<SaveWay::Bottle> bottle = SaveWay::openBottle(plan.prefix);
  if (!bottle) {
    plan.problem = environmentGoneProblem(manifest.title);
    return plan;
  }
  std::vector<const SaveScan*> others;
  for (const auto& scan : scans) {
    if (scan.target.bottle == manifest.bottle && scan.target.game != manifest.game) {
      others.push_back(&scan);
    }
  }
  const auto home = context.home();
  for (const auto& location : manifest.locations) {
    const auto components = location.kind == SaveLocation::Kind::registry
                                ? std::nullopt
                                : restorableComponents(location.relativePath);
    if (!components) {
      plan.problem = unrestorableProblem();
      return plan;
    }
    // Only below this bottle's drive_c (and where Wine's own links lead): a folder on the
    // way that is a link to another bottle or the data root, or a file, refuses the plan.
    const TargetWay way = targetWay(bottle->driveC, *components, home, false);
    if (way.parent == SaveWay::Reached::outside || way.parent == SaveWay::Reached::notFolder ||
        (way.entry != SaveFiles::Entry::missing && way.entry != SaveFiles::Entry::folder)) {
      plan.problem = unrestorableProblem();
      return plan;
    }
    std::filesystem::path target = driveC;
    for (const auto& piece : *components) target /= piece;
    RestorePlan::Item item{.location = location, .target = target};
    if (way.entry == SaveFiles::Entry::folder) {
      const FileHandle held(::openat(way.folder.fd(), way.name.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      item.current = held ? measureCurrent(location, held)
                          : SaveLocation{.kind = location.kind,
                                         .relativePath = location.relativePath};
    }
    std::set<std::string> shared;
    if (location.sharedWith) shared.insert(location.sharedWith->begin(), location.sharedWith->end());
    const std::string mine = Unicode::lowercased(location.relativePath);
    for (const SaveScan* other : others) {
      const auto overlapping = [&](const SaveLocation& theirs) {
        const std::string path = Unicode::lowercased(theirs.relativePath);
        return path == mine || insideLower(path, mine) || insideLower(mine, path);
      };
      if (std::any_of(other->locations.begin(), other->locations.end(), overlapping) ||
          std::any_of(other->leftOut.begin(), other->leftOut.end(), overlapping)) {
        shared.insert(other->target.title);
      }
    }
    item.sharedWith.assign(shared.begin(), shared.end());
    item.include = item.sharedWith.empty();
    plan.items.push_back(std::move(item));
  }
  return plan;
}

namespace {

// Puts one step of a killed restore back: when the new folder stands at the target, the old
// one (set aside, or still in the staging folder after its swap) goes back, or the target is
// emptied when there was none. True when the target holds what was there before.
bool undoStep(const SaveWay::Bottle& bottle, const FileHandle& rootFolder, const Journal& journal,
              const Journal::Step& step, const SaveBackupContext& context) {
  const auto components = SaveBackup::restorableComponents(step.relativePath);
  if (!components) return false;
  const TargetWay way = targetWay(bottle.driveC, *components, context.home(), false);
  if (way.parent != SaveWay::Reached::folder) return way.parent == SaveWay::Reached::missing;
  const auto here = identityAt(way.folder, way.name);
  if (!here || *here != step.fresh) return true;
  if (!sameMount(way.folder, rootFolder)) return false;
  const auto n = std::to_string(step.index);
  // The old folder, set aside or still in the staging folder after its swap, is reached
  // through the staging folder's held folders, none of them a link or a mount point.
  bool refused = false;
  const auto heldBelow =
      [&](std::initializer_list<std::string> names) -> std::optional<FileHandle> {
    std::optional<FileHandle> current;
    for (const std::string& name : names) {
      std::error_code error;
      current = OwnFile::openFolderAt(current ? *current : rootFolder, name, error,
                                      OwnFile::Mounts::refuse);
      if (!current) {
        refused = refused || error != std::errc::no_such_file_or_directory;
        return std::nullopt;
      }
    }
    return current;
  };
  // Only the folder the journal says was set aside goes back: anything else at its name (a
  // link, a mount, another folder put there) is left where it is. Older journals name none, so
  // any folder there goes back.
  const auto putBack = [&](const FileHandle& folder,
                           const std::string& name) -> std::optional<bool> {
    struct stat facts {};
    if (fstatat(folder.fd(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    const auto old = identityAt(folder, name);
    if (journal.recordsOld && old != step.old) return std::nullopt;
    if (!S_ISDIR(facts.st_mode) || !old) return false;
    return !exchangeChecked(context, way.folder, way.name, *here, folder, name, *old);
  };
  // A swapped step with no old folder recorded moved into an empty place: nothing of it was
  // set aside.
  if (!journal.recordsOld || step.old) {
    if (const auto aside = heldBelow({"replaced", n})) {
      if (const auto done = putBack(*aside, way.name)) return *done;
    }
    if (const auto files = heldBelow({"unpacked", "files"})) {
      if (const auto done = putBack(*files, n)) return *done;
    }
  }
  // Whatever can't be looked at may hold the old folder, and one the journal names but that
  // isn't found may come back: the new one stays until it can be put back.
  if (refused || (journal.recordsOld && step.old)) return false;
  try {
    const FileHandle rolled = heldFolderAt(rootFolder, "rolled");
    return !moveChecked(context, way.folder, way.name, *here, rolled, n);
  } catch (const std::system_error&) {
    return false;
  }
}

// Sends the folders a finished restore set aside to the Trash; true when it took them all.
// Only the folder the journal recorded as set aside at a step goes, from the staging folder's
// own mount, shown as the save folder it was: a link, a mount or another folder put there is
// the player's, and a journal that recorded none leaves the step's folder kept.
bool trashReplaced(const FileHandle& rootFolder, const Journal& journal,
                   const std::filesystem::path& prefix, const SaveBackupContext& context) {
  bool all = true;
  std::error_code error;
  // A folder bound there is the player's, not what the restore put aside: never trashed.
  const std::optional<FileHandle> replaced =
      OwnFile::openFolderAt(rootFolder, "replaced", error, OwnFile::Mounts::refuse);
  if (!replaced) return error == std::errc::no_such_file_or_directory;
  for (const OwnFile::FolderEntry& number : OwnFile::entries(*replaced)) {
    const auto step = std::find_if(journal.steps.begin(), journal.steps.end(),
                                   [&](const Journal::Step& each) {
                                     return std::to_string(each.index) == number.name;
                                   });
    const auto components = step != journal.steps.end()
                                ? SaveBackup::restorableComponents(step->relativePath)
                                : std::nullopt;
    const std::optional<FileHandle> held =
        OwnFile::openFolderAt(*replaced, number.name, error, OwnFile::Mounts::refuse);
    if (!held) {
      all = false;
      continue;
    }
    std::filesystem::path shownAs = prefix / "drive_c";
    if (components)
      for (const std::string& piece : *components) shownAs /= piece;
    for (const OwnFile::FolderEntry& old : OwnFile::entries(*held)) {
      if (!components || !step->old || old.name != components->back() ||
          identityAt(*held, old.name) != step->old) {
        all = false;
        continue;
      }
      try {
        trashSetAside(context, *held, old.name, *step->old, shownAs);
      } catch (const std::exception&) {
        all = false;
      }
    }
  }
  return all;
}

}  // namespace

void SaveBackup::recoverRestores(const std::filesystem::path& prefix,
                                 const SaveBackupContext& context) {
  std::scoped_lock held(lock());
  const std::optional<SaveWay::Bottle> bottle = SaveWay::openBottle(prefix);
  if (!bottle) return;
  std::vector<std::string> names;
  {
    const int copy = ::openat(bottle->prefix.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
    if (dir == nullptr) {
      if (copy >= 0) ::close(copy);
      return;
    }
    while (const dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      if (name.starts_with(stagingPrefix)) names.push_back(name);
    }
    closedir(dir);
  }
  for (const auto& name : names) {
    const FileHandle root(::openat(bottle->prefix.fd(), name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) continue;
    std::optional<Journal> journal = readJournal(root);
    if (!journal) {
      // Killed before its first swap: only the unpacked copy is in it.
      removeStaging(bottle->prefix, name);
      continue;
    }
    if (journal->state == Journal::State::kept) continue;
    if (journal->state == Journal::State::placed) {
      if (trashReplaced(root, *journal, prefix, context)) {
        removeStaging(bottle->prefix, name);
      } else {
        journal->state = Journal::State::kept;
        try {
          writeJournal(root, *journal);
        } catch (const std::exception&) {
        }
      }
      continue;
    }
    bool all = true;
    for (auto it = journal->steps.rbegin(); it != journal->steps.rend(); ++it) {
      if (!undoStep(*bottle, root, *journal, *it, context)) all = false;
    }
    if (all) removeStaging(bottle->prefix, name);
  }
}

bool SaveBackup::hasStagedRestores(const std::filesystem::path& prefix) {
  // The bottle's folder is the app's own: listed through its held handle.
  std::error_code error;
  const std::optional<FileHandle> bottle = Paths::heldFolder(prefix, OwnFile::Create::no, error);
  if (!bottle) return false;
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(*bottle))
    if (std::string_view(entry.name).starts_with(stagingPrefix)) return true;
  return false;
}

void SaveBackup::recoverAllRestores(const std::filesystem::path& bottles,
                                    const SaveBackupContext& context) {
  // Listed through the held folder: a link in its place is refused, never followed.
  std::error_code error;
  const std::optional<FileHandle> folder = DataFolders::openPath(bottles, OwnFile::Create::no, error);
  if (!folder) return;
  for (const OwnFile::FolderEntry& bottle : OwnFile::entries(*folder)) {
    if (bottle.kind == OwnFile::FolderEntry::Kind::folder)
      recoverRestores(bottles / bottle.name, context);
  }
}

SaveBackup::RestoreOutcome SaveBackup::restore(const RestorePlan& given,
                                               const SaveBackupContext& context) {
  std::scoped_lock held(lock());
  if (given.problem) throw OmbrelError(*given.problem);
  // A restore of this bottle killed earlier is finished or undone first.
  recoverRestores(given.prefix, context);
  RestorePlan plan = restorePlan(given.archive, context, {});
  if (plan.problem) throw OmbrelError(*plan.problem);
  for (auto& item : plan.items) {
    const auto same = std::find_if(given.items.begin(), given.items.end(), [&](const auto& each) {
      return each.location.relativePath == item.location.relativePath;
    });
    if (same != given.items.end()) {
      item.include = same->include;
      item.sharedWith = same->sharedWith;
    } else {
      item.include = false;
    }
  }
  if (plan.chosen().empty()) throw OmbrelError(localized("Choose at least one folder to put back."));
  const SaveManifest& manifest = plan.archive.manifest;
  // A save folder with a folder of the player's mounted inside stays as it is: set aside and
  // sent to the Trash, the mount would go with it.
  if (const std::optional<SaveWay::Bottle> opened = SaveWay::openBottle(plan.prefix)) {
    for (const auto& item : plan.chosen()) {
      const auto components = restorableComponents(item.location.relativePath);
      if (!item.current || !components) continue;
      const TargetWay way = targetWay(opened->driveC, *components, context.home(), false);
      if (way.entry != SaveFiles::Entry::folder) continue;
      if (const auto inside = Trash::mountInside(way.folder, way.name)) {
        const std::string point = inside->point.string();
        // On the save folder itself, reached another way.
        if (inside->where == TrashRefusal::Where::onItem) {
          if (inside->mounted)
            throw OmbrelError(localized(
                "Your folder %@ is mounted on %@’s save folder at %@, so nothing was restored. "
                "Unmount it, then restore again.",
                {}, {inside->mounted->string(), manifest.title, point}));
          throw OmbrelError(
              localized("Something is mounted on %@’s save folder at %@, so "
                        "nothing was restored. Unmount it, then restore again.",
                        {}, {manifest.title, point}));
        }
        if (inside->mounted) {
          throw OmbrelError(localized(
              "Your folder %@ is mounted at %@, inside %@’s saves, so nothing was restored. "
              "Unmount it, then restore again.",
              {}, {inside->mounted->string(), point, manifest.title}));
        }
        throw OmbrelError(localized("Something is mounted at %@, inside %@’s saves, so nothing "
                                    "was restored. Unmount it, then restore again.",
                                    {}, {point, manifest.title}));
      }
    }
  }
  const std::string& title = manifest.title;
  const std::string cantOpen =
      localized("Couldn’t open this backup. It may be damaged, or there isn’t room to unpack it.");
  const std::string notOurs =
      localized("This backup doesn’t look like one %@ made, so nothing was restored.", {},
                {Brand::name});

  // The archive's own manifest, not the hidden copy beside it, says how much it may unpack;
  // the two must agree on the game and its folders.
  const std::optional<SaveManifest> inner = SaveArchiveFormat::innerManifest(plan.archive.url);
  bool agrees = inner && inner->game == manifest.game &&
                inner->locations.size() == manifest.locations.size();
  for (std::size_t i = 0; agrees && i < manifest.locations.size(); ++i) {
    agrees = inner->locations[i].relativePath == manifest.locations[i].relativePath &&
             inner->locations[i].kind == manifest.locations[i].kind;
  }
  if (!agrees) throw OmbrelError(inner ? notOurs : cantOpen);
  // Files that grew while they were copied get a tenth more, and the manifest its room.
  const auto allowance = [](std::int64_t bytes) {
    return SaveSums::add(SaveSums::add(std::max<std::int64_t>(bytes, 0), bytes / 10),
                         16 * 1024 * 1024);
  };
  std::int64_t declared = 0;
  std::vector<std::int64_t> perLocation;
  for (const auto& location : inner->locations) {
    declared = SaveSums::add(declared, location.bytes);
    perLocation.push_back(allowance(location.bytes));
  }
  // When the hidden copy and the manifest inside both overstate the folders, only the
  // archive's own size is left to bound what it unpacks. Deflate packs a run of one byte about
  // a thousand to one at most; real saves come nowhere near even half that, so only a backup
  // made of padding is held to less than it says.
  constexpr std::int64_t mostUnpackedPerPackedByte = 500;
  constexpr auto mostPacked = static_cast<std::uintmax_t>(
      std::numeric_limits<std::int64_t>::max() / mostUnpackedPerPackedByte);
  std::error_code sized;
  const std::uintmax_t packed = std::filesystem::file_size(plan.archive.url, sized);
  const std::int64_t byRatio =
      sized ? 0
            : allowance(static_cast<std::int64_t>(std::min(packed, mostPacked)) *
                        mostUnpackedPerPackedByte);
  const std::int64_t limit = std::min(allowance(declared), byRatio);
  if (context.freeSpace) {
    if (const auto free = context.freeSpace(plan.prefix); free && *free < limit) {
      throw OmbrelError(cantOpen);
    }
  }

  RestoreOutcome outcome;
  SaveScan now{.target = SaveTarget{.game = manifest.game,
                                    .title = title,
                                    .bottle = manifest.bottle,
                                    .prefix = plan.prefix}};
  std::vector<SaveLocation> current;
  for (const auto& item : plan.chosen()) {
    if (item.current && item.current->files > 0) {
      current.push_back(SaveLocation{.kind = item.current->kind,
                                     .relativePath = item.current->relativePath});
    }
  }
  const std::optional<SaveWay::Bottle> bottle = SaveWay::openBottle(plan.prefix);
  if (!bottle) throw OmbrelError(environmentGoneProblem(title));
  if (!current.empty()) {
    SaveFiles::measure(current, bottle->driveC, context.home(), now);
    now.locations.insert(now.locations.end(), now.leftOut.begin(), now.leftOut.end());
    now.leftOut.clear();
    if (!now.locations.empty()) {
      try {
        outcome.safety = backUp(now, SaveBackupReason::beforeRestore, context);
      } catch (const std::exception& error) {
        const auto* own = dynamic_cast<const OmbrelError*>(&error);
        throw OmbrelError(Phrase::joinSentences(
            {localized("Couldn’t back up %@’s saves as they are now, so nothing was restored.", {},
                       {title}),
             own != nullptr ? std::string(own->what()) : std::string()},
            std::nullopt));
      }
    }
  }

  // The staging folder and the folders in it are held once made and worked only through
  // their handles: one swapped for a link meanwhile is never unpacked into or moved from.
  // `root` is its name for the player, once the restore is over.
  const std::string rootName = std::string(stagingPrefix) + UUID::random().lowercasedText();
  const auto root = plan.prefix / rootName;
  const auto dropRoot = [&] { removeStaging(bottle->prefix, rootName); };
  FileHandle rootFolder;
  FileHandle unpackedFolder;
  try {
    if (::mkdirat(bottle->prefix.fd(), rootName.c_str(), 0700) != 0) {
      throw std::system_error(errno, std::generic_category());
    }
    rootFolder = heldFolderAt(bottle->prefix, rootName);
    if (::mkdirat(rootFolder.fd(), "unpacked", 0700) != 0) {
      throw std::system_error(errno, std::generic_category());
    }
    unpackedFolder = heldFolderAt(rootFolder, "unpacked");
    // Each member is held to its folder's share, so one member of zeros can't take the
    // room the manifest gave every folder together.
    context.zip.unpack(plan.archive.url, unpackedFolder,
                       SaveUnpackLimits(limit, [&](std::string_view name) -> std::int64_t {
                         if (name == SaveManifest::fileName) return 16 * 1024 * 1024;
                         if (!name.starts_with("files/")) return 0;
                         const auto rest = name.substr(6);
                         const auto slash = rest.find('/');
                         std::size_t n = 0;
                         const auto digits = rest.substr(0, slash);
                         if (digits.empty() || digits.size() > 6 ||
                             !digitsOnly(std::string(digits))) {
                           return 0;
                         }
                         n = static_cast<std::size_t>(std::stoul(std::string(digits)));
                         return n < perLocation.size() ? perLocation[n] : 0;
                       }));
  } catch (const std::exception&) {
    dropRoot();
    throw OmbrelError(cantOpen);
  }
  {
    std::error_code error;
    const auto text =
        OwnFile::readTextAt(unpackedFolder, SaveManifest::fileName, 16 * 1024 * 1024, error);
    const auto unpackedManifest = text ? SaveManifest::decoded(*text) : std::nullopt;
    if (!unpackedManifest || *unpackedManifest != *inner || holdsLink(unpackedFolder)) {
      dropRoot();
      throw OmbrelError(notOurs);
    }
  }

  // A folder that is there is swapped with the unpacked one in one rename, so at every
  // moment, a crash included, the target holds the old saves or the new ones, never a mix;
  // the journal lets the next start put every folder back the same way. From here on every
  // step goes through the held folders and plain names; a link or a mount point met on the
  // way fails the whole restore.
  struct Step {
    std::size_t index = 0;
    std::string number;
    FileHandle parent;
    std::string name;
    Identity fresh;
    // The folder that was at the target, and where it was set aside.
    std::optional<Identity> old{};
    FileHandle aside{};
    bool exchanged = false;
    bool setAside = false;
    bool placed = false;
  };
  std::optional<FileHandle> files;
  std::map<std::size_t, FileHandle> freshFolders;
  Journal journal;
  {
    std::error_code error;
    files = OwnFile::openFolderAt(unpackedFolder, "files", error, OwnFile::Mounts::refuse);
    if (!files && error != std::errc::no_such_file_or_directory) {
      dropRoot();
      throw OmbrelError(asWereText(title));
    }
  }
  for (std::size_t n = 0; n < plan.items.size(); ++n) {
    if (!plan.items[n].include || !files) continue;
    const std::string number = std::to_string(n);
    struct stat facts {};
    if (fstatat(files->fd(), number.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(facts.st_mode)) {
      continue;
    }
    std::error_code error;
    std::optional<FileHandle> opened =
        OwnFile::openFolderAt(*files, number, error, OwnFile::Mounts::refuse);
    const auto fresh = opened ? identityOf(*opened) : std::nullopt;
    if (!fresh) {
      dropRoot();
      throw OmbrelError(asWereText(title));
    }
    journal.steps.push_back(Journal::Step{
        .index = n, .relativePath = plan.items[n].location.relativePath, .fresh = *fresh});
    freshFolders.emplace(n, std::move(*opened));
  }
  if (journal.steps.empty()) {
    dropRoot();
    outcome.restored = 0;
    return outcome;
  }
  try {
    writeJournal(rootFolder, journal);
  } catch (const std::exception&) {
    dropRoot();
    throw OmbrelError(asWereText(title));
  }

  std::vector<Step> steps;
  const auto rollBack = [&] {
    bool all = true;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      if (!it->placed) continue;
      std::error_code undone;
      if (!it->exchanged) {
        undone = moveChecked(context, it->parent, it->name, it->fresh, *files, it->number);
      } else if (it->setAside) {
        undone = exchangeChecked(context, it->aside, it->name, *it->old, it->parent, it->name,
                                 it->fresh);
      } else {
        undone =
            exchangeChecked(context, *files, it->number, *it->old, it->parent, it->name, it->fresh);
      }
      if (undone) all = false;
    }
    if (all) {
      dropRoot();
      throw OmbrelError(asWereText(title));
    }
    throw OmbrelError(localized("Couldn’t put back all of %@’s saves. The saves that were there "
                                "are in the backup made just now.",
                                {}, {title}));
  };
  for (Journal::Step& planned : journal.steps) {
    const std::size_t n = planned.index;
    const auto& item = plan.items[n];
    const FileHandle& freshFolder = freshFolders.at(n);
    try {
      const auto components = restorableComponents(item.location.relativePath);
      if (!components) throw std::system_error(EINVAL, std::generic_category());
      TargetWay way = targetWay(bottle->driveC, *components, context.home(), true);
      if (way.parent != SaveWay::Reached::folder ||
          (way.entry != SaveFiles::Entry::missing && way.entry != SaveFiles::Entry::folder)) {
        throw std::system_error(ENOTDIR, std::generic_category());
      }
      if (!sameMount(way.folder, *files)) throw std::system_error(EXDEV, std::generic_category());
      std::optional<FileHandle> there;
      std::optional<Identity> old;
      if (way.entry == SaveFiles::Entry::folder) {
        std::error_code error;
        there = OwnFile::openFolderAt(way.folder, way.name, error, OwnFile::Mounts::refuse);
        if (!there) throw std::system_error(error);
        old = identityOf(*there);
        if (!old) throw std::system_error(errno, std::generic_category());
      }
      if (item.location.kind == SaveLocation::Kind::steamUserdata) {
        // Steam's own copy comes from the player's folder below, never from the backup.
        std::error_code ignored;
        OwnFile::removeAt(freshFolder, "remotecache.vdf", ignored);
        struct stat facts {};
        if (there && fstatat(there->fd(), "remotecache.vdf", &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(facts.st_mode)) {
          if (const auto copied =
                  context.steps.copy(*there, "remotecache.vdf", freshFolder, "remotecache.vdf")) {
            throw std::system_error(copied);
          }
        }
      }
      steps.push_back(Step{.index = n,
                           .number = std::to_string(n),
                           .parent = std::move(way.folder),
                           .name = way.name,
                           .fresh = planned.fresh,
                           .old = old});
      Step& step = steps.back();
      if (step.old) {
        // Recorded before the swap, so the next start knows the folder it must put back.
        planned.old = step.old;
        writeJournal(rootFolder, journal);
        if (const auto swapped = exchangeChecked(context, *files, step.number, step.fresh,
                                                 step.parent, step.name, *step.old)) {
          throw std::system_error(swapped);
        }
        step.exchanged = true;
        step.placed = true;
        const FileHandle replaced = heldFolderAt(rootFolder, "replaced");
        FileHandle aside = heldFolderAt(replaced, step.number);
        if (const auto moved =
                moveChecked(context, *files, step.number, *step.old, aside, step.name)) {
          throw std::system_error(moved);
        }
        step.aside = std::move(aside);
        step.setAside = true;
      } else {
        if (const auto moved =
                moveChecked(context, *files, step.number, step.fresh, step.parent, step.name)) {
          throw std::system_error(moved);
        }
        step.placed = true;
      }
    } catch (const std::exception&) {
      rollBack();
    }
  }
  // Every folder is in: from here on the next start finishes this restore, never undoes it.
  journal.state = Journal::State::placed;
  try {
    writeJournal(rootFolder, journal);
  } catch (const std::exception&) {
    rollBack();
  }

  bool trashRefused = false;
  for (const auto& step : steps) {
    if (!step.setAside) continue;
    try {
      trashSetAside(context, step.aside, step.name, *step.old, plan.items[step.index].target);
    } catch (const TrashRefusal& refusal) {
      trashRefused = true;
      // What was moved couldn't go back to its name: the player learns where it is.
      if (const std::optional<std::string> left = trashLeftText(refusal))
        outcome.trashTold.push_back(*left);
    } catch (const std::exception&) {
      trashRefused = true;
    }
  }
  removeHeld(rootFolder, "unpacked");
  if (trashRefused) {
    journal.state = Journal::State::kept;
    try {
      writeJournal(rootFolder, journal);
    } catch (const std::exception&) {
    }
  } else {
    dropRoot();
  }
  try {
    std::error_code error;
    if (const auto backups =
            Paths::ownFolder(plan.archive.url.parent_path(), OwnFile::Create::no, error)) {
      const std::string marker(lastRestoreMarker);
      AtomicWrite::writeAt(*backups, marker, "");
      const double when = context.now().unixSeconds();
      struct timespec stamp {};
      stamp.tv_sec = static_cast<time_t>(when);
      stamp.tv_nsec = static_cast<long>((when - static_cast<double>(stamp.tv_sec)) * 1e9);
      const struct timespec times[2] = {stamp, stamp};
      utimensat(backups->fd(), marker.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
  } catch (const std::exception&) {
  }
  outcome.restored = static_cast<int>(steps.size());
  if (trashRefused) outcome.keptAt = root / "replaced";
  return outcome;
}

}  // namespace ombrel
