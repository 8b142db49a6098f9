/*
 * Checks how a text database of SDL controller mappings is cut down to the entries worth shipping.
 * Text is split into lines, each entry is tested against an ordered set of rules, and the first
 * rule that fits is counted as the reason for dropping it. What remains is written out under a
 * comment header that can be read back. A second, smaller format lists the GUIDs SDL already has
 * built in, and it must survive writing and reading unchanged.
 */
#include "controllers/controller_mapping_list.h"

#include <gtest/gtest.h>

namespace ombrel::ControllerMappingList {
namespace {

// A plain mapping for this platform; vendor 3412, product 7856.
const std::string guid = "03000000341200007856000000000000";
// The controls argument must end with its own comma, because the platform field is appended
// directly after it. The malformed cases below rely on swapping one part while the rest stays
// valid.
std::string mapping(const std::string& id = guid, const std::string& name = "Acme Pad",
                    const std::string& controls = "a:b0,b:b1,leftx:a0,") {
  return id + "," + name + "," + controls + "platform:Linux,";
}

TEST(ControllerMappingListTest, Bindings) {
  // Buttons, axes and hats are the three forms. An axis may carry a leading sign for half its
  // travel and a trailing ~ for inversion; a hat needs a dot and a single direction such as 4 or
  // 8.
  for (const char* plain : {"b12", "h0.4", "-a3", "+a2~", "a5~", "b0", "h12.8", "a99"}) {
    EXPECT_TRUE(isPlainBinding(plain)) << plain;
  }
  // Near misses: too many digits, a hat value of 3 that mixes two directions, a sign on a button,
  // the ~ on the wrong side, or no number.
  for (const char* odd : {"b1234", "h0.3", "h0", "a123", "~a1", "+b1", "b", "h1.2.4", "a", ""}) {
    EXPECT_FALSE(isPlainBinding(odd)) << odd;
  }
  // The half-axis sign is accepted on a stick axis but not on a button name.
  EXPECT_TRUE(isKnownControl("+leftx"));
  EXPECT_TRUE(isKnownControl("touchpad"));
  EXPECT_FALSE(isKnownControl("+a"));
  EXPECT_FALSE(isKnownControl("select"));
}

TEST(ControllerMappingListTest, GUIDs) {
  EXPECT_TRUE(isGUID(guid));
  EXPECT_FALSE(isGUID("03000000341200007856000000000ABC"));
  EXPECT_FALSE(isGUID(guid.substr(1)));
  EXPECT_EQ(vendor(guid), "3412");
  // The key joins characters 0-3, 8-11 and 16-19: 0300, 3412 and 7856. The version at 24-27 is not
  // part of it, so two versions of one product share a key.
  EXPECT_EQ(productKey(guid), "030034127856");
  EXPECT_EQ(vendor("03000000341211117856000000000000"), std::nullopt);  // 12-15 not 0000
  EXPECT_EQ(vendor("03000000000000007856000000000000"), std::nullopt);  // no vendor
  EXPECT_EQ(productKey("03000000341211117856000000000000"), std::nullopt);
}

TEST(ControllerMappingListTest, EntrySyntax) {
  EXPECT_TRUE(Entry::parse(mapping()).has_value());
  EXPECT_EQ(Entry::parse(mapping())->name, "Acme Pad");
  struct Case {
    const char* what;
    std::string line;
  };
  // Apart from the name of 65, which is one past the limit accepted below, these cover structure:
  // the closing comma, lower-case hex, known and unrepeated controls, and at least one control
  // besides the platform field.
  const Case malformed[] = {
      {"no trailing comma", guid + ",Acme Pad,a:b0,platform:Linux"},
      {"upper-case hex", mapping("03000000341200007856000000000ABC")},
      {"same control twice", mapping(guid, "Acme Pad", "a:b0,a:b1,")},
      {"no control at all", guid + ",Acme Pad,platform:Linux,"},
      {"field without colon", mapping(guid, "Acme Pad", "a:b0,oops,")},
      {"unknown control", mapping(guid, "Acme Pad", "select:b0,")},
      {"odd binding", mapping(guid, "Acme Pad", "a:b1234,")},
      {"name of 65", mapping(guid, std::string(65, 'n'))},
      {"name with a colon", mapping(guid, "Acme: Pad")},
      {"name opens with a space", mapping(guid, " Acme")},
      {"name ends with a space", mapping(guid, "Acme ")},
      {"name opens with a hash", mapping(guid, "#Acme")},
      {"empty name", mapping(guid, "")},
      {"tab inside", mapping(guid, "Acme\tPad")},
      {"too long", mapping(guid, "Acme", std::string(1000, 'x') + ",")},
  };
  for (const Case& c : malformed) EXPECT_FALSE(Entry::parse(c.line)) << c.what;
  EXPECT_TRUE(Entry::parse(mapping(guid, std::string(64, 'n'))));
}

TEST(ControllerMappingListTest, RulesInOrder) {
  // This GUID and the product key below describe the same device. Its exact GUID must report
  // builtIn although the product key matches too, so the exact test has to come before the looser
  // one.
  std::set<std::string> builtIn{"03000000aaaa0000bbbb000000000000"};
  struct Case {
    const char* what;
    std::string line;
    std::optional<Rule> rule;
  };
  // Platform is judged before syntax: the Windows line also has a broken field, yet counts as
  // otherPlatform. A line with no platform field at all falls under the same rule.
  const Case cases[] = {
      {"kept", mapping(), std::nullopt},
      {"windows, malformed too", guid + ",Pad,oops,platform:Windows,", Rule::otherPlatform},
      {"no platform", guid + ",Pad,a:b0,", Rule::otherPlatform},
      {"mac", guid + ",Pad,a:b0,platform:Mac OS X,", Rule::otherPlatform},
      {"no trailing comma", guid + ",Pad,a:b0,platform:Linux", Rule::malformed},
      {"microsoft", mapping("030000005e0400008e02000000000000"), Rule::leftOutVendor},
      {"sony", mapping("030000004c050000c405000000000000"), Rule::leftOutVendor},
      {"built in", mapping("03000000aaaa0000bbbb000000000000"), Rule::builtIn},
      {"built in, other version", mapping("03000000aaaa0000bbbb000011110000"),
       Rule::builtInOtherVersion},
      {"no vendor", mapping("03000000341211117856000000000000"), Rule::noVendor},
      {"flight stick", mapping(guid, "Flight Stick Pro"), Rule::notAGamepad},
      {"hotas in capitals", mapping(guid, "X HOTAS"), Rule::notAGamepad},
  };
  std::set<std::string> products{"0300aaaabbbb"};
  for (const Case& c : cases) {
    EXPECT_EQ(rule(c.line, builtIn, products, {}), c.rule) << c.what;
  }
  // The last argument holds GUIDs already kept. The same line passes with an empty set and is a
  // duplicate once its GUID is in there.
  EXPECT_EQ(rule(mapping(), builtIn, products, {guid}), Rule::duplicate);
}

TEST(ControllerMappingListTest, SelectionCountsAndDuplicates) {
  const std::string other = "03000000341200009999000000000000";
  // Mixes \n, \r\n and the Unicode line separator E2 80 A8, so the count below also proves that
  // each of them ends an entry.
  std::string database = "# comment\n\n   \t\n" + mapping() + "\r\n" +
                         mapping(guid, "Acme Pad again") + "\n" +
                         mapping(other, "Flight Yoke") + "\n" +  // dropped, so not seen
                         mapping(other, "Good Pad") + "\xE2\x80\xA8" +
                         guid + ",Pad,a:b0,platform:Windows,\n";
  Selection selection = select(database, {});
  // Five entries are read: the comment and the blank lines do not count. Two are kept and three
  // dropped, one for each reason listed below.
  EXPECT_EQ(selection.read, 5);
  ASSERT_EQ(selection.kept.size(), 2u);
  EXPECT_EQ(selection.kept[0].line, mapping());
  // The yoke had the same GUID but was dropped, so it must not block this later entry.
  EXPECT_EQ(selection.kept[1].name, "Good Pad");
  EXPECT_EQ(selection.dropped,
            (std::map<Rule, int>{{Rule::duplicate, 1}, {Rule::notAGamepad, 1}, {Rule::otherPlatform, 1}}));
}

TEST(ControllerMappingListTest, FileHeaderAndLines) {
  Selection selection = select(mapping() + "\n" + mapping() + "\n", {});
  std::string text = file(selection, "2026-12-01", "abc123", "2.26.5", "Ombrel");
  auto [header, body] = splitHeader(text);
  ASSERT_EQ(header.size(), 21u);
  EXPECT_EQ(header[0],
            "# Extra controller mappings for Ombrel's engine. SDL reads this file when");
  EXPECT_EQ(header[10],
            "# Kept: 1 of 2 entries. An entry stays out, by the first rule that fits, when:");
  // The numbered reasons follow the order in which the rules are tried, and reasons with a count
  // of zero are still printed.
  EXPECT_EQ(header[11], "#   1. it is for another system than Linux (0)");
  EXPECT_EQ(header[18], "#   8. an earlier entry has the same GUID (1)");
  EXPECT_EQ(body, std::vector{mapping()});
  EXPECT_EQ(headerValue("Source SHA-256", text), "abc123");
  EXPECT_EQ(headerValue("Source date", text), "2026-12-01");
  EXPECT_EQ(headerValue("Nothing", text), std::nullopt);
  // Exactly one newline ends the file: the last character is one and the character before it is
  // not.
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.substr(text.size() - 2, 1), "\n");

