// The zip archive a report's logs travel in, written in memory: every entry stored without
// compression, with one fixed date, version and file mode and no extra fields or comment, so
// the same entries always give the same bytes. No ZIP64: fewer than 65,536 entries, names
// and entries below 4 GiB; the report logs stay far below.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ombrel::ReportZip {

struct Entry {
  // Written unchanged as its UTF-8 bytes.
  std::string name;
  std::vector<std::uint8_t> data;
  bool operator==(const Entry&) const = default;
};

inline constexpr std::uint16_t dosDate = 0x5C21;  // 1 January 2026
inline constexpr std::uint16_t dosTime = 0x0000;
inline constexpr std::uint16_t versionMadeBy = 0x0314;  // Unix, 2.0
inline constexpr std::uint16_t versionNeeded = 0x000A;  // 1.0
inline constexpr std::uint16_t method = 0;              // stored
inline constexpr std::uint16_t flags = 0x0800;          // names are UTF-8
inline constexpr std::uint16_t fileMode = 0100644;

// CRC-32/ISO-HDLC, the zip format's checksum.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> archive(const std::vector<Entry>& entries);

}  // namespace ombrel::ReportZip
