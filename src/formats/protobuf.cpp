/*
 * Cuts a buffer into fields by the Protocol Buffers wire format. `split` does the parsing and
 * yields views into its input; `fields` copies them into values that own their bytes, and
 * `Value::messageFields` sends a payload through `fields` again for one more level. `texts` walks
 * nested messages on the views alone and copies only the texts it reports. Parsing is all or
 * nothing: one bad tag, length or cut-off value means the buffer is not a message, which is how
 * nested messages are told from opaque bytes.
 */
#include "formats/protobuf.h"

#include <cstring>
#include <string_view>

#include "formats/text_decoding.h"

namespace ombrel::ProtobufScan {

namespace {

// A field whose length-delimited payload is still a view into the scanned bytes, so nested
// messages are walked without copying them.
struct RawField {
  std::int64_t number = 0;
  std::uint8_t wireType = 0;
  std::uint64_t scalar = 0;
  std::span<const std::uint8_t> bytes;
};

// Seven bits per byte, lowest group first, with the high bit meaning that more follow: AC 02 gives
// 0x2C + (2 << 7) = 300. A failure can leave `pos` partly advanced, so callers give up the whole
// buffer.
std::optional<std::uint64_t> readVarint(std::span<const std::uint8_t> data, std::size_t& pos) {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos >= data.size()) return std::nullopt;
    const std::uint8_t byte = data[pos++];
    // The tenth byte carries only bit 63.
    if (i == 9 && byte > 1) return std::nullopt;
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

// Unchecked: the caller must know that `count` bytes remain at `pos`.
std::uint64_t littleEndian(std::span<const std::uint8_t> data, std::size_t pos, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | data[pos + static_cast<std::size_t>(i)];
  }
  return value;
}

// An empty buffer gives an empty list, not an absent one, so `messageFields` and `texts` test for
// that themselves.
std::optional<std::vector<RawField>> split(std::span<const std::uint8_t> data) {
  std::vector<RawField> out;
  std::size_t pos = 0;
  while (pos < data.size()) {
    const auto tag = readVarint(data, pos);
    // Below 8 the field number would be 0, which is invalid; the 32-bit cap keeps numbers within
    // 2^29 - 1. Tag 0x12, for example, is field 2 with wire type 2.
    if (!tag || *tag < 8 || *tag > 0xFFFFFFFFULL) return std::nullopt;
    RawField field;
    field.number = static_cast<std::int64_t>(*tag >> 3);
    field.wireType = static_cast<std::uint8_t>(*tag & 7);
    const std::size_t left = data.size() - pos;
    switch (field.wireType) {
      case 0: {
        const auto value = readVarint(data, pos);
        if (!value) return std::nullopt;
        field.scalar = *value;
        break;
      }
      case 1:
        if (left < 8) return std::nullopt;
        field.scalar = littleEndian(data, pos, 8);
        pos += 8;
        break;
      case 2: {
        const auto length = readVarint(data, pos);
        // Compared with what remains after the length itself, not added to `pos`, since a 64-bit
        // length could wrap the sum.
        if (!length || *length > data.size() - pos) return std::nullopt;
        field.bytes = data.subspan(pos, static_cast<std::size_t>(*length));
        pos += static_cast<std::size_t>(*length);
        break;
      }
      case 5:
        if (left < 4) return std::nullopt;
        field.scalar = littleEndian(data, pos, 4);
        pos += 4;
        break;
      default:  // groups and undefined wire types
        return std::nullopt;
    }
    out.push_back(field);
  }
  return out;
}

// One pass that stops at the first byte that rules the bytes out, so a long nested message is
// not scanned to its end before it is split.
// One pass that stops at the first byte that rules the bytes out, so a long nested message is
// not scanned to its end before it is split.
bool isText(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t byte = bytes[i];
    if (byte < 0x80) {
      // Tabs and line breaks are refused too, so a multi-line string does not count as text.
      if (byte < 0x20 || byte == 0x7F) return false;
      ++i;
      continue;
    }
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    if (length > bytes.size() - i || !TextDecoding::isValidUTF8(bytes.subspan(i, length))) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> Value::varintValue() const {
  if (const auto* varint = std::get_if<Varint>(&payload)) return varint->value;
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> Value::bytesValue() const {
  if (const auto* bytes = std::get_if<Bytes>(&payload)) return bytes->value;
  return std::nullopt;
}

std::optional<std::string> Value::textValue() const {
  if (const auto* bytes = std::get_if<Bytes>(&payload)) return text(bytes->value);
  return std::nullopt;
}

std::optional<std::vector<Field>> Value::messageFields() const {
  const auto* bytes = std::get_if<Bytes>(&payload);
  if (bytes == nullptr) return std::nullopt;
  auto split = fields(bytes->value);
  if (!split || split->empty()) return std::nullopt;
  return split;
}

std::optional<std::vector<Field>> fields(std::span<const std::uint8_t> bytes) {
  const auto raw = split(bytes);
  if (!raw) return std::nullopt;
  std::vector<Field> out;
  out.reserve(raw->size());
  for (const RawField& field : *raw) {
    Value value;
    switch (field.wireType) {
      case 0:
        value.payload = Value::Varint{field.scalar};
        break;
      case 1:
        value.payload = Value::Fixed64{field.scalar};
        break;
      case 2:
        value.payload = Value::Bytes{{field.bytes.begin(), field.bytes.end()}};
        break;
      // Only wire type 5 gets here, as `split` rejects the others; it read four bytes, so the cast
      // loses nothing.
      default:
        value.payload = Value::Fixed32{static_cast<std::uint32_t>(field.scalar)};
        break;
    }
    out.push_back({field.number, std::move(value)});
  }
  return out;
}

std::optional<std::string> text(std::span<const std::uint8_t> bytes) {
  if (!isText(bytes)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<Text> texts(std::span<const std::uint8_t> bytes, std::int64_t maxDepth) {
  std::vector<Text> found;
  auto top = split(bytes);
  if (!top) return found;

  // An explicit stack rather than recursion: the caller's depth limit need not be small.
  struct Level {
    std::vector<RawField> fields;
    std::size_t next = 0;
  };
  std::vector<Level> levels;
  levels.push_back({std::move(*top), 0});
  // Field numbers leading to the top level of the stack. The root has none, so `path` stays one
  // shorter than `levels`, and popping the root finds it empty.
  std::vector<std::int64_t> path;

  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.fields.size()) {
      levels.pop_back();
      if (!path.empty()) path.pop_back();
      continue;
    }
    const RawField field = level.fields[level.next++];
    if (field.wireType != 2 || field.bytes.empty()) continue;
    // Tested before splitting, because short texts can also parse as messages: "(A" is 28 41,
    // which splits into field 5 with the varint 65.
    if (isText(field.bytes)) {
      std::vector<std::int64_t> textPath = path;
      textPath.push_back(field.number);
      found.push_back(
          {std::move(textPath),
           std::string(reinterpret_cast<const char*>(field.bytes.data()), field.bytes.size())});
      continue;
    }
    // A text inside this payload would have a path of at least path.size() + 2 numbers. With
    // maxDepth 2, messages in the root are opened but those inside them are not.
    if (static_cast<std::int64_t>(path.size()) + 1 >= maxDepth) continue;
    auto nested = split(field.bytes);
    if (!nested || nested->empty()) continue;
    path.push_back(field.number);
    levels.push_back({std::move(*nested), 0});  // `level` is not used past this point
  }
  return found;
}

}  // namespace ombrel::ProtobufScan
