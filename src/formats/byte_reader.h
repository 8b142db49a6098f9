// Little-endian reads over an immutable byte buffer that never pass its end: a read that
// would gives an absent result instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/shared_bytes.h"

namespace ombrel {

struct ByteReader {
  // Bytes up to a zero byte, and the offset just after that zero byte.
  struct Terminated {
    SharedBytes bytes;
    std::int64_t next = 0;
    bool operator==(const Terminated&) const = default;
  };

  // Text of UTF-16LE units up to a zero unit, and the offset after it (or the limit).
  struct Text {
    std::string text;
    std::int64_t next = 0;
    bool operator==(const Text&) const = default;
  };

  // Offsets count from the first byte of this buffer, also when it is a slice of a larger one.
  SharedBytes data;

  std::int64_t count() const { return static_cast<std::int64_t>(data.size()); }

  std::optional<std::uint8_t> u8(std::int64_t offset) const;
  std::optional<std::uint16_t> u16(std::int64_t offset) const;
  std::optional<std::uint32_t> u32(std::int64_t offset) const;
  std::optional<std::int32_t> i32(std::int64_t offset) const;
  std::optional<std::uint64_t> u64(std::int64_t offset) const;
  std::optional<std::int64_t> i64(std::int64_t offset) const;

  // `count` bytes from `offset`, as a view sharing the buffer.
  std::optional<SharedBytes> bytes(std::int64_t offset, std::int64_t count) const;

  // The bytes from `offset` up to the first zero byte before `limit` (or the end).
  std::optional<Terminated> zeroTerminated(std::int64_t offset,
                                           std::optional<std::int64_t> limit = std::nullopt) const;

  // UTF-16LE units from `from` up to a zero unit or `to` (cut to the end); an unpaired
  // surrogate becomes U+FFFD.
  std::optional<Text> utf16String(std::int64_t from, std::int64_t to) const;

 private:
  bool fits(std::int64_t offset, std::int64_t width) const {
    return offset >= 0 && width <= count() && offset <= count() - width;
  }
};

}  // namespace ombrel
