#include "formats/der.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::optional<DER::Element> parse(Bytes bytes) { return DER::Element::from(SharedBytes(bytes)); }

// An element of `tag` whose content is the given text.
std::optional<DER::Element> withText(std::uint8_t tag, const std::string& text) {
  Bytes content(text.begin(), text.end());
  return parse(DER::encode(tag, content));
}

TEST(DER, RefusedForms) {
  const Bytes refused[] = {
      {0x30, 0x80, 0x00, 0x00},                    // indefinite length
      {0x04, 0x85, 0x00, 0x00, 0x00, 0x00, 0x03},  // five length octets
      {0x1F, 0x22, 0x00},                          // high tag number
      {0x30},                                      // no length octet
      {},                                          // nothing
      {0x30, 0x03, 0x02, 0x01},                    // length past the end
      {0x04, 0x82, 0x00},                          // length octets cut short
      {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF},        // largest length, no content
  };
  for (const Bytes& bytes : refused) {
    EXPECT_EQ(parse(bytes), std::nullopt) << testing::PrintToString(bytes);
  }
}

TEST(DER, LengthFormsThatRead) {
  struct Case {
    Bytes bytes;
    std::int64_t contentStart;
    std::int64_t end;
  };
  const Case cases[] = {
      {{0x04, 0x03, 'A', 'B', 'C'}, 2, 5},
      // Long forms need not be minimal.
      {{0x04, 0x81, 0x03, 'A', 'B', 'C'}, 3, 6},
      {{0x04, 0x82, 0x00, 0x03, 'A', 'B', 'C'}, 4, 7},
      {{0x04, 0x84, 0x00, 0x00, 0x00, 0x03, 'A', 'B', 'C'}, 6, 9},
      // Octets after the one element are ignored.
      {{0x30, 0x03, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00}, 2, 5},
  };
  for (const Case& c : cases) {
    auto element = parse(c.bytes);
    ASSERT_TRUE(element) << testing::PrintToString(c.bytes);
    EXPECT_EQ(element->start, 0);
    EXPECT_EQ(element->contentStart, c.contentStart);
    EXPECT_EQ(element->end, c.end);
  }
  EXPECT_EQ(parse({0x04, 0x81, 0x03, 'A', 'B', 'C'})->octets(), (Bytes{'A', 'B', 'C'}));
}

TEST(DER, ReadHonoursOffsetAndLimit) {
  SharedBytes bytes(Bytes{0x00, 0x04, 0x02, 'h', 'i', 0x05, 0x00});
  auto element = DER::Element::read(bytes, 1, 5);
  ASSERT_TRUE(element);
  EXPECT_EQ(element->content(), (Bytes{'h', 'i'}));
  EXPECT_EQ(element->encoded(), (Bytes{0x04, 0x02, 'h', 'i'}));
  EXPECT_EQ(DER::Element::read(bytes, 1, 4), std::nullopt);
  EXPECT_EQ(DER::Element::read(bytes, -1, 7), std::nullopt);
  EXPECT_EQ(DER::Element::read(bytes, 6, 7), std::nullopt);
  // A limit past the buffer is cut to it.
  EXPECT_TRUE(DER::Element::read(bytes, 5, 100));
}

TEST(DER, ChildrenAndInner) {
  auto empty = parse({0x30, 0x00});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->children(), std::vector<DER::Element>{});

  auto cut = parse({0x30, 0x04, 0x02, 0x01, 0x01, 0x05});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->children(), std::nullopt);

  auto pair = parse({0x30, 0x06, 0x02, 0x01, 0x07, 0x04, 0x01, 0x08});
  ASSERT_TRUE(pair);
  auto children = pair->children();
  ASSERT_TRUE(children);
  ASSERT_EQ(children->size(), 2u);
  EXPECT_EQ((*children)[1].start, 5);
  EXPECT_EQ(pair->child(0)->integerBytes(), Bytes{0x07});
  EXPECT_EQ(pair->child(1)->octets(), Bytes{0x08});
  EXPECT_EQ(pair->child(2), std::nullopt);
  EXPECT_EQ(pair->child(-1), std::nullopt);
  // A primitive element has no children.
  EXPECT_EQ(pair->child(0)->children(), std::nullopt);

  auto tagged = parse({0xA0, 0x03, 0x02, 0x01, 0x05});
  ASSERT_TRUE(tagged && tagged->inner());
  EXPECT_EQ(tagged->inner()->integerBytes(), Bytes{0x05});
  EXPECT_EQ(parse({0xA0, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01, 0x06})->inner(), std::nullopt);

  EXPECT_EQ(tagged->encoded(DER::set), (Bytes{0x31, 0x03, 0x02, 0x01, 0x05}));
}

