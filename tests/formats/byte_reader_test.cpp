#include "formats/byte_reader.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ombrel {
namespace {

ByteReader readerOf(std::string_view bytes) { return ByteReader{SharedBytes::copy(bytes)}; }

TEST(ByteReader, FixedWidthReadsStopAtTheEnd) {
  ByteReader reader = readerOf(std::string_view("\x01\x02\x03\x04\x05\x06\x07\x08\xFF", 9));
  EXPECT_EQ(reader.count(), 9);
  EXPECT_EQ(reader.u8(8), 0xFF);
  EXPECT_EQ(reader.u8(9), std::nullopt);
  EXPECT_EQ(reader.u16(0), 0x0201);
  EXPECT_EQ(reader.u16(8), std::nullopt);
  // The last four bytes are readable, one further is not.
  EXPECT_EQ(reader.u32(5), 0xFF080706u);
  EXPECT_EQ(reader.u32(6), std::nullopt);
  EXPECT_EQ(reader.i32(5), static_cast<std::int32_t>(0xFF080706u));
  EXPECT_EQ(reader.u64(0), 0x0807060504030201ull);
  EXPECT_EQ(reader.u64(1), 0xFF08070605040302ull);
  EXPECT_EQ(reader.u64(2), std::nullopt);
  EXPECT_LT(*reader.i64(1), 0);
  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{-4}, INT64_MIN, INT64_MAX}) {
    EXPECT_EQ(reader.u8(bad), std::nullopt) << bad;
    EXPECT_EQ(reader.u32(bad), std::nullopt) << bad;
    EXPECT_EQ(reader.u64(bad), std::nullopt) << bad;
  }
}

TEST(ByteReader, EmptyBufferReadsNothing) {
  ByteReader reader;
  EXPECT_EQ(reader.count(), 0);
  EXPECT_EQ(reader.u8(0), std::nullopt);
  EXPECT_EQ(reader.bytes(0, 0), SharedBytes());
  EXPECT_EQ(reader.zeroTerminated(0), std::nullopt);
  EXPECT_EQ(reader.utf16String(0, 10), (ByteReader::Text{"", 0}));
}

TEST(ByteReader, BytesAreViewsWithBoundsChecked) {
  ByteReader reader = readerOf("abcdef");
  auto middle = reader.bytes(2, 3);
  ASSERT_TRUE(middle);
  EXPECT_EQ(*middle, SharedBytes::copy("cde"));
  EXPECT_EQ(reader.bytes(6, 0), SharedBytes());
  EXPECT_EQ(reader.bytes(4, 3), std::nullopt);
  EXPECT_EQ(reader.bytes(-1, 2), std::nullopt);
  EXPECT_EQ(reader.bytes(1, -1), std::nullopt);
  EXPECT_EQ(reader.bytes(1, INT64_MAX), std::nullopt);

  // Offsets of a reader over a slice count from the slice's first byte.
  ByteReader inner{*middle};
  EXPECT_EQ(inner.count(), 3);
  EXPECT_EQ(inner.u8(0), 'c');
  EXPECT_EQ(inner.u8(3), std::nullopt);
}

TEST(ByteReader, ZeroTerminatedNeedsItsTerminator) {
  struct Case {
    std::string_view bytes;
    std::int64_t offset;
    std::optional<std::int64_t> limit;
    std::optional<std::string_view> text;
    std::int64_t next;
  };
  const Case cases[] = {
      {std::string_view("AB\0", 3), 0, std::nullopt, "AB", 3},
      {"AB", 0, std::nullopt, std::nullopt, 0},
      {std::string_view("\0", 1), 0, std::nullopt, "", 1},
      {std::string_view("AB\0CD\0", 6), 3, std::nullopt, "CD", 6},
      // The limit cuts the search short, and a limit past the end is the end.
      {std::string_view("ABC\0", 4), 0, 3, std::nullopt, 0},
      {std::string_view("ABC\0", 4), 0, 100, "ABC", 4},
      {std::string_view("AB\0", 3), 3, std::nullopt, std::nullopt, 0},
      {std::string_view("AB\0", 3), -1, std::nullopt, std::nullopt, 0},
      {std::string_view("AB\0", 3), 1, 1, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    auto result = readerOf(c.bytes).zeroTerminated(c.offset, c.limit);
    if (!c.text) {
      EXPECT_EQ(result, std::nullopt) << c.offset;
      continue;
    }
    ASSERT_TRUE(result) << c.offset;
    EXPECT_EQ(result->bytes, SharedBytes::copy(*c.text));
    EXPECT_EQ(result->next, c.next);
  }
}

TEST(ByteReader, UTF16StringStopsAtZeroUnitOrLimit) {
  struct Case {
    std::string_view bytes;
    std::int64_t from;
    std::int64_t to;
    std::optional<ByteReader::Text> expected;
  };
  const Case cases[] = {
      {std::string_view("A\0B\0\0\0C\0", 8), 0, 8, ByteReader::Text{"AB", 6}},
      {std::string_view("A\0B", 3), 0, 3, ByteReader::Text{"A", 3}},
      {std::string_view("A\0B\0", 4), 0, 100, ByteReader::Text{"AB", 4}},
      {std::string_view("A\0B\0", 4), 2, 2, ByteReader::Text{"", 2}},
      {std::string_view("A\0B\0", 4), 2, 1, std::nullopt},
      {std::string_view("A\0B\0", 4), -2, 4, std::nullopt},
      {std::string_view("A\0B\0", 4), 6, 10, std::nullopt},
      // A lone high surrogate, then a proper pair for U+1F600.
      {std::string_view("\x00\xD8"
                        "A\0"
                        "\x3D\xD8\x00\xDE",
                        8),
       0, 8,
       ByteReader::Text{"\xEF\xBF\xBD"
                        "A"
                        "\xF0\x9F\x98\x80",
                        8}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readerOf(c.bytes).utf16String(c.from, c.to), c.expected) << c.from << " " << c.to;
  }
}

}  // namespace
}  // namespace ombrel
