/*
 * Feeds hand-built wire bytes to the protobuf scanner and compares what it splits out, field by
 * field and then as texts found inside nested messages. Small helpers build the input from tags,
 * one-byte lengths and payloads, and the tests nest them to make messages inside messages. Refusal
 * shows differently by call: the field splitter gives no value at all for malformed input, while
 * the text walk gives an empty list. The last test reads a real sample file and is skipped where
 * it is absent.
 */
#include "formats/protobuf.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/whole_file.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using namespace ProtobufScan;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The left side is taken by value, so a chain of + grows its own copy and leaves the named
// operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A length-delimited field: tag, one-byte length, payload.
Bytes lengthField(std::uint8_t number, const Bytes& payload) {
  // The tag is the field number shifted by three, with wire type 2 in the low bits: field 1 gives
  // 0x0A, field 5 gives 0x2A. Tag and length are one byte each, so this holds for numbers 1 to 15
  // and payloads up to 127 bytes; beyond that the high bit would mean that another byte follows.
  return Bytes{static_cast<std::uint8_t>(number << 3 | 2),
               static_cast<std::uint8_t>(payload.size())} +
         payload;
}

Field varintField(std::int64_t number, std::uint64_t value) {
  return {number, Value{Value::Varint{value}}};
}

TEST(ProtobufScan, SplitsFields) {
  // An expected nullopt means the input is refused; an empty vector means it is valid and holds no
  // fields, as for empty input.
  struct Case {
    const char* name;
    Bytes input;
    std::optional<std::vector<Field>> expected;
  };
  // Varints carry seven bits a byte, lowest first: 0x96 0x01 is 22 + (1 << 7) = 150. The tenth
  // byte is shifted by 63, so 1 there gives 2^63 while 2 no longer fits in 64 bits. The largest
  // tag decodes to 0xFFFFFFF8, which is field 2^29 - 1 with wire type 0; a fifth tag byte of 0x10
  // would add 2^32 and is refused.
  const Case cases[] = {
      {"Empty", {}, std::vector<Field>{}},
      {"Varint150", {0x08, 0x96, 0x01}, std::vector<Field>{varintField(1, 150)}},
      {"Bytes", Bytes{0x12, 0x03} + bytesOf("abc"),
       std::vector<Field>{{2, Value{Value::Bytes{bytesOf("abc")}}}}},
      {"EmptyBytes", {0x12, 0x00}, std::vector<Field>{{2, Value{Value::Bytes{}}}}},
      {"Fixed64",
       {0x09, 1, 2, 3, 4, 5, 6, 7, 8},
       std::vector<Field>{{1, Value{Value::Fixed64{0x0807060504030201ULL}}}}},
      {"Fixed32", {0x0D, 1, 2, 3, 4}, std::vector<Field>{{1, Value{Value::Fixed32{0x04030201}}}}},
      {"RepeatedKept",
       {0x08, 0x01, 0x08, 0x02},
       std::vector<Field>{varintField(1, 1), varintField(1, 2)}},
      {"LargestFieldNumber",
       {0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 0x00},
       std::vector<Field>{varintField((1 << 29) - 1, 0)}},
      {"TenByteVarintTopBit",
       {0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
       std::vector<Field>{varintField(1, 1ULL << 63)}},
      {"OverlongAccepted", {0x08, 0x81, 0x80, 0x00}, std::vector<Field>{varintField(1, 1)}},
      {"TenByteVarintTooBig",
       {0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02},
       std::nullopt},
      {"ElevenByteVarint",
       {0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
       std::nullopt},
      {"TagZero", {0x00, 0x01}, std::nullopt},
      {"TagBeyond32Bits", {0x80, 0x80, 0x80, 0x80, 0x10, 0x00}, std::nullopt},
      {"GroupStart", {0x0B}, std::nullopt},
      {"GroupEnd", {0x0C}, std::nullopt},
      {"WireType6", {0x0E}, std::nullopt},
      {"WireType7", {0x0F}, std::nullopt},
      {"CutVarint", {0x08, 0x80}, std::nullopt},
      {"LengthOneTooMany", {0x12, 0x04, 'a', 'b', 'c'}, std::nullopt},
      {"Fixed64SevenLeft", {0x09, 1, 2, 3, 4, 5, 6, 7}, std::nullopt},
      {"Fixed32ThreeLeft", {0x0D, 1, 2, 3}, std::nullopt},
      {"NoPartialResult", {0x08, 0x01, 0x0B}, std::nullopt},
  };
  // Comparing the whole optional also checks that a bad field discards the good ones before it:
  // 0x08 0x01 alone is a field, but followed by 0x0B it gives nothing.
  for (const Case& c : cases) EXPECT_EQ(fields(c.input), c.expected) << c.name;
}

TEST(ProtobufScan, TextTest) {
  EXPECT_EQ(text(bytesOf("C:\\Program Files (x86)\\Game")), "C:\\Program Files (x86)\\Game");
  EXPECT_EQ(text(bytesOf("Ünïcødé ゲーム")), "Ünïcødé ゲーム");
  // Empty input is no text, and a single control character, DEL included, refuses the whole
  // string.
  EXPECT_FALSE(text({}));
  EXPECT_FALSE(text(bytesOf("tab\there")));
  EXPECT_FALSE(text(bytesOf("line\n")));
  EXPECT_FALSE(text(bytesOf("del\x7F")));
  EXPECT_FALSE(text(Bytes{'a', 0xC3}));         // cut sequence
  EXPECT_FALSE(text(Bytes{0xC0, 0xAF}));        // overlong
  EXPECT_FALSE(text(Bytes{0xED, 0xA0, 0x80}));  // surrogate
}

TEST(ProtobufScan, ValueAccessors) {
  const Value varint{Value::Varint{7}};
  const Value fixed{Value::Fixed64{7}};
  const Value empty{Value::Bytes{}};
  // As a message these two bytes are field 1 with the varint 5.
  const Value message{Value::Bytes{{0x08, 0x05}}};
  const Value word{Value::Bytes{bytesOf("word")}};
  EXPECT_EQ(varint.varintValue(), 7u);
  EXPECT_FALSE(fixed.varintValue());
  EXPECT_FALSE(varint.bytesValue());
  // An empty payload is still present as bytes, but counts neither as a text nor as a message,
  // although the splitter accepts empty input as zero fields.
  EXPECT_EQ(empty.bytesValue(), Bytes{});
  EXPECT_FALSE(empty.textValue());
  EXPECT_FALSE(empty.messageFields());
  EXPECT_EQ(word.textValue(), "word");
  EXPECT_EQ(message.messageFields(), std::vector<Field>{varintField(1, 5)});
  EXPECT_FALSE(varint.messageFields());
}

TEST(ProtobufScan, TextsWalkNestedMessages) {
  // 1: { 2: "install", 3: 9, 4: { 5: "deep" } }, 6: "top", 7: "tab\t" (neither), 8: ""
  const Bytes inner = lengthField(5, bytesOf("deep"));
  // 0x18 is the tag of field 3 with wire type 0, so 0x18 0x09 is the number 9, which the walk has
  // to step over without reporting it.
  const Bytes message =
      lengthField(2, bytesOf("install")) + Bytes{0x18, 0x09} + lengthField(4, inner);
  const Bytes input = lengthField(1, message) + lengthField(6, bytesOf("top")) +
                      lengthField(7, bytesOf("tab\t")) + Bytes{0x42, 0x00};
  // Texts come out in the order they stand in the input, each with the field numbers leading to it
  // from the outermost message.
  EXPECT_EQ(texts(input, 8),
            (std::vector<Text>{{{1, 2}, "install"}, {{1, 4, 5}, "deep"}, {{6}, "top"}}));
  // The limit is on path length: {1, 4, 5} needs three numbers and is dropped, {1, 2} still fits.
  EXPECT_EQ(texts(input, 2), (std::vector<Text>{{{1, 2}, "install"}, {{6}, "top"}}));
  EXPECT_EQ(texts(input, 1), (std::vector<Text>{{{6}, "top"}}));
  // Texts of the outermost message are reported even with a limit of 0, the same as with 1.
  EXPECT_EQ(texts(input, 0), (std::vector<Text>{{{6}, "top"}}));
  EXPECT_TRUE(texts(Bytes{0x0B}, 8).empty());

  // A nested message made only of printable bytes is a text, not fields: "\x12\x03abc" is not
  // printable, but "(\x01" (field 5 varint 1 spelled with printable bytes) is both.
  EXPECT_EQ(texts(lengthField(1, bytesOf("(!")), 8), (std::vector<Text>{{{1}, "(!"}}));
}

TEST(ProtobufScan, DepthLimitCountsFieldNumbers) {
  Bytes nested = lengthField(9, bytesOf("leaf"));
  // Each round wraps the message in field 1, so seven 1s and the final 9 make the path.
  for (int i = 0; i < 7; ++i) nested = lengthField(1, nested);  // path of eight numbers
  const auto found = texts(nested, 8);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path.size(), 8u);
  EXPECT_TRUE(texts(lengthField(1, nested), 8).empty());  // nine would be needed
}

// Unlike the one-byte length above, this takes lengths of 128 and more: 300 becomes 0xAC 0x02. The
// loop tests at its end so that zero still yields one byte.
Bytes varint(std::size_t value) {
  Bytes out;
  do {
    auto byte = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
    if (value) byte |= 0x80;
    out.push_back(byte);
  } while (value);
  return out;
}

TEST(ProtobufScan, DeepNestingDoesNotExhaustTheStack) {
  // Field 1 inside field 1, a hundred thousand times, around the text "x".
  const std::size_t levels = 100000;
  // Headers are made from the innermost level outwards, because each length covers all that lies
  // inside it: the first is 3, the next 3 plus the size of the first header.
  std::vector<Bytes> headers;
  std::size_t size = 3;  // 0x0A 0x01 'x'
  for (std::size_t i = 0; i < levels; ++i) {
    headers.push_back(Bytes{0x0A} + varint(size));
    size += headers.back().size();
  }
  Bytes deep;
  deep.reserve(size);
  // The outermost header was made last but has to stand first in the file, hence the reverse walk.
  // Writing into one reserved buffer avoids copying the whole message again for every level.
  for (auto header = headers.rbegin(); header != headers.rend(); ++header) {
    deep.insert(deep.end(), header->begin(), header->end());
  }
  deep = deep + Bytes{0x0A, 0x01, 'x'};
  const auto found = texts(deep, INT64_MAX);
  ASSERT_EQ(found.size(), 1u);
  // The innermost field, which holds the text, adds one number to those of the wrapping levels.
  EXPECT_EQ(found[0].path.size(), levels + 1);
  EXPECT_EQ(found[0].text, "x");
}

TEST(ProtobufScan, SampleFiles) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  const auto productDB = *fixtures / "store" / "product.db";
  if (!std::filesystem::exists(productDB)) GTEST_SKIP() << "no Battle.net product database";
  const auto bytes = readWholeFile(productDB, 64 * 1024 * 1024);
  ASSERT_TRUE(bytes);
  // Succeeds only if the whole file splits into fields, since one bad field refuses everything.
  EXPECT_TRUE(fields(*bytes));
  EXPECT_FALSE(texts(*bytes, 8).empty());
}

}  // namespace
}  // namespace ombrel