TEST(DER, RunsOfElements) {
  SharedBytes bytes(Bytes{0x02, 0x01, 0x01, 0x02, 0x01, 0x02});
  EXPECT_EQ(DER::elements(bytes, 0, 6)->size(), 2u);
  EXPECT_EQ(DER::elements(bytes, 3, 3)->size(), 0u);
  EXPECT_EQ(DER::elements(bytes, 4, 3)->size(), 0u);
  // The run must end exactly at its end.
  EXPECT_EQ(DER::elements(bytes, 0, 5), std::nullopt);
  EXPECT_EQ(DER::elements(bytes, 0, 7), std::nullopt);
}

TEST(DER, ObjectIdentifierTexts) {
  struct Case {
    Bytes content;
    std::optional<std::string> text;
  };
  std::vector<Case> cases = {
      {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02}, "1.2.840.113549.1.7.2"},
      {{0x2A}, "1.2"},
      {{0x81, 0x34}, "2.100"},
      {{0x00}, "0.0"},
      {{0x27}, "0.39"},
      {{0x4F}, "1.39"},
      {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}, "2.16.840.1.101.3.4.2.1"},
      {{0x2A, 0x80, 0x80, 0x05}, "1.2.5"},  // leading 0x80 octets are accepted
      {{}, std::nullopt},
      {{0x80}, std::nullopt},
      {{0x2A, 0x86}, std::nullopt},
      // The largest arc below 2^63, and one octet more.
      {{0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "1.2.9223372036854775807"},
      {{0x2A, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, std::nullopt},
  };
  // 64 content octets are the most read.
  std::string sixtyFour = "0.1";
  for (int i = 0; i < 63; ++i) sixtyFour += ".1";
  cases.push_back({Bytes(64, 0x01), sixtyFour});
  cases.push_back({Bytes(65, 0x01), std::nullopt});
  for (const Case& c : cases) {
    EXPECT_EQ(DER::objectIdentifierText(c.content), c.text) << testing::PrintToString(c.content);
    EXPECT_EQ(parse(DER::encode(DER::objectIdentifier, c.content))->objectIdentifier(), c.text);
  }
  // The accessor checks the tag.
  EXPECT_EQ(parse({0x04, 0x01, 0x2A})->objectIdentifier(), std::nullopt);
}

TEST(DER, Times) {
  struct Case {
    std::uint8_t tag;
    std::string text;
    std::optional<double> unixSeconds;
  };
  const Case cases[] = {
      {DER::utcTime, "491231235959Z", 2524607999},
      {DER::utcTime, "500101000000Z", -631152000},
      {DER::utcTime, "700101000000Z", 0},
      {DER::utcTime, "4912312359Z", std::nullopt},
      {DER::utcTime, "491231235959+0100", std::nullopt},
      {DER::utcTime, "491231235959.5Z", std::nullopt},
      {DER::utcTime, "4912312359590Z", std::nullopt},
      {DER::utcTime, "49123123595AZ", std::nullopt},
      {DER::generalizedTime, "20000229000000Z", 951782400},
      {DER::generalizedTime, "21000229000000Z", std::nullopt},
      {DER::generalizedTime, "20230229000000Z", std::nullopt},
      {DER::generalizedTime, "20240229000000Z", 1709164800},
      {DER::generalizedTime, "20240101000060Z", std::nullopt},
      {DER::generalizedTime, "20240101240000Z", std::nullopt},
      {DER::generalizedTime, "20240101006000Z", std::nullopt},
      {DER::generalizedTime, "20241301000000Z", std::nullopt},
      {DER::generalizedTime, "20240001000000Z", std::nullopt},
      {DER::generalizedTime, "20240431000000Z", std::nullopt},
      {DER::generalizedTime, "20240100000000Z", std::nullopt},
      {DER::generalizedTime, "20240101000000.5Z", 1704067200.5},
      {DER::generalizedTime, "20240101000000.123456789Z", 1704067200.123456789},
      {DER::generalizedTime, "20240101000000.Z", std::nullopt},
      {DER::generalizedTime, "20240101000000.1234567890Z", std::nullopt},
      {DER::generalizedTime, "20240101000000,5Z", std::nullopt},
      {DER::generalizedTime, "2024010100000Z", std::nullopt},
      {DER::generalizedTime, "19000101000000Z", -2208988800},
      {DER::octetString, "20240101000000Z", std::nullopt},
  };
  for (const Case& c : cases) {
    auto date = withText(c.tag, c.text)->date();
    if (!c.unixSeconds) {
      EXPECT_EQ(date, std::nullopt) << c.text;
      continue;
    }
    ASSERT_TRUE(date) << c.text;
    EXPECT_NEAR(date->unixSeconds(), *c.unixSeconds, 1e-6) << c.text;
  }
}

