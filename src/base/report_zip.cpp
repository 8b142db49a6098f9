/*
 * Builds a zip archive in one buffer: first each entry's local header and data, then the central
 * directory that repeats the metadata and points back to each header, then the end record. The
 * first pass notes offsets and checksums that the second reads by index, so both must visit the
 * entries in the same order. Numbers are written low byte first, whatever the machine's own order.
 */
#include "base/report_zip.h"

#include <array>

namespace ombrel::ReportZip {

namespace {

// Computed at compile time: the CRC step for each byte value, lowest bit first. For 128, seven
// shifts leave 1 and the eighth gives 0xEDB88320, which is table[128].
constexpr std::array<std::uint32_t, 256> crcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[i] = value;
  }
  return table;
}();

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

void putBytes(std::vector<std::uint8_t>& out, const std::string& name) {
  out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

// Empty input gives 0, as the two inversions cancel out.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) value = crcTable[(value ^ byte) & 0xFF] ^ (value >> 8);
  return value ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> archive(const std::vector<Entry>& entries) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> crcs;
  offsets.reserve(entries.size());
  crcs.reserve(entries.size());
  for (const Entry& entry : entries) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    crcs.push_back(crc32(entry.data));
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    put32(out, 0x04034B50);
    put16(out, versionNeeded);
    put16(out, flags);
    put16(out, method);
    put16(out, dosTime);
    put16(out, dosDate);
    put32(out, crcs.back());
    // Stored data has the same compressed and uncompressed size, so the value is written twice.
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<std::uint16_t>(entry.name.size()));
    put16(out, 0);
    putBytes(out, entry.name);
    out.insert(out.end(), entry.data.begin(), entry.data.end());
  }
  const auto directoryStart = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    put32(out, 0x02014B50);
    put16(out, versionMadeBy);
    put16(out, versionNeeded);
    put16(out, flags);
    put16(out, method);
    put16(out, dosTime);
    put16(out, dosDate);
    put32(out, crcs[i]);
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<std::uint16_t>(entry.name.size()));
    put16(out, 0);  // extra field
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    // The Unix mode belongs in the upper 16 bits: 0100644 is 0x81A4 and is written as 0x81A40000.
    put32(out, static_cast<std::uint32_t>(fileMode) << 16);
    put32(out, offsets[i]);
    putBytes(out, entry.name);
  }
  // Must be taken before the end record is appended, or the size would count that record's bytes
  // too.
  const auto directorySize = static_cast<std::uint32_t>(out.size()) - directoryStart;
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  // The count for this disk and the count for the whole archive, equal because there is one disk.
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, directorySize);
  put32(out, directoryStart);
  put16(out, 0);
  return out;
}

}  // namespace ombrel::ReportZip
