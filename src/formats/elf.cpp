#include "formats/elf.h"

#include <algorithm>
#include <array>

#include "formats/byte_reader.h"
#include "base/whole_file.h"

namespace ombrel {

namespace {

constexpr std::array<std::uint8_t, 4> elfMagic = {0x7F, 'E', 'L', 'F'};
constexpr std::uint8_t class64 = 2;
constexpr std::uint8_t littleEndian = 1;
constexpr std::uint32_t programNote = 4;  // PT_NOTE
constexpr std::uint32_t sectionNote = 7;  // SHT_NOTE
constexpr std::int64_t programHeaderSize = 56;
constexpr std::int64_t sectionHeaderSize = 64;

std::int64_t alignedUp(std::int64_t value, std::int64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The build id's descriptor among the notes in [start, start + size), or nullopt.
std::optional<ElfImage::Range> findBuildID(const ByteReader& reader, std::uint64_t start,
                                           std::uint64_t size, std::uint64_t alignment) {
  const auto total = static_cast<std::uint64_t>(reader.count());
  if (start > total || size > total - start) return std::nullopt;
  // Notes are 4-aligned, or 8-aligned in a segment that says so.
  const std::int64_t align = alignment == 8 ? 8 : 4;
  // Offsets within the notes, whose start is aligned: each name follows its 12-byte header,
  // each descriptor and the next note start at the next aligned offset.
  const auto base = static_cast<std::int64_t>(start);
  const auto end = static_cast<std::int64_t>(size);
  std::int64_t offset = 0;
  while (offset + 12 <= end) {
    const auto nameSize = reader.u32(base + offset);
    const auto descriptorSize = reader.u32(base + offset + 4);
    const auto type = reader.u32(base + offset + 8);
    if (!nameSize || !descriptorSize || !type) return std::nullopt;
    const std::int64_t name = offset + 12;
    const std::int64_t descriptor = alignedUp(name + *nameSize, align);
    const std::int64_t next = alignedUp(descriptor + *descriptorSize, align);
    if (descriptor > end || descriptor + *descriptorSize > end) return std::nullopt;
    const auto owner = reader.bytes(base + name, *nameSize);
    constexpr std::array<std::uint8_t, 4> gnu = {'G', 'N', 'U', 0};
    if (*type == ElfImage::gnuBuildIDNote && owner &&
        std::equal(owner->begin(), owner->end(), gnu.begin(), gnu.end())) {
      if (*descriptorSize == 0) return std::nullopt;
      return ElfImage::Range{base + descriptor, base + descriptor + *descriptorSize};
    }
    offset = next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ElfImage> ElfImage::read(const std::filesystem::path& path) {
  // Far above any Wine loader; the notes sit near the start of the image anyway.
  constexpr std::uint64_t maxImageBytes = 256 * 1024 * 1024;
  auto bytes = readWholeFile(path, maxImageBytes);
  if (!bytes) return std::nullopt;
  return from(SharedBytes(std::move(*bytes)));
}

std::optional<ElfImage> ElfImage::from(SharedBytes bytes) {
  ElfImage image;
  image.data = std::move(bytes);
  const ByteReader reader{image.data};
  if (reader.count() < headerSize ||
      !std::equal(elfMagic.begin(), elfMagic.end(), image.data.begin())) {
    return std::nullopt;
  }
  if (image.data[4] != class64 || image.data[5] != littleEndian) return std::nullopt;
  const auto type = reader.u16(16);
  const auto machine = reader.u16(18);
  const auto programOffset = reader.u64(32);
  const auto sectionOffset = reader.u64(40);
  const auto programEntrySize = reader.u16(54);
  const auto programCount = reader.u16(56);
  const auto sectionEntrySize = reader.u16(58);
  const auto sectionCount = reader.u16(60);
  if (!type || !machine || !programOffset || !sectionOffset || !programEntrySize || !programCount ||
      !sectionEntrySize || !sectionCount) {
    return std::nullopt;
  }
  image.type = *type;
  image.machine = *machine;

  const auto total = static_cast<std::uint64_t>(reader.count());
  const auto tableFits = [&](std::uint64_t offset, std::uint16_t entrySize, std::uint16_t count,
                             std::int64_t minimumEntry) {
    if (count == 0) return true;
    if (entrySize < minimumEntry) return false;
    const std::uint64_t length = std::uint64_t{entrySize} * count;
    return offset <= total && length <= total - offset;
  };
  if (!tableFits(*programOffset, *programEntrySize, *programCount, programHeaderSize) ||
      !tableFits(*sectionOffset, *sectionEntrySize, *sectionCount, sectionHeaderSize)) {
    return std::nullopt;
  }

  for (std::uint16_t i = 0; i < *programCount && !image.buildID; ++i) {
    const auto header =
        static_cast<std::int64_t>(*programOffset + std::uint64_t{i} * *programEntrySize);
    if (reader.u32(header) != programNote) continue;
    const auto offset = reader.u64(header + 8);
    const auto size = reader.u64(header + 32);
    const auto alignment = reader.u64(header + 48);
    if (!offset || !size || !alignment) continue;
    image.buildID = findBuildID(reader, *offset, *size, *alignment);
  }
  for (std::uint16_t i = 0; i < *sectionCount && !image.buildID; ++i) {
    const auto header =
        static_cast<std::int64_t>(*sectionOffset + std::uint64_t{i} * *sectionEntrySize);
    if (reader.u32(header + 4) != sectionNote) continue;
    const auto offset = reader.u64(header + 24);
    const auto size = reader.u64(header + 32);
    const auto alignment = reader.u64(header + 48);
    if (!offset || !size || !alignment) continue;
    image.buildID = findBuildID(reader, *offset, *size, *alignment);
  }
  return image;
}

std::optional<std::vector<std::uint8_t>> ElfImage::buildIDBytes() const {
  if (!buildID) return std::nullopt;
  const auto bytes = ByteReader{data}.bytes(buildID->start, buildID->end - buildID->start);
  if (!bytes) return std::nullopt;
  return bytes->toVector();
}

std::optional<std::vector<std::uint8_t>> ElfImage::replacingBuildID(
    std::span<const std::uint8_t> replacement) const {
  if (!buildID || static_cast<std::int64_t>(replacement.size()) != buildID->end - buildID->start ||
      buildID->end > static_cast<std::int64_t>(data.size())) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> copy = data.toVector();
  std::copy(replacement.begin(), replacement.end(),
            copy.begin() + static_cast<std::ptrdiff_t>(buildID->start));
  return copy;
}

}  // namespace ombrel
