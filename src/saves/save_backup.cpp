/*
 * Turns a scan of a game's saves into a zip in that game's backup folder, and later thins out old
 * archives by count and total size. A backup walks the saves again through held folders, plans the
 * zip entries, packs them under a temporary name, renames the result into place and then writes
 * the manifest beside it. Backing up many games lists the existing archives first, so that
 * automatic backups of unchanged saves are skipped, and prunes last. Backups and pruning share one
 * process-wide lock. File operations, clock, trash and zip code come in through the context, so
 * callers can substitute them.
 */
#include "saves/save_backup.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "base/error.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "platform/atomic_write.h"
#include "platform/disk_space.h"
#include "platform/file_handle.h"
#include "platform/own_folder.h"
#include "platform/trash.h"
#include "saves/save_discovery.h"
#include "saves/save_files.h"
#include "saves/save_way.h"

namespace ombrel {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// Copies one regular file between two held folders, by names relative to them. The target must not
// exist yet, and an error after it was created leaves the partial copy for the caller to handle.
std::error_code copyHeldFile(const FileHandle& fromFolder, const std::string& from,
                             const FileHandle& toFolder, const std::string& to) {
  // O_NONBLOCK keeps the open from hanging on a named pipe with no writer; the regular-file check
  // below then refuses the pipe. O_NOFOLLOW makes a link as the last component fail.
  FileHandle source(
      ::openat(fromFolder.fd(), from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!source) return lastError();
  struct stat facts {};
  if (fstat(source.fd(), &facts) != 0) return lastError();
  if (!S_ISREG(facts.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  FileHandle target(::openat(toFolder.fd(), to.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!target) return lastError();
  std::int64_t left = facts.st_size;
  bool ranged = true;
  std::vector<char> buffer;
  while (left > 0) {
    ssize_t done = -1;
    if (ranged) {
      // Null offsets make the call use and advance both files' own positions, so the read and
      // write fallback can carry on from where this stopped. One call asks for at most 1 GiB, so a
      // 2.5 GiB file takes at least three.
      done = copy_file_range(source.fd(), nullptr, target.fd(), nullptr,
                             static_cast<std::size_t>(std::min<std::int64_t>(left, 1 << 30)), 0);
      // These errors mean the kernel or the file systems can't do a ranged copy here, not that the
      // copy failed. The loop starts again with the same count left, now with plain reads and
      // writes.
      if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        ranged = false;
        continue;
      }
    } else {
      buffer.resize(1 << 20);
      const ssize_t got = ::read(source.fd(), buffer.data(), buffer.size());
      if (got > 0) {
        std::size_t written = 0;
        // A write may take fewer bytes than it was given, so the rest is offered again until the
        // whole block is out.
        while (written < static_cast<std::size_t>(got)) {
          const ssize_t put = ::write(target.fd(), buffer.data() + written,
                                      static_cast<std::size_t>(got) - written);
          if (put < 0) return lastError();
          written += static_cast<std::size_t>(put);
        }
      }
      done = got;
    }
    if (done < 0) return lastError();
    if (done == 0) break;  // the file shrank while copied
    left -= done;
  }
  // Set after the last write, because writing changes the modification time. The result is
  // ignored: a copy without its old times still counts as a success.
  const struct timespec times[2] = {facts.st_atim, facts.st_mtim};
  futimens(target.fd(), times);
  return {};
}

// A rename that never replaces, from and to names relative to the two folders (AT_FDCWD for
// a path).
std::error_code renameWithoutReplacing(int fromFolder, const char* from, int toFolder,
                                       const char* to) {
  if (renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return {};
  // Only these two errors mean the flag is unsupported. Anything else, such as EEXIST for a taken
  // name, is the real answer and goes back to the caller.
  if (errno != EINVAL && errno != ENOSYS) return lastError();
  // A file system without the flag: a hard link refuses an existing name for files.
  struct stat facts {};
  if (fstatat(fromFolder, from, &facts, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
  // Folders can't be hard linked, so the target name is looked up first. A plain rename would
  // silently replace an empty folder of that name.
  if (S_ISDIR(facts.st_mode)) {
    if (fstatat(toFolder, to, &facts, AT_SYMLINK_NOFOLLOW) == 0) {
      return std::make_error_code(std::errc::file_exists);
    }
    if (::renameat(fromFolder, from, toFolder, to) != 0) return lastError();
    return {};
  }
  // The new name is made before the old one is dropped, so the file has at least one name
  // throughout.
  if (::linkat(fromFolder, from, toFolder, to, 0) != 0) return lastError();
  ::unlinkat(fromFolder, from, 0);
  return {};
}

std::error_code moveWithoutReplacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  // The backups folder, which the player chose, is named by its path.
  return renameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

std::error_code moveHeld(const FileHandle& fromFolder, const std::string& from,
                         const FileHandle& toFolder, const std::string& to) {
  return renameWithoutReplacing(fromFolder.fd(), from.c_str(), toFolder.fd(), to.c_str());
}

// Swaps two existing names in one step, so neither is ever absent. Both must exist, and there is
// no fallback for a file system without the flag.
std::error_code exchangeHeld(const FileHandle& fromFolder, const std::string& from,
                             const FileHandle& toFolder, const std::string& to) {
  if (renameat2(fromFolder.fd(), from.c_str(), toFolder.fd(), to.c_str(), RENAME_EXCHANGE) == 0) {
    return {};
  }
  return lastError();
}

OmbrelError failed(const std::string& message) { return OmbrelError(message); }

// The message for saves that couldn't be read in full; it has nothing to do with write permission.
std::string readOnly(const std::string& title) {
  return localized("Couldn’t read all of %@’s saves, so no backup was made. Quit the game, then "
                   "try again.",
                   {}, {title});
}

std::string noSpace(const std::string& title) {
  return localized("There isn’t enough space for the backup of %@’s saves. Free some space, or "
                   "pick another backups folder in Settings › Games.",
                   {}, {title});
}

std::string leadsOutside(const SaveLocation& location, const std::string& title) {
  return localized("%@ leads outside the game’s Windows environment now, so no backup of %@’s "
                   "saves was made.",
                   {}, {label(location), title});
}

// Tells whether an existing archive already holds what the scan found. The list must run newest
// first, since the first entry of the game is taken as its newest.
bool unchanged(const SaveScan& scan, const std::vector<SaveArchive>& existing) {
  bool first = true;
  for (const auto& archive : existing) {
    if (archive.manifest.game != scan.target.game) continue;
    const bool newestOfGame = first;
    first = false;
    if (archive.manifest.fingerprint != scan.fingerprint) continue;
    // A backup made before a restore counts only while it is the game's newest. If any later
    // backup of the game exists, a matching fingerprint on the older one isn't enough.
    if (archive.manifest.reason == SaveBackupReason::beforeRestore && !newestOfGame) continue;
    const auto newest = scan.newest();
    // Archive times are whole seconds, so a file must be strictly older than that second. With a
    // backup recorded at 100, a newest file at 99.8 counts as unchanged, while one at 100.4 may
    // have been written after packing and leads to a new backup. Without a newest time the
    // fingerprint alone decides.
    const double created = std::floor(archive.manifest.created.secondsSinceReference);
    if (!newest || newest->secondsSinceReference < created) return true;
  }
  return false;
}

}  // namespace

SaveFileSteps SaveFileSteps::live() {
  return SaveFileSteps{.open = SaveZipFormat::openSaveFile,
                       .copy = copyHeldFile,
                       .move = moveWithoutReplacing,
                       .moveAt = moveHeld,
                       .exchange = exchangeHeld,
                       .sync = syncFile};
}

// Removes one archive or its hidden copy. A `remove` function in the context replaces the whole
// trash route, checks included; otherwise every failure found here is thrown as a
// filesystem_error.
void SaveBackupContext::removeItem(const std::filesystem::path& item) const {
  if (remove) {
    remove(item);
    return;
  }
  // The game's folder of backups is the app's own: a link or a mount in its place is refused.
  std::error_code error;
  const std::filesystem::path games = item.parent_path();
  // The parent of the game's folder is given as a path and the game's folder as a single name
  // below it, so the refusal applies to that last step.
  const std::optional<FileHandle> held =
      OwnFile::openFolderBelow(games.parent_path(), games.filename(), OwnFile::Create::no, error,
                               OwnFile::Mounts::refuse);
  if (!held) throw std::filesystem::filesystem_error("Could not move to the trash", item, error);
  const std::string name = item.filename().string();
  // The identity is read through the held folder and handed on with the name, so the trash step
  // gets the entry that was looked up here and not just a path.
  const std::optional<EntryIdentity> identity = EntryIdentity::at(*held, name);
  if (!identity) {
    throw std::filesystem::filesystem_error(
        "Could not move to the trash", item,
        std::make_error_code(std::errc::no_such_file_or_directory));
  }
  trash(*held, name, *identity, item);
}

SaveBackupContext SaveBackupContext::live(const SaveBackupSettings& settings) {
  return SaveBackupContext{
      .folder = settings.folderURL(),
      .dataRoot = Paths::dataRoot(),
      .zip = SaveZip::live(),
      .trash = [](const FileHandle& folder, const std::string& name, const EntryIdentity& checked,
                  const std::filesystem::path& shownAs) {
        Trash::shared()->moveToTrash(folder, name, checked, shownAs);
      },
      .now = [] { return Date::now(); },
      .prefix = [](const BottleID& bottle) { return Paths::bottle(bottle); },
      .freeSpace = [](const std::filesystem::path& path) { return SaveSpace::available(path); },
      .engineHome = Paths::home()};
}

// An exceeded disk quota counts as full too. The category is checked because the same number in
// another category would mean a different error.
bool SaveSpace::isOutOfSpace(const std::error_code& error) {
  return error && (error.value() == ENOSPC || error.value() == EDQUOT) &&
         (error.category() == std::generic_category() || error.category() == std::system_category());
}

// Climbs until something exists: for /a/b/c where only /a is there, the answer is /a. A link
// counts as existing even when its target is gone. A relative path with no existing part ends
// without an answer.
std::optional<std::filesystem::path> SaveSpace::existingAncestor(const std::filesystem::path& path) {
  std::filesystem::path current = path.lexically_normal();
  std::error_code error;
  while (!std::filesystem::exists(std::filesystem::symlink_status(current, error))) {
    const auto parent = current.parent_path();
    if (parent == current || parent.empty()) return std::nullopt;
    current = parent;
  }
  return current;
}

// The folder may not have been created yet, so the nearest existing folder above it is asked
// instead.
std::optional<std::int64_t> SaveSpace::available(const std::filesystem::path& path) {
  const auto ancestor = existingAncestor(path);
  if (!ancestor) return std::nullopt;
  return DiskSpace::Probe::live().available(*ancestor);
}

// False also covers "can't tell", when either path has no existing ancestor or can't be examined.
// Links are followed here, so a linked folder counts as being on the volume it leads to.
bool SaveSpace::sameVolume(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto first = existingAncestor(a);
  const auto second = existingAncestor(b);
  if (!first || !second) return false;
  struct stat one {}, two {};
  if (stat(first->c_str(), &one) != 0 || stat(second->c_str(), &two) != 0) return false;
  return one.st_dev == two.st_dev;
}

// Spare room to ask for on top of a size: a tenth, but at least 1,000,000 bytes, and nothing for a
// size of zero or less. 25,000,000 gives 2,500,000. The odd threshold is where integer division
// first exceeds the minimum: 10,000,009 / 10 is still 1,000,000.
std::int64_t SaveSpace::margin(std::int64_t bytes) {
  if (bytes <= 0) return 0;
  if (bytes < 10'000'010) return 1'000'000;
  return bytes / 10;
}

// Folder names left out of a whole-environment backup. They are kept in lower case without spaces,
// and a new entry should be written the same way.
const std::set<std::string>& SaveBackup::environmentSkippedFolders() {
  static const std::set<std::string> keys = {
      "temp", "tmp", "crashdumps", "d3dscache", "nvidia", "nvidiacorporation", "amd",
      "intel", "cef", "cefsharp", "squirreltemp", "mesashadercache", "iconcache", "fontconfig"};
  return keys;
}

// Recursive because backUpAll holds it while calling backUp and prune, which take it again on the
// same thread; a plain mutex would deadlock there.
std::recursive_mutex& SaveBackup::lock() {
  static std::recursive_mutex theLock;
  return theLock;
}

// Picks between the "no space" and the general message. Even when the error says something else,
// free space below the needed bytes is reported as lack of space: 3 MB free for 5 MB needed does
// so. Unknown free space gives the general message.
std::string SaveBackup::failureText(const std::string& title,
                                    const std::optional<std::error_code>& error,
                                    std::int64_t needed, const SaveBackupContext& context) {
  bool full = error && SaveSpace::isOutOfSpace(*error);
  if (!full && context.freeSpace) {
    if (const auto free = context.freeSpace(context.folder)) full = *free < needed;
  }
  if (full) return noSpace(title);
  return localized("Couldn’t write the backup of %@’s saves into the backups folder. Check that "
                   "it’s there and you can write to it.",
                   {}, {title});
}

// Makes one archive and returns it as a listing would show it. Nothing carries the final name
// until packing has succeeded, and the failures handled after the game's folder is created go
// through cleanUp before throwing.
SaveArchive SaveBackup::backUp(const SaveScan& scan, SaveBackupReason reason,
                               const SaveBackupContext& context, bool wholeEnvironment,
                               const std::optional<std::string>& removedGame) {
  std::scoped_lock held(lock());
  const SaveTarget& target = scan.target;
  const std::string& title = target.title;
  if (scan.locations.empty()) throw failed(localized("No saves found for %@.", {}, {title}));
  // Whole seconds, as the hidden manifest keeps it, so a listed backup equals the one made.
  const Date created{std::floor(context.now().secondsSinceReference)};
  const std::int64_t needed = scan.bytes();
  const auto gameFolder = context.folder / folderName(target);
  // In the same folder as the final archive, so that placing it is only a rename. The random part
  // keeps two attempts from sharing a name.
  const auto partial = gameFolder / ("." + UUID::random().lowercasedText() + ".zip.partial");
  const auto writeFailure = [&](const std::optional<std::error_code>& error) {
    return failed(failureText(title, error, needed, context));
  };
  std::error_code error;
  std::filesystem::create_directories(gameFolder, error);  // by-path: a folder the player chose
  if (error) throw writeFailure(error);
  // The folder removal fails quietly when earlier backups are inside, so only a folder left empty
  // by this attempt disappears.
  const auto cleanUp = [&] {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);  // by-path: a folder the player chose
    // by-path: a folder the player chose
    std::filesystem::remove(gameFolder, ignored);  // only when empty
  };

  SaveManifest manifest{.game = target.game,
                        .title = title,
                        .bottle = target.bottle,
                        .created = created,
                        .reason = reason,
                        .steamCloud = scan.steamCloud,
                        .fingerprint = scan.fingerprint,
                        .wholeEnvironment = wholeEnvironment ? std::optional(true) : std::nullopt,
                        .removedGame = removedGame};
  // The save files go straight into the archive, each location under "files/<n>/".
  SaveZipPlan plan{.open = context.steps.open, .sync = context.steps.sync};
  const double madeAt = created.unixSeconds();
  plan.entries.push_back(SaveZipEntry{.name = "files/", .modified = madeAt});
  std::error_code bottleError;
  const std::optional<SaveWay::Bottle> bottle = SaveWay::openBottle(target.prefix, bottleError);
  // A bottle that is gone holds no saves now; one that leads elsewhere holds someone else's.
  if (!bottle && bottleError != std::errc::no_such_file_or_directory) {
    cleanUp();
    throw failed(leadsOutside(scan.locations.front(), title));
  }
  // Every location passes through to exactly one manifest entry, even when nothing is found for
  // it, so the position in the manifest matches the number in the archive path.
  for (std::size_t n = 0; n < scan.locations.size(); ++n) {
    const SaveLocation& location = scan.locations[n];
    // The counts start from zero and are built from the files added now, since the saves may have
    // changed after the scan.
    SaveLocation recorded = location;
    recorded.files = 0;
    recorded.bytes = 0;
    recorded.newest.reset();
    // For the second location, slot1/a.sav is stored as files/1/slot1/a.sav.
    const std::string base = "files/" + std::to_string(n) + "/";
    plan.entries.push_back(SaveZipEntry{.name = base, .modified = madeAt});
    std::set<std::string> folders;
    std::optional<std::string> refused;
    // Plans one file. A refusal is only noted here and thrown after the walk, once cleanUp has
    // run.
    const auto addOne = [&](const std::shared_ptr<const FileHandle>& within,
                            const std::string& relative, const SaveFiles::Info& info) {
      // A name that isn't UTF-8 can't be stored so that it comes back, and a file with a
      // second name may be another folder's file: refused with its name rather than packed.
      if (!isValidUTF8(relative)) {
        refused = localized("%@ in %@ has a name that isn’t valid text, so no backup of %@’s "
                            "saves was made. Rename it, then try again.",
                            {}, {lossyUTF8(relative), label(location), title});
        return;
      }
      if (info.links > 1) {
        refused = localized("%@ in %@ is a hard link to a file elsewhere, so no backup of %@’s "
                            "saves was made.",
                            {}, {relative, label(location), title});
        return;
      }
      // Adds the folders above a file before the file itself, each once: a/b/c.sav gives a/, then
      // a/b/, then the file. A later a/d.sav adds no second a/.
      for (auto slash = relative.find('/'); slash != std::string::npos;
           slash = relative.find('/', slash + 1)) {
        const std::string folder = relative.substr(0, slash + 1);
        if (folders.insert(folder).second) {
          plan.entries.push_back(SaveZipEntry{.name = base + folder, .modified = madeAt});
        }
      }
      // The file isn't opened yet; packing does that later. The shared handle in the entry keeps
      // its folder open until then.
      plan.entries.push_back(SaveZipEntry{.name = base + relative,
                                          .source = relative,
                                          .within = within,
                                          .modified = info.modified.unixSeconds()});
      ++recorded.files;
      recorded.bytes = SaveSums::add(recorded.bytes, info.size);
      if (!recorded.newest || info.modified > *recorded.newest) recorded.newest = info.modified;
    };
    // A registry location is a single file directly in the prefix, so it is looked up without a
    // walk. If it is missing, or is a link or anything else but a regular file, the location is
    // recorded with no files.
    if (location.kind == SaveLocation::Kind::registry) {
      if (bottle && SaveFiles::isPlainComponent(location.relativePath)) {
        struct stat facts {};
        if (fstatat(bottle->prefix.fd(), location.relativePath.c_str(), &facts,
                    AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(facts.st_mode)) {
          // Opening "." gives the entry a handle on the prefix that it can share and own, separate
          // from the one the bottle holds.
          const auto prefixFolder = std::make_shared<FileHandle>(
              ::openat(bottle->prefix.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
          addOne(prefixFolder, location.relativePath,
                 SaveFiles::Info{.size = static_cast<std::int64_t>(facts.st_size),
                                 .modified = Date::fromUnixSeconds(
                                     static_cast<double>(facts.st_mtim.tv_sec) +
                                     static_cast<double>(facts.st_mtim.tv_nsec) / 1e9),
                                 .links = static_cast<std::uint64_t>(facts.st_nlink)});
        }
      }
    } else if (bottle) {
      // Walked from drive_c by held folders, so a folder on the way swapped for a link since
      // the scan, or during the walk, leads nowhere outside.
      SaveWay::Opened way =
          SaveWay::open(bottle->driveC, SaveWay::split(location.relativePath), context.home());
      // A link planted since the scan: recording the folder as empty would call a backup made
      // that holds none of its saves.
      if (way.reached == SaveWay::Reached::outside) {
        cleanUp();
        throw failed(leadsOutside(location, title));
      }
      // With any other result, such as nothing found there, no file is added and the location is
      // recorded as empty.
      if (way.reached == SaveWay::Reached::folder) {
        const auto saves = std::make_shared<FileHandle>(std::move(way.folder));
        SaveFiles::Walk walk;
        // Only a whole-environment backup sets its own depth, file limit and skipped folders;
        // other backups walk with the defaults.
        if (wholeEnvironment) {
          walk.maxDepth = environmentMaxDepth;
          walk.limit = environmentMaxFiles;
          walk.skipping = environmentSkippedFolders();
        }
        SaveFiles::walk(*saves, walk, [&](const std::string& relative, const SaveFiles::Info& info) {
          // The walk goes on after a refusal, so the remaining files are passed over and the first
          // refusal keeps its message.
          if (refused) return;
          // The whole relative path is compared, so only a file at the top of the location is left
          // out, in whatever letter case; sub/remotecache.vdf is packed.
          if (location.kind == SaveLocation::Kind::steamUserdata &&
              Unicode::lowercased(relative) == "remotecache.vdf") {
            return;
          }
          addOne(saves, relative, info);
        });
        // A walk cut short would give an archive that looks whole but lacks files, so the backup
        // fails instead. An earlier refusal takes precedence, being the more exact message.
        if (!walk.complete && !refused) {
          cleanUp();
          throw failed(localized("%@ holds more files than a backup takes, so no backup of %@’s "
                                 "saves was made.",
                                 {}, {label(location), title}));
        }
      }
    }
    if (refused) {
      cleanUp();
      throw failed(*refused);
    }
    manifest.locations.push_back(std::move(recorded));
  }

  // Encoded once, after all locations are known, and used for both the packed manifest and the
  // copy beside the archive, so the two are identical.
  const std::string encoded = manifest.encoded();
  plan.entries.push_back(SaveZipEntry{
      .name = std::string(SaveManifest::fileName), .text = encoded, .modified = madeAt});
  // Read and write failures need different advice: a read error asks the player to quit the game,
  // a write error points at the backups folder. The general catch must stay last, as it would take
  // the other two.
  try {
    context.zip.pack(plan, partial);
  } catch (const SaveZipReadError& readError) {
    cleanUp();
    throw failed(SaveSpace::isOutOfSpace(readError.code()) ? noSpace(title) : readOnly(title));
  } catch (const std::filesystem::filesystem_error& packError) {
    cleanUp();
    throw writeFailure(packError.code());
  } catch (const std::exception&) {
    cleanUp();
    throw writeFailure(std::nullopt);
  }

  std::filesystem::path final;
  bool placed = false;
  // The name is chosen anew each time, because another file may take it between the choice and the
  // move. A failed move is retried only if something now has that name; otherwise the error is
  // real and ends the backup. Five lost tries count as a write failure.
  for (int attempt = 0; attempt < 5 && !placed; ++attempt) {
    final = gameFolder / (archiveName(created, gameFolder) + ".zip");
    const auto moved = context.steps.move(partial, final);
    if (!moved) {
      placed = true;
    } else if (SaveFiles::entry(final) == SaveFiles::Entry::missing) {
      cleanUp();
      throw writeFailure(moved);
    }
  }
  if (!placed) {
    cleanUp();
    throw writeFailure(std::nullopt);
  }
  // The hidden copy comes after the move because its name derives from the final one. If it can't
  // be written, the archive is removed again, so no archive is left without its copy.
  try {
    AtomicWrite::write(SaveArchive::sidecar(final), encoded);  // by-path: a folder the player chose
  } catch (const std::filesystem::filesystem_error& writeError) {
    std::error_code ignored;
    std::filesystem::remove(final, ignored);  // by-path: a folder the player chose
    cleanUp();
    throw writeFailure(writeError.code());
  }
  // The backup is complete by now, so an unreadable size is reported as 0 bytes and doesn't fail
  // it.
  std::error_code ignored;
  const auto size = std::filesystem::file_size(final, ignored);
  return SaveArchive{.url = final,
                     .manifest = std::move(manifest),
                     .bytes = ignored ? 0 : static_cast<std::int64_t>(size)};
}

// Scans the targets, adds the scans passed in and backs up each in turn. A game that fails is
// noted with its message and the rest go on.
SaveBackupOutcome SaveBackup::backUpAll(const std::vector<SaveTarget>& targets,
                                        SaveBackupReason reason,
                                        const SaveBackupSettings& settings,
                                        const SaveBackupContext& context,
                                        const std::vector<SaveScan>& scans, bool prune) {
  std::scoped_lock held(lock());
  SaveBackupOutcome outcome;
  // With automatic backups off, any reason but manual returns an empty outcome, and no pruning
  // happens either.
  if (reason != SaveBackupReason::manual && !settings.automatic) return outcome;
  // Listed once before anything is written, so each scan is compared with the archives that
  // existed at the start.
  const auto existing = archives(context.folder);
  std::vector<SaveScan> all = SaveDiscovery::scan(targets, context.dataRoot);
  all.insert(all.end(), scans.begin(), scans.end());
  for (const auto& scan : all) {
    const std::string& game = scan.target.game.rawValue;
    outcome.titles[game] = scan.target.title;
    outcome.bottles.insert_or_assign(game, scan.target.bottle);
    if (!scan.leftOut.empty()) outcome.leftOut[game] = scan.leftOut;
    if (!scan.locations.empty()) {
      // A manual backup is written even when nothing changed. So is a scan without a fingerprint,
      // as there is nothing to compare.
      if (reason != SaveBackupReason::manual && !scan.fingerprint.empty() &&
          unchanged(scan, existing)) {
        outcome.unchanged.push_back(scan.target.game);
        continue;
      }
      try {
        outcome.written.push_back(backUp(scan, reason, context));
      } catch (const std::exception& error) {
        outcome.failed[game] = error.what();
      }
    } else if (scan.leftOut.empty()) {
      // A game counts as empty only if nothing was left out; otherwise it shows up under leftOut
      // alone.
      outcome.empty.push_back(scan.target.game);
    }
  }
  // Last, so that the archives just written count toward the limits and become the newest of their
  // games.
  if (prune) outcome.pruned = SaveBackup::prune(context, settings.capBytes, settings.keepAutomatic);
  return outcome;
}

// Chooses what to remove and touches no file. The count limit picks first, then the size cap works
// on what remains; the result lists the count picks before the size picks.
std::vector<SaveArchive> SaveBackup::prunePlan(const std::vector<SaveArchive>& archives, int keep,
                                               std::int64_t cap,
                                               const std::set<std::string>& sparing) {
  std::vector<SaveArchive> sorted = archives;
  // Newest first, which the passes below depend on; archives with equal times keep their given
  // order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const SaveArchive& a, const SaveArchive& b) {
    return a.manifest.created > b.manifest.created;
  });
  std::set<std::filesystem::path> protectedPaths;
  std::set<std::string> seenGame, seenNotRestore;
  for (const auto& archive : sorted) {
    const std::string& game = archive.manifest.game.rawValue;
    // Three kinds are never chosen: whole-environment archives, the newest of each game, and the
    // newest not made before a restore. With a beforeRestore archive at 30 and manual ones at 20
    // and 10, those at 30 and 20 are protected.
    bool keepIt = archive.manifest.wholeEnvironment.value_or(false);
    if (seenGame.insert(game).second) keepIt = true;
    if (archive.manifest.reason != SaveBackupReason::beforeRestore &&
        seenNotRestore.insert(game).second) {
      keepIt = true;
    }
    if (keepIt) protectedPaths.insert(archive.url);
  }
  // Only these reasons fall under the count limit. Of the others, manual archives are never chosen
  // and the rest can go only for size.
  const auto counted = [](SaveBackupReason reason) {
    return reason == SaveBackupReason::removingGame || reason == SaveBackupReason::removingOmbrel ||
           reason == SaveBackupReason::engineChange ||
           reason == SaveBackupReason::windowsComponents;
  };
  // Zero or a negative setting is treated as one.
  const int limit = keep < 1 ? 1 : keep;
  std::vector<SaveArchive> byCount;
  std::set<std::filesystem::path> chosen;
  std::map<std::string, int> counts;
  for (const auto& archive : sorted) {
    const std::string& game = archive.manifest.game.rawValue;
    // Sparing a game exempts it from the count limit only; the size pass doesn't consult it.
    if (!counted(archive.manifest.reason) || sparing.contains(game)) continue;
    // Protected archives use up places too. With a limit of 2 and four counted archives, the third
    // and fourth are chosen unless protected.
    if (++counts[game] > limit && !protectedPaths.contains(archive.url)) {
      byCount.push_back(archive);
      chosen.insert(archive.url);
    }
  }
  // Counts everything the first pass left, manual and protected archives included, so the total
  // can stay above the cap when too little may be removed.
  std::int64_t total = 0;
  for (const auto& archive : archives) {
    if (!chosen.contains(archive.url)) total += archive.bytes;
  }
  std::vector<SaveArchive> bySize;
  // Goes from the oldest and stops once the total fits. With a cap of 100 and sizes 30, 40 and 60
  // from oldest to newest, removing the 30 brings 130 down to 100 and the loop ends.
  for (auto it = sorted.rbegin(); it != sorted.rend() && cap < total; ++it) {
    if (it->manifest.reason == SaveBackupReason::manual || protectedPaths.contains(it->url) ||
        chosen.contains(it->url)) {
      continue;
    }
    bySize.push_back(*it);
    chosen.insert(it->url);
    total -= it->bytes;
  }
  byCount.insert(byCount.end(), bySize.begin(), bySize.end());
  return byCount;
}

// Clears stale staging, lists what is there and carries out the plan. Returns only the archives
// that were really removed.
std::vector<SaveArchive> SaveBackup::prune(const SaveBackupContext& context, std::int64_t cap,
                                           int keep) {
  std::scoped_lock held(lock());
  const Date now = context.now();
  removeStaleStaging(context.folder, now);
  const auto listed = archives(context.folder);
  const auto spared = recentlyRestored(listed, now);
  std::vector<SaveArchive> removed;
  const auto folder = context.folder.lexically_normal();
  for (const auto& archive : prunePlan(listed, keep, cap, spared)) {
    // Only a .zip exactly one game folder below the backups folder is removed; an entry from
    // anywhere else is passed over.
    if (archive.url.parent_path().parent_path().lexically_normal() != folder ||
        archive.url.extension() != ".zip") {
      continue;
    }
    // The archive goes before its hidden copy. If it can't be removed, both stay, so a surviving
    // archive keeps its manifest copy.
    try {
      context.removeItem(archive.url);
    } catch (const std::exception&) {
      continue;
    }
    // A hidden copy that can't be removed is ignored: the archive itself is gone and is still
    // reported.
    try {
      context.removeItem(SaveArchive::sidecar(archive.url));
    } catch (const std::exception&) {
    }
    removed.push_back(archive);
  }
  return removed;
}

}  // namespace ombrel
