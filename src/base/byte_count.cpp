/*
 * Writes byte counts as text in decimal units, in steps of 1000, and adds counts without wrapping.
 * fileText() takes off the sign and passes the unsigned magnitude to positive(), which picks the
 * unit and lets number() write the digits.
 */
#include "base/byte_count.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace ombrel::ByteCount {

namespace {

struct Unit {
  std::string_view name;
  int decimals;
};

constexpr std::array<Unit, 6> units{
    {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

// The value rounded to `decimals` places, trailing zeros and a bare point dropped.
std::string number(double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string text(buffer, result.ptr);
  // Only text with a point may lose zeros, or "100" would shrink to "1".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string positive(std::uint64_t bytes) {
  if (bytes == 0) return "0 bytes";
  if (bytes == 1) return "1 byte";
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  double value = static_cast<double>(bytes);
  for (std::size_t i = 0; i < units.size(); ++i) {
    value /= 1000.0;
    const double scale = std::pow(10.0, units[i].decimals);
    const double rounded = std::round(value * scale) / scale;
    // The rounded value is compared, so 999,999 bytes read "1 MB" and not "1000 KB": 999.999
    // rounds to 1000, and the next unit gives 1.0. The last unit takes whatever remains; a
    // magnitude of 2^63 gives "9.22 EB".
    if (rounded < 1000.0 || i + 1 == units.size()) {
      return number(rounded, units[i].decimals) + " " + std::string(units[i].name);
    }
  }
  return {};
}

}  // namespace

std::string fileText(std::int64_t bytes) {
  if (bytes < 0) {
    // Two's complement: the magnitude of the lowest value still fits an unsigned word.
    return "-" + positive(0 - static_cast<std::uint64_t>(bytes));
  }
  return positive(static_cast<std::uint64_t>(bytes));
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum overflows only when both numbers have the same sign, so the sign of `b` tells which
  // limit was passed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

}  // namespace ombrel::ByteCount
