#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <optional>
#include <system_error>

#include "platform/mount_bounds.h"
#include "platform/own_folder.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<EntryIdentity> identityOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return EntryIdentity{static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino)};
}

// The mount the entry itself lies on: for a volume or a folder bound at the name, that one.
std::optional<std::uint64_t> mountOfEntry(const FileHandle& folder, const std::string& name) {
  const FileHandle entry(::openat(folder.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry) return std::nullopt;
  return OwnFile::mountOf(entry.fd());
}

// A trash's two folders, held.
struct HeldTrash {
  FileHandle files;
  FileHandle info;
  // The trash's path, for the place handed back.
  fs::path path;
};

// Others may put, take or swap entries in a folder they can write that has no sticky bit.
bool othersMayChange(const FileHandle& folder) {
  struct stat info {};
  if (::fstat(folder.fd(), &info) != 0) return true;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
}

// The trash folder `name` inside the held folder and its files/ and info/, made when missing,
// each step this user's plain folder on the held folder's own mount that nobody else may change.
std::optional<HeldTrash> heldTrashWithin(const FileHandle& base, const fs::path& name,
                                         const fs::path& path) {
  std::error_code error;
  const std::optional<FileHandle> trash =
      OwnFile::openFolderWithin(base, name, OwnFile::Create::yes, error, OwnFile::Mounts::refuse);
  if (!trash || othersMayChange(*trash)) return std::nullopt;
  std::optional<FileHandle> files = OwnFile::openFolderWithin(*trash, "files", OwnFile::Create::yes,
                                                              error, OwnFile::Mounts::refuse);
  std::optional<FileHandle> info = OwnFile::openFolderWithin(*trash, "info", OwnFile::Create::yes,
                                                             error, OwnFile::Mounts::refuse);
  if (!files || !info || othersMayChange(*files) || othersMayChange(*info)) return std::nullopt;
  return HeldTrash{std::move(*files), std::move(*info), path};
}

// Whether the folder is the root of its mount; none where the kernel doesn't say.
std::optional<bool> isMountRoot(int fd) {
  struct statx facts {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &facts) != 0 ||
      (facts.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0)
    return std::nullopt;
  return (facts.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The top of the mount the held folder lies on, reached through "..", and how many steps up
// it is. ".." lands on whatever is mounted over a folder on the way: the walk then fails
// rather than stop below the top, and never goes on into what was mounted.
std::optional<std::pair<FileHandle, int>> mountTop(const FileHandle& folder, std::uint64_t mount) {
  FileHandle current(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
  if (!current) return std::nullopt;
  for (int steps = 0; steps < 4096; ++steps) {
    const std::optional<bool> top = isMountRoot(current.fd());
    if (top == true) return std::make_pair(std::move(current), steps);
    FileHandle above(::openat(current.fd(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!above) return std::nullopt;
    const std::optional<EntryIdentity> here = identityOf(current.fd());
    const std::optional<EntryIdentity> there = identityOf(above.fd());
    if (!here || !there) return std::nullopt;
    if (OwnFile::mountOf(above.fd()) != mount) {
      if (top) return std::nullopt;
      return std::make_pair(std::move(current), steps);
    }
    if (*here == *there) return std::make_pair(std::move(current), steps);
    current = std::move(above);
  }
  return std::nullopt;
}

// The last `count` components of the path.
fs::path lastComponents(const fs::path& path, int count) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path) {
    if (!part.empty() && part != "/") parts.push_back(part);
  }
  fs::path out;
  const std::size_t from = parts.size() > static_cast<std::size_t>(count)
                               ? parts.size() - static_cast<std::size_t>(count)
                               : 0;
  for (std::size_t i = from; i < parts.size(); ++i) out /= parts[i];
  return out;
}

// The trash at the top of the mount: $topdir/.Trash/$uid when $topdir/.Trash is there, else
// $topdir/.Trash-$uid. A .Trash that is not a real sticky folder of this mount (a link, a file,
// a plain folder, a mount) is one nobody may trust, and the user's own trash is not made beside
// it either: the item then stays.
std::optional<HeldTrash> mountTrash(const FileHandle& top, const fs::path& topPath) {
  const std::string uid = std::to_string(::getuid());
  struct stat there {};
  if (::fstatat(top.fd(), ".Trash", &there, AT_SYMLINK_NOFOLLOW) == 0) {
    const FileHandle shared(
        ::openat(top.fd(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!shared || ::fstat(shared.fd(), &info) != 0 || (info.st_mode & S_ISVTX) == 0 ||
        OwnFile::mountOf(shared.fd()) != OwnFile::mountOf(top.fd()))
      return std::nullopt;
    return heldTrashWithin(shared, uid, topPath / ".Trash" / uid);
  }
  if (errno != ENOENT) return std::nullopt;
  return heldTrashWithin(top, ".Trash-" + uid, topPath / (".Trash-" + uid));
}

// The path of a held file as the kernel names it in this process's mount namespace. The
// kernel marks a removed entry with " (deleted)", which a real name may end with too: only one
// no longer linked anywhere is taken as removed.
std::optional<fs::path> pathOf(int fd) {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (error || !path.is_absolute()) return std::nullopt;
  struct stat info {};
  if (path.string().ends_with(" (deleted)") && (::fstat(fd, &info) != 0 || info.st_nlink == 0))
    return std::nullopt;
  return path;
}

// "/a/b" written in the octal escapes of /proc/self/mountinfo.
std::string unescapedMountText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
        text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                               (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct MountLine {
  std::uint64_t id = 0;
  std::uint64_t parent = 0;
  // The file system's device, which every view of it shares.
  std::string device;
  // The folder of the file system the mount shows, and where it shows it here.
  fs::path root;
  fs::path point;
};

std::vector<MountLine> mountTable() {
  std::vector<MountLine> lines;
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::uint64_t id = 0, parent = 0;
    std::string device, root, point;
    if (fields >> id >> parent >> device >> root >> point)
      lines.push_back({id, parent, device, unescapedMountText(root), unescapedMountText(point)});
  }
  return lines;
}

const MountLine* mountWithID(const std::vector<MountLine>& table, std::uint64_t id) {
  for (const MountLine& line : table)
    if (line.id == id) return &line;
  return nullptr;
}

// The rest of `path` below `folder` ("" for the folder itself), compared by whole components;
// none when it lies elsewhere.
std::optional<fs::path> below(const fs::path& path, const fs::path& folder) {
  auto part = path.begin();
  for (const fs::path& step : folder) {
    if (step.empty()) continue;
    while (part != path.end() && part->empty()) ++part;
    if (part == path.end() || *part != step) return std::nullopt;
    ++part;
  }
  fs::path rest;
  for (; part != path.end(); ++part)
    if (!part->empty()) rest /= *part;
  return rest;
}

fs::path joined(const fs::path& folder, const fs::path& rest) {
  return rest.empty() ? folder : folder / rest;
}

// Where in its parent's file system the mount covers a folder (or a file): what is there is
// the same whichever view of that file system names it.
std::optional<fs::path> coveredPlace(const MountLine& mount, const MountLine& parent) {
  const std::optional<fs::path> rest = below(mount.point, parent.point);
  if (!rest) return std::nullopt;
  return joined(parent.root, *rest);
}

// Where another view of the bound folder's file system shows it, outside the entry (whose
// views would go with it): the deepest such view.
std::optional<fs::path> shownElsewhere(const std::vector<MountLine>& table, const MountLine& bound,
                                       const std::vector<fs::path>& entryViews) {
  std::optional<fs::path> shown;
  std::size_t deepest = 0;
  for (const MountLine& view : table) {
    if (view.id == bound.id || view.device != bound.device) continue;
    if (std::any_of(entryViews.begin(), entryViews.end(),
                    [&](const fs::path& entry) { return below(view.point, entry).has_value(); }))
      continue;
    const std::optional<fs::path> rest = below(bound.root, view.root);
    if (!rest || (shown && view.root.string().size() < deepest)) continue;
    deepest = view.root.string().size();
    shown = joined(view.point, *rest);
  }
  return shown;
}

// The first mount on or below the entry (at any depth) through any view of its file system,
// with the folder bound there when another view shows it; none when nothing is. A mount at the
// entry's name here is the entry's own mount and is the caller's to judge. An entry whose
// place can't be told counts as holding one.
std::optional<Trash::MountInside> mountBelow(const FileHandle& folder, const std::string& name) {
  const Trash::MountInside unknown{fs::path(name), std::nullopt, TrashRefusal::Where::inside};
  const FileHandle entry(::openat(folder.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!entry || ::fstat(entry.fd(), &info) != 0) return unknown;
  // Nothing is below a file or a link, but one may be mounted on a file through another view.
  if (S_ISLNK(info.st_mode)) return std::nullopt;
  const std::optional<fs::path> place = pathOf(entry.fd());
  const std::optional<std::uint64_t> mountID = OwnFile::mountOf(entry.fd());
  if (!place || !mountID) return unknown;
  const std::vector<MountLine> table = mountTable();
  const MountLine* own = mountWithID(table, *mountID);
  const std::optional<fs::path> rest = own ? below(*place, own->point) : std::nullopt;
  if (!rest) return unknown;
  // The entry as its file system has it, and every place here that shows it.
  const fs::path entryPlace = joined(own->root, *rest);
  std::vector<fs::path> entryViews;
  for (const MountLine& view : table) {
    if (view.device != own->device) continue;
    if (const std::optional<fs::path> inView = below(entryPlace, view.root))
      entryViews.push_back(joined(view.point, *inView));
  }
  for (const MountLine& mount : table) {
    if (mount.id == own->id) continue;
    const MountLine* parent = mountWithID(table, mount.parent);
    if (!parent || parent->device != own->device) continue;
    const std::optional<fs::path> covered = coveredPlace(mount, *parent);
    const std::optional<fs::path> inside = covered ? below(*covered, entryPlace) : std::nullopt;
    if (!inside) continue;
    return Trash::MountInside{
        mount.point, shownElsewhere(table, mount, entryViews),
        inside->empty() ? TrashRefusal::Where::onItem : TrashRefusal::Where::inside};
  }
  return std::nullopt;
}

// A mount at the entry's name here: the folder bound there where another view shows it.
std::optional<fs::path> boundAtName(const FileHandle& folder, const std::string& name) {
  const FileHandle entry(::openat(folder.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  const std::optional<std::uint64_t> mountID = entry ? OwnFile::mountOf(entry.fd()) : std::nullopt;
  if (!mountID) return std::nullopt;
  const std::vector<MountLine> table = mountTable();
  const MountLine* bound = mountWithID(table, *mountID);
  if (!bound) return std::nullopt;
  return shownElsewhere(table, *bound, {bound->point});
}

// Throws unless the entry is still the one checked, lies on the mount of its folder and holds
// no mount: a mount at its name, on it or below it is told as a mount, whatever else changed.
void refuseUnlessStillIt(const FileHandle& folder, const std::string& name,
                         const EntryIdentity& checked, std::uint64_t mount, const fs::path& item) {
  const std::optional<std::uint64_t> entryMount = mountOfEntry(folder, name);
  if (!entryMount) throw TrashRefusal(TrashRefusal::Reason::changed, item);
  // A volume or a folder bound at the name itself.
  if (*entryMount != mount)
    throw TrashRefusal(TrashRefusal::Reason::mountBelow, item, item, boundAtName(folder, name),
                       TrashRefusal::Where::onItem);
  if (EntryIdentity::at(folder, name) != checked)
    throw TrashRefusal(TrashRefusal::Reason::changed, item);
  if (const std::optional<Trash::MountInside> inside = mountBelow(folder, name))
    throw TrashRefusal(TrashRefusal::Reason::mountBelow, item, inside->point, inside->mounted,
                       inside->where);
}

bool isBelow(const fs::path& path, const fs::path& folder) {
  const std::optional<fs::path> rest = below(path, folder);
  return rest && !rest->empty();
}

}  // namespace

TrashRefusal::TrashRefusal(Reason reason, const fs::path& item, fs::path mountPoint,
                           std::optional<fs::path> mounted, Where where)
    : fs::filesystem_error(
          reason == Reason::changed ? "The item changed, so it stays"
          : where == Where::onItem  ? "Something is mounted on the item, so it stays"
                                    : "Something is mounted inside the item, so it stays",
          item,
          std::error_code(reason == Reason::changed ? ESTALE : EXDEV, std::generic_category())),
      reason_(reason),
      mountPoint_(std::move(mountPoint)),
      mounted_(std::move(mounted)),
      where_(where) {}

TrashRefusal::TrashRefusal(const TrashRefusal& refusal, Left left, const fs::path& at)
    : fs::filesystem_error(
          left == Left::beside
              ? "The item changed or held a mount as it went to the trash and its name was taken "
                "meanwhile, so what was moved was put back beside it"
              : "The item changed or held a mount as it went to the trash and what was moved "
                "couldn't be put back: it is in the trash, which must not be emptied before it "
                "is moved out",
          refusal.path1(), at, refusal.code()),
      reason_(refusal.reason_),
      mountPoint_(refusal.mountPoint_),
      mounted_(refusal.mounted_),
      where_(refusal.where_),
      left_(left) {}

std::optional<Trash::MountInside> Trash::mountInside(const FileHandle& folder,
                                                   std::string_view name) {
  return mountBelow(folder, std::string(name));
}

std::optional<Trash::MountInside> Trash::mountAtName(const FileHandle& folder,
                                                     std::string_view name) {
  const std::string plain(name);
  const std::optional<std::uint64_t> mount = OwnFile::mountOf(folder.fd());
  const std::optional<std::uint64_t> entryMount = mountOfEntry(folder, plain);
  if (!mount || !entryMount || *entryMount == *mount) return std::nullopt;
  const std::optional<fs::path> place = pathOf(folder.fd());
  return MountInside{place ? *place / plain : fs::path(plain), boundAtName(folder, plain),
                     TrashRefusal::Where::onItem};
}

namespace {

// The name with the suffix, cut to fit `most` bytes in all.
std::string cutWith(std::string_view name, const std::string& suffix, std::size_t most) {
  std::string_view kept = name;
  if (kept.size() + suffix.size() > most) {
    const std::size_t limit = most - suffix.size();
    // Never in the middle of a UTF-8 character, which is at most 4 bytes long: bytes that are
    // not UTF-8 there are cut where the limit falls.
    std::size_t cut = limit;
    const auto continues = [&](std::size_t at) {
      return (static_cast<unsigned char>(kept[at]) & 0xC0) == 0x80;
    };
    while (cut > 0 && limit - cut < 3 && continues(cut)) --cut;
    if (continues(cut)) cut = limit;
    kept = kept.substr(0, cut);
  }
  return std::string(kept) + suffix;
}

}  // namespace

std::string FreedesktopTrash::keptName(std::string_view name, int attempt) {
  // A file name holds 255 bytes; the record's adds ".trashinfo".
  return cutWith(name, attempt == 1 ? "" : "." + std::to_string(attempt),
                 255 - std::string_view(".trashinfo").size());
}

std::string FreedesktopTrash::restoredName(std::string_view name, int attempt) {
  // It goes back beside the item, where a file name holds 255 bytes.
  return cutWith(name, attempt == 1 ? " (restored)" : " (restored " + std::to_string(attempt) + ")",
                 255);
}

std::optional<EntryIdentity> EntryIdentity::at(const FileHandle& folder, std::string_view name) {
  const std::string plain(name);
  struct stat info {};
  if (::fstatat(folder.fd(), plain.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return EntryIdentity{static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino)};
}

fs::path Trash::moveToTrashByPath(const fs::path& given) {
  fs::path item = fs::absolute(given).lexically_normal();
  if (item.filename().empty()) item = item.parent_path();
  const FileHandle folder(
      ::open(item.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) fail("Could not move to the trash", item, errno);
  const std::string name = item.filename().string();
  const std::optional<EntryIdentity> identity = EntryIdentity::at(folder, name);
  if (!identity) fail("Could not move to the trash", item, errno);
  return moveToTrash(folder, name, *identity, item);
}

Shared<Trash>& Trash::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<Trash>([] { return std::make_shared<FreedesktopTrash>(); });
  return *holder;
}

std::shared_ptr<Trash> Trash::shared() { return sharedHolder().get(); }

FreedesktopTrash::FreedesktopTrash(std::shared_ptr<const UserFolders> folders, Seams seams)
    : folders_(std::move(folders)), seams_(std::move(seams)) {}

fs::path FreedesktopTrash::homeTrash() const {
  std::shared_ptr<const UserFolders> folders = folders_ ? folders_ : UserFolders::shared();
  return folders->dataHome() / "Trash";
}

std::string FreedesktopTrash::escapedPath(std::string_view path) {
  static constexpr std::string_view kKept = "/-_.!~*'()";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    bool letterOrDigit = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                         (byte >= '0' && byte <= '9');
    if (letterOrDigit || kKept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string FreedesktopTrash::infoText(std::string_view path, std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  std::array<char, 32> date{};
  std::strftime(date.data(), date.size(), "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + escapedPath(path) + "\nDeletionDate=" + date.data() + "\n";
}

fs::path FreedesktopTrash::moveToTrash(const FileHandle& folder, std::string_view given,
                                       const EntryIdentity& checked, const fs::path& shownAs) {
  const std::string name(given);
  const fs::path item = shownAs.lexically_normal();
  if (!isPlainName(name)) fail("Could not move to the trash", item, EINVAL);
  const std::optional<std::uint64_t> mount = OwnFile::mountOf(folder.fd());
  if (!mount) fail("Could not move to the trash", item, errno);
  refuseUnlessStillIt(folder, name, checked, *mount, item);

  // The home trash when it lies on the item's mount, else the trash at the top of that mount.
  std::optional<HeldTrash> trash;
  std::string recordedPath;
  const fs::path home = homeTrash();
  // The nearest folder of the data home that is there; the rest is made below it.
  fs::path base = home.parent_path();
  fs::path rest = home.filename();
  FileHandle dataHome(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  while (!dataHome && errno == ENOENT && base.has_relative_path()) {
    rest = base.filename() / rest;
    base = base.parent_path();
    dataHome = FileHandle(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (dataHome && OwnFile::mountOf(dataHome.fd()) == mount) {
    trash = heldTrashWithin(dataHome, rest, home);
    recordedPath = item.string();
  } else {
    std::optional<std::pair<FileHandle, int>> top = mountTop(folder, *mount);
    if (top) {
      // The item is recorded from the top as the caller shows it: by the top's own path when
      // it is shown below that, else by as many of its last steps as it lies below the top.
      fs::path below = lastComponents(item, top->second + 1);
      fs::path topPath = item;
      for (int up = 0; up <= top->second; ++up) topPath = topPath.parent_path();
      if (const std::optional<fs::path> place = pathOf(top->first.fd());
          place && isBelow(item, *place)) {
        topPath = *place;
        below = item.lexically_relative(*place);
      }
      trash = mountTrash(top->first, topPath);
      recordedPath = below.string();
    }
  }
  if (!trash || OwnFile::mountOf(trash->files.fd()) != mount)
    fail("Could not find or make a trash for", item, EACCES);

  for (int attempt = 1;; ++attempt) {
    const std::string candidate = keptName(name, attempt);
    const std::string info = candidate + ".trashinfo";
    // The info file is made first, exclusively: it reserves the name against other programs
    // trashing at the same moment.
    FileHandle record(::openat(trash->info.fd(), info.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!record) {
      if (errno == EEXIST) continue;
      fail("Could not record the trashed item", trash->path / "info" / info, errno);
    }
    const bool written = record.write(infoText(recordedPath, std::time(nullptr)));
    const int writeError = errno;
    record.reset();
    const auto dropRecord = [&] { ::unlinkat(trash->info.fd(), info.c_str(), 0); };
    if (!written) {
      dropRecord();
      fail("Could not record the trashed item", trash->path / "info" / info, writeError);
    }
    if (seams_.afterRecord) seams_.afterRecord();
    // Checked again now that the record is written, which may have taken a while.
    try {
      refuseUnlessStillIt(folder, name, checked, *mount, item);
    } catch (...) {
      dropRecord();
      throw;
    }
    if (seams_.beforeMove) seams_.beforeMove();
    if (::renameat2(folder.fd(), name.c_str(), trash->files.fd(), candidate.c_str(),
                    RENAME_NOREPLACE) != 0) {
      const int error = errno;
      dropRecord();
      if (error == EEXIST) continue;
      fail("Could not move to the trash", item, error);
    }
    const fs::path placed = trash->path / "files" / candidate;
    if (seams_.afterMove) seams_.afterMove();
    // Something else moved in the entry's place at the last moment, or something was mounted
    // on or below it: it goes back.
    std::optional<TrashRefusal> refused;
    if (EntryIdentity::at(trash->files, candidate) != checked) {
      refused.emplace(TrashRefusal::Reason::changed, item);
    } else if (const std::optional<Trash::MountInside> inside =
                   mountBelow(trash->files, candidate)) {
      refused.emplace(TrashRefusal::Reason::mountBelow, item, inside->point, inside->mounted,
                      inside->where);
    } else {
      return placed;
    }
    // Back at its name; when that was taken meanwhile, beside it under a free one. The rename
    // never replaces, so nothing that stands there is lost.
    std::string back = name;
    bool putBack = ::renameat2(trash->files.fd(), candidate.c_str(), folder.fd(), name.c_str(),
                               RENAME_NOREPLACE) == 0;
    for (int beside = 1; !putBack && (errno == EEXIST || errno == ENOTEMPTY) && beside <= 100;
         ++beside) {
      back = restoredName(name, beside);
      putBack = ::renameat2(trash->files.fd(), candidate.c_str(), folder.fd(), back.c_str(),
                            RENAME_NOREPLACE) == 0;
    }
    if (!putBack) {
      // It stays in the trash with its record, so the trash can still put it back, and the
      // caller tells exactly where.
      throw TrashRefusal(*refused, TrashRefusal::Left::inTrash, placed);
    }
    dropRecord();
    const fs::path now = item.parent_path() / back;
    // Told where the mount is now that the entry is back.
    if (refused->reason() == TrashRefusal::Reason::mountBelow)
      if (const std::optional<Trash::MountInside> inside = mountBelow(folder, back))
        refused.emplace(TrashRefusal::Reason::mountBelow, item, inside->point, inside->mounted,
                        inside->where);
    if (back != name) throw TrashRefusal(*refused, TrashRefusal::Left::beside, now);
    throw *refused;
  }
}

FakeTrash::FakeTrash(fs::path holder) : holder_(std::move(holder)) {}

fs::path FakeTrash::moveToTrash(const FileHandle& folder, std::string_view given,
                                const EntryIdentity& checked, const fs::path& shownAs) {
  std::scoped_lock lock(lock_);
  const std::string name(given);
  if (failing_.count(shownAs) != 0 || !isPlainName(name))
    fail("Could not move to the trash", shownAs, EACCES);
  const std::optional<std::uint64_t> mount = OwnFile::mountOf(folder.fd());
  if (!mount) throw TrashRefusal(TrashRefusal::Reason::changed, shownAs);
  refuseUnlessStillIt(folder, name, checked, *mount, shownAs);
  // by-path: a folder outside the data root its caller names
  fs::create_directories(holder_);
  const FileHandle holder(::open(holder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!holder) fail("Could not move to the trash", shownAs, errno);
  const std::string target = std::to_string(trashed_.size() + 1) + "-" + name;
  if (::renameat2(folder.fd(), name.c_str(), holder.fd(), target.c_str(), RENAME_NOREPLACE) != 0)
    fail("Could not move to the trash", shownAs, errno);
  if (EntryIdentity::at(holder, target) != checked) {
    ::renameat2(holder.fd(), target.c_str(), folder.fd(), name.c_str(), RENAME_NOREPLACE);
    throw TrashRefusal(TrashRefusal::Reason::changed, shownAs);
  }
  trashed_.push_back(shownAs);
  return holder_ / target;
}

void FakeTrash::failFor(const fs::path& item) {
  std::scoped_lock lock(lock_);
  failing_.insert(item);
}

std::vector<fs::path> FakeTrash::trashed() const {
  std::scoped_lock lock(lock_);
  return trashed_;
}

}  // namespace ombrel
