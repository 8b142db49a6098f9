// Follows a file that another program appends to, handing out the complete lines added
// since the last read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ombrel {

struct LogTail {
  // The most one read takes from the file.
  static constexpr std::size_t chunkSize = 1'048'576;

  std::filesystem::path file;
  std::uint64_t offset = 0;           // bytes of the file consumed so far
  std::vector<std::uint8_t> pending;  // read after the last line feed, waiting for one

  // Starts at the file's present end (0 when its size can't be read), so lines written
  // before now are never returned.
  explicit LogTail(std::filesystem::path file);

  // The complete lines that arrived since the last call, in file order, without their
  // line feeds and decoded as UTF-8 (invalid bytes become U+FFFD). Empty when nothing
  // new came or the file can't be read. A file that became shorter than offset is read
  // again from its start.
  std::vector<std::string> readNewLines();

  bool operator==(const LogTail&) const = default;
};

}  // namespace ombrel
