// A whole file mapped read-only into memory, for readers that look at a large file at once
// without copying it: the pages come from the file as they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace ombrel {

class MappedFile {
 public:
  // The file's bytes, or nullptr when it can't be opened, is no regular file or can't be
  // mapped. Links are followed; an empty file gives an empty mapping. The file is read as
  // it is while mapped, so it must not be cut short meanwhile (the app maps only files it
  // keeps itself).
  static std::shared_ptr<const MappedFile> open(const std::filesystem::path& path);

  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace ombrel
