/*
 * Feeds hand-built property replies, each made of bytes, an item format and an item count, to the
 * decoders. No X server is involved. A wrong format or a count that runs past the bytes must give
 * nothing.
 */
#include "platform/x11_window_properties.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ombrel {
namespace {

using namespace X11WindowProperties;

std::vector<std::uint8_t> longs(std::initializer_list<long> values) {
  // Xlib hands over format 32 items as C longs, 8 bytes apiece on 64-bit Linux, so the bytes are
  // laid out that way.
  std::vector<std::uint8_t> bytes(values.size() * sizeof(long));
  std::size_t at = 0;
  for (const long value : values) {
    std::memcpy(bytes.data() + at, &value, sizeof(long));
    at += sizeof(long);
  }
  return bytes;
}

TEST(X11WindowProperties, CardinalsComeAsLongsAndShortRepliesGiveNothing) {
  const auto bytes = longs({12345, 0x4000001, 7});
  EXPECT_EQ(cardinals({bytes, 32, 3}), (std::vector<std::uint32_t>{12345, 0x4000001, 7}));
  EXPECT_TRUE(cardinals({bytes, 32, 4}).empty()) << "more items than bytes";
  EXPECT_TRUE(cardinals({bytes, 8, 3}).empty()) << "another format";
  EXPECT_EQ(pid({bytes, 32, 3}), 12345);
  const auto zero = longs({0});
  EXPECT_FALSE(pid({zero, 32, 1}));
  // 2147483647 still fits a signed 32-bit int, yet it is refused as a process id.
  const auto huge = longs({0x7FFFFFFF});
  EXPECT_FALSE(pid({huge, 32, 1}));
}

TEST(X11WindowProperties, TheWindowClassIsItsInstanceName) {
  const auto text = [](const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
  };
  // Lengths are spelled out because a string built from a bare literal would stop at its first
  // NUL. An empty instance name gives nothing; Wine is not used in its place.
  const std::pair<std::string, std::optional<std::string>> table[] = {
      {std::string("game.exe\0Wine\0", 14), "game.exe"},
      {std::string("no-nul"), "no-nul"},
      {std::string("\0Wine\0", 6), std::nullopt},
      {std::string("bad\x01name\0", 9), std::nullopt},
      {std::string("\xff\xfe\0", 3), std::nullopt},
      {std::string("caf\xc3\xa9\0", 6), "caf\u00e9"},
  };
  for (const auto& [raw, expected] : table) {
    const auto bytes = text(raw);
    EXPECT_EQ(windowClass({bytes, 8, bytes.size()}), expected);
  }
  const auto bytes = text("abc");
  EXPECT_FALSE(windowClass({bytes, 8, 10})) << "a count past the bytes";
}

}  // namespace
}  // namespace ombrel