TEST(DER, CharacterStrings) {
  struct Case {
    Bytes bytes;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {{0x13, 0x02, 'C', 'N'}, "CN"},
      {{0x13, 0x01, 0xE9}, std::nullopt},
      {{0x16, 0x03, 'a', '@', 'b'}, "a@b"},
      {{0x12, 0x01, '7'}, "7"},
      {{0x1A, 0x01, 'v'}, "v"},
      {{0x0C, 0x02, 0xC3, 0xA9}, "\xC3\xA9"},
      {{0x0C, 0x01, 0xE9}, std::nullopt},
      {{0x14, 0x01, 0xE9}, "\xC3\xA9"},
      {{0x1E, 0x04, 0x00, 0x41, 0x00, 0x42}, "AB"},
      {{0x1E, 0x03, 0x00, 0x41, 0x00}, std::nullopt},
      {{0x1E, 0x02, 0xD8, 0x00}, std::nullopt},
      {{0x1C, 0x04, 0x00, 0x00, 0x00, 0x41}, "A"},
      {{0x1C, 0x04, 0x00, 0x11, 0x00, 0x00}, std::nullopt},
      {{0x81, 0x01, 'A'}, std::nullopt},
      {{0x17, 0x01, 'A'}, std::nullopt},
      {{0x1B, 0x01, 'A'}, std::nullopt},
      {{0x0C, 0x00}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.bytes)->string(), c.text) << testing::PrintToString(c.bytes);
  }
}

TEST(DER, IntegersAndOctets) {
  EXPECT_EQ(parse({0x02, 0x00})->integerBytes(), std::nullopt);
  EXPECT_EQ(parse({0x02, 0x01, 0x00})->integerBytes(), Bytes{0x00});
  EXPECT_EQ(parse({0x02, 0x02, 0x00, 0x80})->integerBytes(), (Bytes{0x00, 0x80}));
  EXPECT_EQ(parse({0x04, 0x01, 0x00})->integerBytes(), std::nullopt);
  EXPECT_EQ(parse({0x04, 0x00})->octets(), Bytes{});
  EXPECT_EQ(parse({0x02, 0x01, 0x00})->octets(), std::nullopt);
}

TEST(DER, Encoding) {
  struct Case {
    std::int64_t count;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x80}},
      {255, {0x81, 0xFF}},
      {256, {0x82, 0x01, 0x00}},
      {65536, {0x83, 0x01, 0x00, 0x00}},
      {4294967295, {0x84, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) EXPECT_EQ(DER::encodeLength(c.count), c.bytes) << c.count;
  Bytes abc{'A', 'B', 'C'};
  EXPECT_EQ(DER::encode(DER::octetString, abc), (Bytes{0x04, 0x03, 'A', 'B', 'C'}));
  // What is encoded reads back.
  Bytes big(300, 0x11);
  auto element = parse(DER::encode(DER::octetString, big));
  ASSERT_TRUE(element);
  EXPECT_EQ(element->octets(), big);

  EXPECT_EQ(DER::contextTag(0, true), 0xA0);
  EXPECT_EQ(DER::contextTag(1, false), 0x81);
  EXPECT_EQ(DER::contextTag(33, false), 0x81);
  EXPECT_EQ(DER::contextTag(3, true), 0xA3);
}

}  // namespace
}  // namespace ombrel
