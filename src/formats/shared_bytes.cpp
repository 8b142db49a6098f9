/*
 * Builds buffers from a vector, a copy or a file mapping, each reduced to a type-erased owner plus
 * a base pointer and a range. Slices copy the owner and narrow the range, so the storage lives
 * until its last view is gone.
 */
#include "formats/shared_bytes.h"

#include <algorithm>

#include "platform/mapped_file.h"

namespace ombrel {

SharedBytes::SharedBytes(std::vector<std::uint8_t> bytes) {
  auto storage = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  // Still valid after the move below, which hands over ownership but leaves the vector where it
  // is.
  base_ = storage->data();
  size_ = storage->size();
  owner_ = std::move(storage);
}

std::optional<SharedBytes> SharedBytes::mapped(const std::filesystem::path& file) {
  std::shared_ptr<const MappedFile> mapping = MappedFile::open(file);
  if (!mapping) return std::nullopt;
  SharedBytes out;
  out.base_ = mapping->data();
  out.size_ = mapping->size();
  out.owner_ = std::move(mapping);
  return out;
}

SharedBytes SharedBytes::copy(std::span<const std::uint8_t> bytes) {
  return SharedBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

SharedBytes SharedBytes::copy(std::string_view bytes) {
  std::vector<std::uint8_t> out(bytes.size());
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return SharedBytes(std::move(out));
}

SharedBytes SharedBytes::slice(std::size_t offset, std::size_t count) const {
  SharedBytes out;
  offset = std::min(offset, size_);
  count = std::min(count, size_ - offset);
  // An empty slice takes no owner, so it does not keep the storage alive, and its `data()` is
  // null.
  if (count == 0) return out;
  out.owner_ = owner_;
  out.base_ = base_;
  out.offset_ = offset_ + offset;
  out.size_ = count;
  return out;
}

bool SharedBytes::operator==(const SharedBytes& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

}  // namespace ombrel
