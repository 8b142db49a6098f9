// Writes Battle.net agent product databases for tests: the protocol-buffers records the
// agent keeps, each with its install id, product code, Windows path and play region.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::testing::BattlenetDatabase {

// Takes seven bits at a time, lowest first, and sets the high bit while more follow: 300 becomes
// AC 02. Testing after the first byte lets 0 still come out as one byte.
inline std::string varint(std::uint64_t value) {
  std::string out;
  do {
    std::uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (value != 0);
  return out;
}

// The key's low three bits are 2, for a payload that follows its own length, so field(1, "ab")
// gives 0A 02 61 62.
inline std::string field(int number, const std::string& payload) {
  return varint(static_cast<std::uint64_t>(number) << 3 | 2) + varint(payload.size()) + payload;
}

inline std::string number(int number, std::uint64_t value) {
  return varint(static_cast<std::uint64_t>(number) << 3) + varint(value);
}

struct Record {
  std::optional<std::string> uid;
  std::optional<std::string> code;
  std::optional<std::string> path;
  std::optional<std::string> region;
};

// A member with no value is left out, not written empty; field 3 is written even then, since it
// holds number 5.
inline std::string record(const Record& r) {
  std::string settings;
  if (r.path) settings += field(1, *r.path);
  if (r.region) settings += field(2, *r.region);
  std::string body;
  if (r.uid) body += field(1, *r.uid);
  if (r.code) body += field(2, *r.code);
  return body + field(3, settings + number(5, 1));
}

// Takes records already encoded by record() and keeps their order.
inline std::vector<std::uint8_t> database(const std::vector<std::string>& records) {
  std::string bytes = number(1, 7);
  for (const auto& r : records) bytes += field(2, r);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

inline std::string text(const std::vector<std::string>& records) {
  const auto bytes = database(records);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace ombrel::testing::BattlenetDatabase
