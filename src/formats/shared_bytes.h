// An immutable byte buffer whose slices share one allocation (or one mapping of a file), so
// the format readers can hand out views of a file's bytes without copying them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ombrel {

class SharedBytes {
 public:
  SharedBytes() = default;
  // Takes the bytes over without copying them.
  SharedBytes(std::vector<std::uint8_t> bytes);

  static SharedBytes copy(std::span<const std::uint8_t> bytes);
  static SharedBytes copy(std::string_view bytes);
  // The whole file mapped read-only, not copied (platform/mapped_file.h); absent when it
  // can't be opened, is no regular file or can't be mapped.
  static std::optional<SharedBytes> mapped(const std::filesystem::path& file);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::uint8_t* data() const { return base_ != nullptr ? base_ + offset_ : nullptr; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size_; }
  std::uint8_t operator[](std::size_t index) const { return data()[index]; }
  std::span<const std::uint8_t> span() const { return {data(), size_}; }

  // The bytes [offset, offset + count) of this view, sharing the allocation. Out-of-range
  // requests are clamped to the view rather than read past it.
  SharedBytes slice(std::size_t offset, std::size_t count) const;

  std::vector<std::uint8_t> toVector() const { return {begin(), end()}; }

  // Views compare by their contents.
  bool operator==(const SharedBytes& other) const;

 private:
  // Keeps the bytes alive: a vector or a mapping.
  std::shared_ptr<const void> owner_;
  const std::uint8_t* base_ = nullptr;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
};

}  // namespace ombrel
