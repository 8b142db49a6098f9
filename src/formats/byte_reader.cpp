/*
 * Reads little-endian integers, byte ranges and strings at absolute offsets of a shared buffer.
 * The reader keeps no position: a string result carries the offset where reading stopped, which a
 * caller can use for its next read. Ranges are checked before memory is touched, and one that does
 * not fit gives nullopt.
 */
#include "formats/byte_reader.h"

#include <algorithm>

#include "formats/text_decoding.h"

namespace ombrel {

namespace {

// Does no bounds check, so callers test the range first. Building from the last byte down works
// for any alignment and host byte order: 34 12 gives 0x12, then 0x1234.
template <typename T>
T readLittleEndian(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (std::size_t i = sizeof(T); i > 0; --i) value = (value << 8) | p[i - 1];
  return static_cast<T>(value);
}

}  // namespace

std::optional<std::uint8_t> ByteReader::u8(std::int64_t offset) const {
  if (!fits(offset, 1)) return std::nullopt;
  return data[static_cast<std::size_t>(offset)];
}

std::optional<std::uint16_t> ByteReader::u16(std::int64_t offset) const {
  if (!fits(offset, 2)) return std::nullopt;
  return readLittleEndian<std::uint16_t>(data.data() + offset);
}

std::optional<std::uint32_t> ByteReader::u32(std::int64_t offset) const {
  if (!fits(offset, 4)) return std::nullopt;
  return readLittleEndian<std::uint32_t>(data.data() + offset);
}

std::optional<std::int32_t> ByteReader::i32(std::int64_t offset) const {
  auto value = u32(offset);
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<std::uint64_t> ByteReader::u64(std::int64_t offset) const {
  if (!fits(offset, 8)) return std::nullopt;
  return readLittleEndian<std::uint64_t>(data.data() + offset);
}

std::optional<std::int64_t> ByteReader::i64(std::int64_t offset) const {
  auto value = u64(offset);
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

std::optional<SharedBytes> ByteReader::bytes(std::int64_t offset, std::int64_t count) const {
  // A negative count must stop here; as a size_t it would become a huge length.
  if (count < 0 || !fits(offset, count)) return std::nullopt;
  return data.slice(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

std::optional<ByteReader::Terminated> ByteReader::zeroTerminated(
    std::int64_t offset, std::optional<std::int64_t> limit) const {
  // The limit is an absolute end offset, not a length.
  std::int64_t end = limit ? std::min(*limit, count()) : count();
  if (offset < 0 || offset >= end) return std::nullopt;
  const std::uint8_t* first = data.data() + offset;
  const std::uint8_t* last = data.data() + end;
  const std::uint8_t* zero = std::find(first, last, std::uint8_t{0});
  if (zero == last) return std::nullopt;
  auto length = static_cast<std::size_t>(zero - first);
  // With 41 42 00 at offset 4, the slice has 2 bytes and the next offset is 7.
  return Terminated{data.slice(static_cast<std::size_t>(offset), length),
                    offset + static_cast<std::int64_t>(length) + 1};
}

std::optional<ByteReader::Text> ByteReader::utf16String(std::int64_t from, std::int64_t to) const {
  std::int64_t limit = std::min(to, count());
  if (from < 0 || limit < from) return std::nullopt;
  std::u16string units;
  std::int64_t position = from;
  while (limit - position >= 2) {
    auto unit = static_cast<char16_t>(readLittleEndian<std::uint16_t>(data.data() + position));
    position += 2;
    if (unit == 0) return Text{TextDecoding::utf16(units), position};
    units.push_back(unit);
  }
  // Unlike in zeroTerminated, a missing terminator is no failure. The range 10 to 15 yields the
  // units at 10 and 12, drops the odd byte at 14 and returns 15.
  return Text{TextDecoding::utf16(units), limit};
}

}  // namespace ombrel
