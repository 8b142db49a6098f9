#include "formats/macho.h"

#include <algorithm>

#include "base/whole_file.h"
#include "formats/byte_reader.h"
#include "formats/text_decoding.h"

namespace ombrel {

namespace {

constexpr std::int64_t uuidSize = 16;
constexpr std::int64_t minimumUUIDCommand = 24;
// Far above any program the app reads: the engine's loaders are a few megabytes.
constexpr std::uint64_t maxImageBytes = 256 * 1024 * 1024;

}  // namespace

std::optional<MachOImage> MachOImage::read(const std::filesystem::path& path) {
  auto bytes = readWholeFile(path, maxImageBytes);
  if (!bytes) return std::nullopt;
  return from(SharedBytes(std::move(*bytes)));
}

std::optional<MachOImage> MachOImage::from(SharedBytes bytes) {
  MachOImage image;
  image.data = std::move(bytes);
  const auto magic = image.u32(0);
  if (!magic || *magic != magic64) return std::nullopt;
  const auto cpu = image.u32(4);
  const auto fileType = image.u32(12);
  const auto commandCount = image.u32(16);
  const auto commandsSize = image.u32(20);
  if (!cpu || !fileType || !commandCount || !commandsSize) return std::nullopt;
  image.cpuType = static_cast<std::int32_t>(*cpu);
  image.fileType = *fileType;

  const std::int64_t commandsEnd = headerSize + *commandsSize;
  if (static_cast<std::int64_t>(image.data.size()) < commandsEnd) return std::nullopt;
  if (*commandCount > *commandsSize / 8) return std::nullopt;

  image.loadCommands.reserve(*commandCount);
  std::int64_t offset = headerSize;
  for (std::uint32_t i = 0; i < *commandCount; ++i) {
    const auto command = image.u32(offset);
    const auto size = image.u32(offset + 4);
    if (!command || !size || *size < 8 || offset + *size > commandsEnd) return std::nullopt;
    image.loadCommands.push_back({*command, offset, *size});
    offset += *size;
  }
  return image;
}

std::optional<std::uint32_t> MachOImage::u32(std::int64_t offset) const {
  return ByteReader{data}.u32(offset);
}

std::optional<std::uint64_t> MachOImage::u64(std::int64_t offset) const {
  const auto low = u32(offset);
  const auto high = offset <= INT64_MAX - 4 ? u32(offset + 4) : std::nullopt;
  if (!low || !high) return std::nullopt;
  return static_cast<std::uint64_t>(*high) << 32 | *low;
}

std::optional<std::string> MachOImage::name16(std::int64_t offset) const {
  const auto field = ByteReader{data}.bytes(offset, 16);
  if (!field) return std::nullopt;
  const auto* first = field->begin();
  const auto* zero = std::find(first, field->end(), std::uint8_t{0});
  return TextDecoding::utf8(std::span<const std::uint8_t>(first, zero));
}

std::optional<std::int64_t> MachOImage::uuidOffset() const {
  const auto command = std::find_if(loadCommands.begin(), loadCommands.end(),
                                    [](const LoadCommand& c) { return c.command == uuidCommand; });
  if (command == loadCommands.end() || command->size < minimumUUIDCommand) return std::nullopt;
  return command->offset + 8;
}

std::optional<UUID> MachOImage::uuid() const {
  const auto offset = uuidOffset();
  if (!offset) return std::nullopt;
  const auto bytes = ByteReader{data}.bytes(*offset, uuidSize);
  if (!bytes) return std::nullopt;
  UUID result;
  std::copy(bytes->begin(), bytes->end(), result.bytes.begin());
  return result;
}

std::optional<std::vector<std::uint8_t>> MachOImage::replacingUUID(const UUID& replacement) const {
  const auto offset = uuidOffset();
  if (!offset || *offset + uuidSize > static_cast<std::int64_t>(data.size())) return std::nullopt;
  std::vector<std::uint8_t> copy = data.toVector();
  std::copy(replacement.bytes.begin(), replacement.bytes.end(),
            copy.begin() + static_cast<std::ptrdiff_t>(*offset));
  return copy;
}

std::optional<MachOImage::Range> MachOImage::sectionRange(std::string_view segment,
                                                          std::string_view section) const {
  const auto length = static_cast<std::int64_t>(data.size());
  for (const LoadCommand& command : loadCommands) {
    if (command.command != segmentCommand64 || command.size < segmentCommandSize) continue;
    if (name16(command.offset + 8) != segment) continue;
    const auto count = u32(command.offset + 64);
    if (!count || *count < 1 || command.size < segmentCommandSize + sectionHeaderSize * *count) {
      continue;
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
      const std::int64_t header = command.offset + segmentCommandSize + sectionHeaderSize * i;
      const auto sectionName = name16(header);
      const auto segmentName = name16(header + 16);
      if (!sectionName || !segmentName || *sectionName != section || *segmentName != segment) {
        continue;
      }
      const auto size = u64(header + 40);
      const auto offset = u32(header + 48);
      if (!size || !offset) return std::nullopt;
      // The first match decides, even when its range is bad.
      if (*size > static_cast<std::uint64_t>(length) ||
          *offset + *size > static_cast<std::uint64_t>(length)) {
        return std::nullopt;
      }
      return Range{*offset, static_cast<std::int64_t>(*offset + *size)};
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> MachOImage::infoPlistData() const {
  const auto range = sectionRange("__TEXT", "__info_plist");
  if (!range) return std::nullopt;
  const auto* first = data.begin() + range->start;
  const auto* last = data.begin() + range->end;
  while (last != first && *(last - 1) == 0) --last;
  if (last == first) return std::nullopt;
  return std::vector<std::uint8_t>(first, last);
}

std::optional<PropertyList::Dictionary> MachOImage::infoPlist() const {
  const auto bytes = infoPlistData();
  if (!bytes) return std::nullopt;
  auto root = PropertyList::parse(*bytes);
  if (!root) return std::nullopt;
  auto* dictionary = std::get_if<PropertyList::Dictionary>(&root->value);
  if (dictionary == nullptr) return std::nullopt;
  return std::move(*dictionary);
}

}  // namespace ombrel
