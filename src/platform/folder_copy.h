// Copying a folder tree on Linux: the app's own copier (clone, then copy_file_range, then
// read and write; links copied as links; modes without set-user-ID and set-group-ID, times and
// extended attributes kept; the copy owned by the copying user, as cp -R makes it) that
// another thread can stop between entries and chunks, the copy program's arguments for the
// same job, and the one way a finished copy takes its final name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ombrel::FolderCopy {

// A switch shared between the copying thread and whoever may stop it. It goes from not
// stopped to stopped once and stays stopped; one switch serves one copy.
class Stop {
 public:
  void stop();
  bool isStopped() const;

 private:
  // Guards stopped_.
  mutable std::mutex lock_;
  bool stopped_ = false;
};

// Called before each entry is created at the destination, with that entry's path.
using EntryObserver = std::function<void(const std::filesystem::path& destination)>;

// Copies the file, link or folder at `from` to `to` (whose parent must exist), never
// following a link in the source or the destination and never replacing anything already at
// the destination. Blocks until the copy ends. Returns 0, ECANCELED when the switch was set
// (whatever the copy did), otherwise the errno of the first failure (EIO when none was
// given; EINVAL for a destination inside the source folder). What was copied before a failure or a
// stop stays; removing it is the caller's job. FIFOs, sockets and device files are left out.
std::int32_t copy(const std::filesystem::path& from, const std::filesystem::path& to,
                  const Stop& stop, const EntryObserver& beforeEntry = {});

// Copies the folder open at the descriptor `sourceFolder` to `to` as copy() copies a folder,
// reading the source only through that descriptor and the ones opened below it, so no path
// in the source is looked up again. EINVAL for a destination inside the source folder.
std::int32_t copyOpenFolder(int sourceFolder, const std::filesystem::path& to, const Stop& stop,
                            const EntryObserver& beforeEntry = {});

// The same between held folders: copies the entry fromName of the folder open at fromFolder to
// toName in the folder open at toFolder, both plain names, so neither folder is looked up by
// path again. The observer is given each entry's path below toFolder. EINVAL for a name that
// isn't plain or a copy into the folder being copied.
std::int32_t copyAt(int fromFolder, const std::string& fromName, int toFolder,
                    const std::string& toName, const Stop& stop,
                    const EntryObserver& beforeEntry = {});

// The folder open at sourceFolder copied to toName in the folder open at toFolder.
std::int32_t copyOpenFolderAt(int sourceFolder, int toFolder, const std::string& toName,
                              const Stop& stop, const EntryObserver& beforeEntry = {});

// The copy program and its arguments for copying the tree at `source` to `destination`: GNU
// cp, cloning where the file system can. The source is resolved first, so a source that is
// a link to a folder copies the folder rather than the link.
inline const std::filesystem::path copyProgram = "/bin/cp";
std::vector<std::string> copyProgramArguments(const std::filesystem::path& source,
                                              const std::filesystem::path& destination);

// Moves `from` to `to` in one step inside a bottle's Wine tree, refusing (EEXIST) when anything
// is at `to` — also an empty folder, which a plain rename would replace. Returns 0 or the errno.
std::int32_t moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ombrel::FolderCopy
