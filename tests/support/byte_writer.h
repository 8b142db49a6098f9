// Appending little-endian numbers and fixed-width names to a byte buffer, for the tests that
// build binary files (Mach-O, Steam's appinfo) in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ombrel::testing {

inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void putU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  putU32(out, static_cast<std::uint32_t>(value));
  putU32(out, static_cast<std::uint32_t>(value >> 32));
}

// A name in a zero-padded field of 16 bytes, as Mach-O segment and section names are.
inline void putName(std::vector<std::uint8_t>& out, std::string_view name) {
  std::vector<std::uint8_t> field(16, 0);
  std::copy(name.begin(), name.end(), field.begin());
  out.insert(out.end(), field.begin(), field.end());
}

}  // namespace ombrel::testing
