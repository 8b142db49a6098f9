// The user's trash: items put there can be brought back by the user until the trash is
// emptied, so nothing the app throws away this way is lost at once.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "platform/shared.h"
#include "platform/user_folders.h"

namespace ombrel {

// What a caller checked of an entry before it hands the entry to the Trash.
struct EntryIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const EntryIdentity&) const = default;

  // The entry name in the held folder as it is now (a link itself, never what it leads to);
  // none when nothing is there.
  static std::optional<EntryIdentity> at(const FileHandle& folder, std::string_view name);
};

// Why the Trash left an entry where it was when the player is told more than that it failed:
// the entry is no longer the one its caller checked, or something is mounted on it or below it
// (a folder of the player's bound there, which a deleter that crosses mounts would empty with
// the Trash).
class TrashRefusal : public std::filesystem::filesystem_error {
 public:
  enum class Reason { changed, mountBelow };
  // Whether a mount is below the entry or on the entry itself: at its name, or on the same
  // folder reached another way (the volume also mounted elsewhere, a folder bound elsewhere).
  enum class Where { inside, onItem };
  // Where what the Trash moved is once it was refused: back at the item's name, put back
  // beside it under a free name (the name was taken meanwhile), or left in the trash with its
  // record, where emptying the trash would delete it.
  enum class Left { inPlace, beside, inTrash };
  TrashRefusal(Reason reason, const std::filesystem::path& item,
               std::filesystem::path mountPoint = {},
               std::optional<std::filesystem::path> mounted = std::nullopt,
               Where where = Where::inside);
  // The same refusal with what was moved now at `at` (path2).
  TrashRefusal(const TrashRefusal& refusal, Left left, const std::filesystem::path& at);

  Reason reason() const { return reason_; }
  // Where something is mounted on or below the entry.
  const std::filesystem::path& mountPoint() const { return mountPoint_; }
  // The folder mounted there, where the mount table tells it.
  const std::optional<std::filesystem::path>& mounted() const { return mounted_; }
  Where where() const { return where_; }
  Left left() const { return left_; }
  // Where what was moved is now when it isn't back at its name: its place beside the item,
  // or its place in the trash.
  const std::filesystem::path& leftAt() const { return path2(); }

 private:
  Reason reason_;
  std::filesystem::path mountPoint_;
  std::optional<std::filesystem::path> mounted_;
  Where where_;
  Left left_ = Left::inPlace;
};

class Trash {
 public:
  virtual ~Trash() = default;

  // Moves the entry name (one plain component) of the held folder to the trash of the entry's
  // own mount and returns where it went: a file, a folder with everything in it, or a link
  // itself. The entry must be the one the caller checked, lie on its folder's mount and hold no
  // mount on it or below it (mountInside), before the move and after it; otherwise it is put
  // back and nothing is moved (TrashRefusal, a mount told as one). When something took the
  // name between the move and its check, what was moved is put back beside it under a free
  // name ("<name> (restored)", "<name> (restored 2)"…), and stays in the trash with its record
  // only when even that fails; the refusal tells which (left, leftAt). `shownAs` is only the
  // text the trash records as the item's old place. Throws std::filesystem::filesystem_error;
  // the entry then stays where it was.
  virtual std::filesystem::path moveToTrash(const FileHandle& folder, std::string_view name,
                                            const EntryIdentity& checked,
                                            const std::filesystem::path& shownAs) = 0;

  // What is mounted below the entry name of the held folder, at any depth, or on the entry's
  // own folder where another view of its volume shows it: the first mount point, and the
  // folder bound there where another view of its volume shows it. A mount is judged by the
  // place in its file system it covers, not by its path here, so one made through another
  // view of the volume counts the same. None when nothing is; an entry whose place can't be
  // told counts as holding one.
  struct MountInside {
    std::filesystem::path point;
    std::optional<std::filesystem::path> mounted;
    TrashRefusal::Where where = TrashRefusal::Where::inside;
  };
  static std::optional<MountInside> mountInside(const FileHandle& folder, std::string_view name);
  // A volume or a folder bound at the entry name of the held folder itself (where: onItem),
  // with the folder bound there where another view of its volume shows it; none when the
  // entry lies on its folder's mount or isn't there.
  static std::optional<MountInside> mountAtName(const FileHandle& folder, std::string_view name);

