#include "base/own_folders.h"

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

}  // namespace ombrel::Paths
