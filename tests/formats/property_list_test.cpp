#include "formats/property_list.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ombrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// bplist00 holding one dictionary of one key and one value, both UTF-16 strings.
Bytes binaryDictionary(std::u16string_view key, std::u16string_view value) {
  Bytes out = bytesOf("bplist00");
  std::vector<std::uint8_t> offsets;
  offsets.push_back(static_cast<std::uint8_t>(out.size()));
  out.insert(out.end(), {0xD1, 1, 2});
  for (const std::u16string_view text : {key, value}) {
    offsets.push_back(static_cast<std::uint8_t>(out.size()));
    out.push_back(static_cast<std::uint8_t>(0x60 | text.size()));
    for (const char16_t unit : text) {
      out.push_back(static_cast<std::uint8_t>(unit >> 8));
      out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    }
  }
  const auto tableAt = static_cast<std::uint8_t>(out.size());
  out.insert(out.end(), offsets.begin(), offsets.end());
  Bytes trailer(32, 0);
  trailer[6] = 1;   // offset size
  trailer[7] = 1;   // reference size
  trailer[15] = 3;  // objects
  trailer[31] = tableAt;
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

TEST(PropertyList, ReadsBinaryAndXML) {
  const auto binary = PropertyList::parse(binaryDictionary(u"Name", u"Gr\u00FC\u00DF"));
  ASSERT_TRUE(binary);
  EXPECT_EQ(*binary, (PropertyList::Value{PropertyList::Dictionary{
                         {"Name", PropertyList::Value{std::string("Gr\u00FC\u00DF")}}}}));
  const auto xml =
      PropertyList::parse(bytesOf("<plist><dict><key>When</key><date>2001-01-01T00:01:00Z</date>"
                                  "<key>Bytes</key><data>AAE=</data></dict></plist>"));
  ASSERT_TRUE(xml);
  const auto& dictionary = std::get<PropertyList::Dictionary>(xml->value);
  EXPECT_EQ(dictionary.at("When"), PropertyList::Value{Date{60}});
  EXPECT_EQ(dictionary.at("Bytes"), (PropertyList::Value{PropertyList::Data{0, 1}}));
}

// The library aborts when it hands out a key with a zero byte inside, so such lists are
// refused; string values are read whole, zero bytes included.
TEST(PropertyList, ZeroBytesInsideTexts) {
  EXPECT_FALSE(PropertyList::parse(binaryDictionary(std::u16string_view(u"a\0b", 3), u"x")));
  const auto value = PropertyList::parse(binaryDictionary(u"k", std::u16string_view(u"x\0y", 3)));
  ASSERT_TRUE(value);
  EXPECT_EQ(std::get<PropertyList::Dictionary>(value->value).at("k"),
            PropertyList::Value{std::string("x\0y", 3)});
  // Not well-formed XML; whatever the library makes of it, reading it must not abort.
  static constexpr char xml[] = "<plist><dict><key>k\0</key><string>a\0b</string></dict></plist>";
  (void)PropertyList::parse(bytesOf(std::string_view(xml, sizeof xml - 1)));
}

// One array inside the next, `levels` deep, in the binary form: six bytes a level.
Bytes nestedArrays(std::size_t levels) {
  Bytes out = bytesOf("bplist00");
  std::vector<std::uint32_t> offsets;
  for (std::size_t i = 0; i <= levels; ++i) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    if (i == levels) {
      out.insert(out.end(), {0x10, 0x05});  // the integer 5
    } else {
      out.insert(out.end(), {0xA1, static_cast<std::uint8_t>((i + 1) >> 8),
                             static_cast<std::uint8_t>((i + 1) & 0xFF)});
    }
  }
  const auto tableAt = static_cast<std::uint64_t>(out.size());
  for (const std::uint32_t offset : offsets) {
    out.insert(out.end(),
               {static_cast<std::uint8_t>(offset >> 16), static_cast<std::uint8_t>(offset >> 8),
                static_cast<std::uint8_t>(offset)});
  }
  Bytes trailer(32, 0);
  trailer[6] = 3;  // offset size
  trailer[7] = 2;  // reference size
  for (int i = 0; i < 8; ++i) {
    trailer[8 + i] = static_cast<std::uint8_t>(offsets.size() >> (8 * (7 - i)));
    trailer[24 + i] = static_cast<std::uint8_t>(tableAt >> (8 * (7 - i)));
  }
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

// The library recurses once per level when it reads and frees a list; deep lists are refused
// before they can exhaust the stack.
TEST(PropertyList, DeepNestingIsRefused) {
  const auto shallow = PropertyList::parse(nestedArrays(3));
  ASSERT_TRUE(shallow);
  EXPECT_EQ(
      *shallow,
      (PropertyList::Value{PropertyList::Array{PropertyList::Value{PropertyList::Array{
          PropertyList::Value{PropertyList::Array{PropertyList::Value{std::int64_t{5}}}}}}}}));
  EXPECT_FALSE(PropertyList::parse(nestedArrays(300)));     // deeper than any Info.plist
  EXPECT_FALSE(PropertyList::parse(nestedArrays(20000)));   // within the size limit
  EXPECT_FALSE(PropertyList::parse(nestedArrays(200000)));  // past it
}

TEST(PropertyList, RefusesWhatIsNotAPropertyList) {
  EXPECT_FALSE(PropertyList::parse({}));
  EXPECT_FALSE(PropertyList::parse(bytesOf("not a property list")));
  EXPECT_FALSE(PropertyList::parse(bytesOf("<plist><dict><key>k</key></plist>")));
  EXPECT_FALSE(PropertyList::parse(bytesOf("bplist00")));
}

}  // namespace
}  // namespace ombrel
