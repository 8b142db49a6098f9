// Thin 64-bit little-endian Mach-O images: header, load commands, the build's UUID and the
// Info.plist embedded in "__TEXT", and a copy of the image with another UUID.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.h"
#include "formats/property_list.h"
#include "formats/shared_bytes.h"

namespace ombrel {

struct MachOImage {
  static constexpr std::uint32_t magic64 = 0xFEEDFACF;
  static constexpr std::int32_t cpuTypeX86_64 = 0x01000007;
  static constexpr std::int32_t cpuTypeARM64 = 0x0100000C;
  static constexpr std::uint32_t segmentCommand64 = 25;  // LC_SEGMENT_64
  static constexpr std::uint32_t uuidCommand = 27;       // LC_UUID
  static constexpr std::int64_t headerSize = 32;
  static constexpr std::int64_t segmentCommandSize = 72;
  static constexpr std::int64_t sectionHeaderSize = 80;

  struct LoadCommand {
    std::uint32_t command = 0;
    std::int64_t offset = 0;  // where the command starts in `data`
    std::int64_t size = 0;    // its cmdsize
    bool operator==(const LoadCommand&) const = default;
  };

  // Byte offsets [start, end) of `data`.
  struct Range {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const Range&) const = default;
  };

  SharedBytes data;
  std::int32_t cpuType = 0;
  std::uint32_t fileType = 0;
  std::vector<LoadCommand> loadCommands;

  // Absent when the file cannot be read or is not a thin 64-bit little-endian image.
  static std::optional<MachOImage> read(const std::filesystem::path& path);
  static std::optional<MachOImage> from(SharedBytes data);

  std::optional<std::uint32_t> u32(std::int64_t offset) const;
  std::optional<std::uint64_t> u64(std::int64_t offset) const;
  // A 16-byte name field: up to the first zero byte, or all 16 bytes.
  std::optional<std::string> name16(std::int64_t offset) const;

  // Only the first LC_UUID counts; one shorter than 24 bytes gives no UUID.
  std::optional<std::int64_t> uuidOffset() const;
  std::optional<UUID> uuid() const;
  // A copy of `data` with the 16 UUID bytes replaced; `data` is unchanged.
  std::optional<std::vector<std::uint8_t>> replacingUUID(const UUID& uuid) const;

  std::optional<Range> sectionRange(std::string_view segment, std::string_view section) const;
  // "__TEXT","__info_plist" without its trailing zero bytes.
  std::optional<std::vector<std::uint8_t>> infoPlistData() const;
  // Only a dictionary at the root is accepted.
  std::optional<PropertyList::Dictionary> infoPlist() const;
};

}  // namespace ombrel
