#include "formats/whole_file.h"

#include <cstdio>
#include <memory>

namespace ombrel {

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return std::nullopt;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) return std::nullopt;

  // One byte more than the size, so a single read reaches the end; the size is only a hint
  // since the file may change while it is read.
  std::error_code sizeError;
  const auto size = std::filesystem::file_size(path, sizeError);
  std::vector<std::uint8_t> bytes(sizeError ? std::size_t{1} << 16
                                            : static_cast<std::size_t>(size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const std::size_t got = std::fread(bytes.data() + used, 1, bytes.size() - used, file.get());
    if (got == 0) break;
    used += got;
  }
  if (std::ferror(file.get())) return std::nullopt;
  bytes.resize(used);
  return bytes;
}

}  // namespace ombrel
