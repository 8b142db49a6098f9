#include "base/own_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/data_folders.h"
#include "base/paths.h"

namespace ombrel::Paths {

namespace fs = std::filesystem;

std::optional<FileHandle> ownFolder(const fs::path& folder, OwnFile::Create create,
                                    std::error_code& error) {
  const fs::path wanted = standardised(folder);
  const fs::path root = dataRoot();
  const fs::path below = wanted.lexically_relative(root);
  // The data root's folders are opened only through their rows; the data root itself is held
  // as any folder of its own.
  if (!below.empty() && *below.begin() != ".." && wanted != root)
    return DataFolders::openPath(wanted, create, error);
  // A folder outside the data root (a store given its own root): only its own name is held to
  // the app's rules.
  if (!wanted.has_parent_path() || wanted == wanted.root_path())
    return OwnFile::openFolderBelow(wanted, {}, create, error);
  return OwnFile::openFolderBelow(wanted.parent_path(), wanted.filename(), create, error);
}

void writeOwnFile(const fs::path& file, std::string_view bytes,
                  const AtomicWrite::Options& options) {
  std::error_code error;
  const std::optional<FileHandle> folder =
      DataFolders::openPath(file.parent_path(), OwnFile::Create::yes, error);
  if (!folder) throw fs::filesystem_error("Couldn't open the folder", file.parent_path(), error);
  AtomicWrite::writeAt(*folder, file.filename().string(), bytes, options);
}

bool removeOwnEntry(const fs::path& entry, std::error_code& error) {
  const std::optional<FileHandle> folder =
      ownFolder(entry.parent_path(), OwnFile::Create::no, error);
  if (!folder) {
    if (error != std::errc::no_such_file_or_directory) return false;
    error.clear();
    return true;
  }
  return OwnFile::removeAt(*folder, entry.filename().string(), error);
}

namespace {

bool insideDataRoot(const fs::path& wanted) {
  const fs::path below = wanted.lexically_relative(dataRoot());
  return !below.empty() && *below.begin() != "..";
}

}  // namespace

std::optional<FileHandle> heldFolder(const fs::path& folder, OwnFile::Create create,
                                     std::error_code& error) {
  const fs::path wanted = standardised(folder.empty() ? fs::path(".") : folder);
  // The data root itself is reached as given, as the table's folders are reached from it.
  if (wanted == dataRoot()) return OwnFile::openFolderBelow(wanted, {}, create, error);
  if (insideDataRoot(wanted)) {
    if (DataFolders::find(wanted)) return ownFolder(wanted, create, error);
    // A folder of the data root no row names: each step below the root refused when it is a
    // link or a mount point, as the rows' folders are.
    return OwnFile::openFolderBelow(dataRoot(), wanted.lexically_relative(dataRoot()), create,
                                    error, OwnFile::Mounts::refuse);
  }
  if (create == OwnFile::Create::yes) {
    fs::path partial;
    for (const fs::path& part : wanted) {
      partial /= part;
      // by-path: a folder outside the data root its caller names
      if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
      }
    }
  }
  const int fd = ::open(wanted.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error.assign(errno, std::generic_category());
    return std::nullopt;
  }
  error.clear();
  return FileHandle(fd);
}

void writeFileAt(const fs::path& file, std::string_view bytes, const AtomicWrite::Options& options) {
  std::error_code error;
  const std::optional<FileHandle> folder =
      heldFolder(file.parent_path(), OwnFile::Create::yes, error);
  if (!folder) throw fs::filesystem_error("Couldn't open the folder", file.parent_path(), error);
  AtomicWrite::Options held = options;
  // The seam is told the whole file, as its caller named it.
  if (options.failStep)
    held.failStep = [step = options.failStep, file](AtomicWrite::Step at, const fs::path&) {
      return step(at, file);
    };
  AtomicWrite::writeAt(*folder, file.filename().string(), bytes, held);
}

std::optional<FileHandle> openFileAt(const fs::path& file, const OwnFile::Options& options,
                                     std::error_code& error) {
  const std::optional<FileHandle> folder = heldFolder(
      file.parent_path(), options.create ? OwnFile::Create::yes : OwnFile::Create::no, error);
  if (!folder) return std::nullopt;
  return OwnFile::openAt(*folder, file.filename().string(), options, error);
}

bool removeFileAt(const fs::path& file, std::error_code& error) {
  const std::optional<FileHandle> folder =
      heldFolder(file.parent_path(), OwnFile::Create::no, error);
  if (!folder) {
    if (error != std::errc::no_such_file_or_directory) return false;
    error.clear();
    return true;
  }
  // A file or a link itself; a folder in the file's place is no file to remove.
  if (::unlinkat(folder->fd(), file.filename().c_str(), 0) != 0 && errno != ENOENT) {
    error.assign(errno == EISDIR ? EISDIR : errno, std::generic_category());
    return false;
  }
  error.clear();
  return true;
}

}  // namespace ombrel::Paths
