// Byte counts in words, the way the desktop shows file sizes: decimal units, adaptive
// precision, no exact byte count.
#pragma once

#include <cstdint>
#include <string>

namespace ombrel::ByteCount {

// "0 bytes", "1 byte", "999 bytes", "2 KB", "12.3 MB", "1.5 GB", "15 GB", "1.23 TB": kilobytes
// without decimals, megabytes with one, larger units with two, trailing zeros dropped, and a
// value that rounds to 1000 moved to the next unit.
std::string fileText(std::int64_t bytes);

// a + b, held at the 64-bit limits instead of overflowing, so a free-space need made of
// outside numbers (a release's size, a game's) never wraps to something small.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);

}  // namespace ombrel::ByteCount
