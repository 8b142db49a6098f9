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

// The library aborts on texts with zero bytes inside; such lists are refused instead.
TEST(PropertyList, RefusesZeroBytesInsideTexts) {
  EXPECT_FALSE(PropertyList::parse(binaryDictionary(std::u16string_view(u"a\0b", 3), u"x")));
  EXPECT_FALSE(PropertyList::parse(binaryDictionary(u"k", std::u16string_view(u"x\0y", 3))));
  const std::string_view xml("<plist><dict><key>k</key><string>a\0b</string></dict></plist>", 61);
  EXPECT_FALSE(PropertyList::parse(bytesOf(xml)));
}

TEST(PropertyList, RefusesWhatIsNotAPropertyList) {
  EXPECT_FALSE(PropertyList::parse({}));
  EXPECT_FALSE(PropertyList::parse(bytesOf("not a property list")));
  EXPECT_FALSE(PropertyList::parse(bytesOf("<plist><dict><key>k</key></plist>")));
  EXPECT_FALSE(PropertyList::parse(bytesOf("bplist00")));
}

}  // namespace
}  // namespace ombrel