  std::string empty = file(select("# only comments\n\n", {}), "d", "s", "2.26.5", "Ombrel");
  EXPECT_NE(empty.find("# Kept: 0 of 0 entries."), std::string::npos);
  EXPECT_NE(empty.find("#   7. its name says wheel, flight stick, throttle, rudder, pedals or yoke (0)"),
            std::string::npos);
}

TEST(ControllerMappingListTest, BuiltInListRoundTrip) {
  // The xinput entry has no GUID and is skipped, and the repeated GUID is listed once.
  std::vector<std::string> mappings{"03000000aaaa0000bbbb000000000000,Pad,a:b0,platform:Linux",
                                    "xinput,XInput Controller,a:b0",
                                    "03000000aaaa0000bbbb000000000000,Pad again,a:b0"};
  auto guids = builtInGUIDs(mappings);
  EXPECT_EQ(guids, std::vector<std::string>{"03000000aaaa0000bbbb000000000000"});
  BuiltInList list = readList(listFile(guids, "2.26.5", "Ombrel"));
  EXPECT_EQ(list.guids, guids);
  EXPECT_EQ(list.sdlVersion, "2.26.5");
  EXPECT_EQ(readList(""), BuiltInList{});
}

TEST(ControllerMappingListTest, LineBreaks) {
  // \r\n counts as one break and empty lines vanish. The literal is split before "f" because f is
  // a hex digit and would otherwise be taken into the \x85 escape.
  EXPECT_EQ(lines("a\rb\r\nc\vd\fe\xC2\x85" "f\xE2\x80\xA9g\n\n"),
            (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
}

}  // namespace
}  // namespace ombrel::ControllerMappingList
