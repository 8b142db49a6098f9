#include "formats/shared_bytes.h"

#include <algorithm>

namespace ombrel {

SharedBytes::SharedBytes(std::vector<std::uint8_t> bytes)
    : storage_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))),
      size_(storage_->size()) {}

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
  if (count == 0) return out;
  out.storage_ = storage_;
  out.offset_ = offset_ + offset;
  out.size_ = count;
  return out;
}

bool SharedBytes::operator==(const SharedBytes& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

}  // namespace ombrel
