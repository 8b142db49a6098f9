// The one crash-safe way to replace a file: a reader or a crash sees the old file or the new
// one whole, never half of one.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace ombrel {
class FileHandle;
}

namespace ombrel::AtomicWrite {

// The file-system steps of a write, so tests can make any one of them fail.
enum class Step { create, write, sync, rename, syncFolder };

// Who may read and write the new file.
enum class Access {
  // What a new file gets anywhere else: 0666 less the process's umask.
  standard,
  // The owner only (0600): records, markers and anything else private to the player.
  ownerOnly,
};

// What becomes of a file already at the target.
enum class Existing {
  replace,
  // The write fails with EEXIST and the file stays as it is.
  refuse,
};

struct Options {
  Access access = Access::standard;
  Existing existing = Existing::replace;
  // Called before each step with the file being written; a non-zero errno makes the step fail
  // with it.
  std::function<int(Step, const std::filesystem::path&)> failStep{};
};

// Writes the bytes to a temporary file beside `target` (".<name>.XXXXXX"), syncs it, renames
// it over `target` and syncs the folder. Temporaries that earlier writes of the same file left
// behind when their process died are removed first; those of live writes are kept.
//
// Throws std::filesystem::filesystem_error. Until the rename, a failure leaves `target` as it
// was and no temporary behind; a failure syncing the folder comes after it: the new file is
// in place but may not survive a crash.
void write(const std::filesystem::path& target, std::string_view bytes,
           const Options& options = {});

// The same inside an already opened folder: every step goes through its descriptor, so a folder
// swapped for another after it was checked is never written into. name is one plain component.
void writeAt(const FileHandle& folder, std::string_view name, std::string_view bytes,
             const Options& options = {});

// Makes the folder's entries durable, as write() does after its rename. Throws
// std::filesystem::filesystem_error.
void syncFolder(const std::filesystem::path& folder);

// Whether `name` is the name of one of write()'s temporaries for the file named `target`.
bool isTemporaryName(std::string_view name, std::string_view target);

}  // namespace ombrel::AtomicWrite
