// Engine archives for tests: a folder packed as the engine build packs it, and tar archives
// written member by member, hostile ones included (absolute names, "..", links out).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ombrel::testing {

struct TarMember {
  enum class Kind { file, directory, symlink, hardlink, fifo };

  std::string name;
  Kind kind = Kind::file;
  // A file's bytes, or a link's destination.
  std::string content = {};
  int mode = 0644;
};

// Writes the members, in order, as a gzip-compressed ustar archive. Names and link
// destinations must fit ustar's 100 bytes.
void writeTarGz(const std::filesystem::path& archive, const std::vector<TarMember>& members);

// Packs the folder's contents (not the folder itself) with the system's tar and gzip.
void packFolder(const std::filesystem::path& folder, const std::filesystem::path& archive);

}  // namespace ombrel::testing