  // The same for an item of a tree outside the data root (the app's own install, the
  // desktop's entries), its folder opened by path as the caller gives it.
  std::filesystem::path moveToTrashByPath(const std::filesystem::path& item);

  // The instance callers use unless they are handed another; FreedesktopTrash by default.
  static std::shared_ptr<Trash> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<Trash>& sharedHolder();
};

// The freedesktop.org Trash specification. An item on the mount of the user's data home goes
// to <data home>/Trash/files, one on another mount to the trash at the top of its own mount
// (".Trash/<uid>" when the administrator made ".Trash", else ".Trash-<uid>"), that top reached
// from the item's held folder; beside it, info/<name>.trashinfo records its original path and
// the deletion time. Names already in the trash get ".2", ".3"… appended, and a name too long
// for its record beside ".trashinfo" is shortened. Every trash folder is opened without
// following a link and only as this user's, none that others may write without the sticky bit;
// a ".Trash" at the top that is not a sticky folder of that mount is never used, nor passed
// over for ".Trash-<uid>". Nothing is ever copied, so an item that can't be renamed into its
// trash stays.
class FreedesktopTrash final : public Trash {
 public:
  // Where a test acts: once the record is written, before the entry is checked again;
  // between the Trash's last check of the entry and the move; and once the entry is in the
  // trash, before it is checked there.
  struct Seams {
    std::function<void()> beforeMove;
    std::function<void()> afterRecord;
    std::function<void()> afterMove;
  };

  // nullptr reads the shared UserFolders on every call.
  explicit FreedesktopTrash(std::shared_ptr<const UserFolders> folders = nullptr,
                            Seams seams = {});

  std::filesystem::path moveToTrash(const FileHandle& folder, std::string_view name,
                                    const EntryIdentity& checked,
                                    const std::filesystem::path& shownAs) override;

  // <data home>/Trash
  std::filesystem::path homeTrash() const;

  // The name an entry is kept by in files/ at the given attempt (1, 2…): the entry's own, with
  // ".<attempt>" from the second on, cut so that it and its record's name (it with
  // ".trashinfo") fit a file name's 255 bytes: at a character's end where the bytes there are
  // UTF-8, else at the byte.
  static std::string keptName(std::string_view name, int attempt);
  // The name beside the item's own that what was moved goes back by when the item's name was
  // taken meanwhile: "<name> (restored)", then "<name> (restored 2)"…, cut to a file name's 255
  // bytes as keptName cuts.
  static std::string restoredName(std::string_view name, int attempt);
  // The contents of a .trashinfo file for `path` (absolute for the home trash, relative to
  // the mount's top for a mount's trash), deleted at `when` in local time.
  static std::string infoText(std::string_view path, std::time_t when);
  // The path escaped as a URL path: bytes other than letters, digits, "/" and
  // "-_.!~*'()" become "%XX".
  static std::string escapedPath(std::string_view path);

 private:
  std::shared_ptr<const UserFolders> folders_;
  Seams seams_;
};

// Moves trashed items into a holding folder and remembers them, for tests, with the same
// checks as the real Trash. Items listed with failFor() (by the path they are shown as) are
// refused with a file-system error and stay.
class FakeTrash final : public Trash {
 public:
  explicit FakeTrash(std::filesystem::path holder);

  std::filesystem::path moveToTrash(const FileHandle& folder, std::string_view name,
                                    const EntryIdentity& checked,
                                    const std::filesystem::path& shownAs) override;

  void failFor(const std::filesystem::path& item);
  // The items trashed so far, by the paths they were shown as, in order.
  std::vector<std::filesystem::path> trashed() const;

 private:
  std::filesystem::path holder_;
  // Guards failing_ and trashed_.
  mutable std::mutex lock_;
  std::set<std::filesystem::path> failing_;
  std::vector<std::filesystem::path> trashed_;
};

}  // namespace ombrel
