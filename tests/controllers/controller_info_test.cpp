/*
 * Checks how a game controller is recognised, named, seated and described to the player. Kind,
 * name and battery are each worked out from what the device reports, with unusable values turned
 * into none. ControllerInfo joins them with a player number into labels for the screen and for
 * speech. ControllerRoster hands out those numbers and depends on the order of its updates, while
 * ControllerCopy compares two lists of controllers to word a notice.
 */
#include "controllers/controller_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ombrel {
namespace {

using Charge = ControllerBattery::Charge;

// Category and vendor are searched as one text without regard to case, and either may be missing.
// "Joy-Con" with the vendor "Nintendo" is a Switch pad, and "PS4 Controller" is recognised from
// the vendor alone.
TEST(ControllerKindTest, DetectsFromCategoryThenVendor) {
  struct Case {
    std::optional<std::string> category, vendor;
    ControllerKind kind;
  };
  const Case cases[] = {
      {"DualSense Wireless Controller", std::nullopt, ControllerKind::playstation},
      {"Xbox Wireless Controller", std::nullopt, ControllerKind::xbox},
      {"Pro Controller", std::nullopt, ControllerKind::nintendoSwitch},
      {"Joy-Con", "Nintendo", ControllerKind::nintendoSwitch},
      {"Generic", "Acme Pad", ControllerKind::other},
      {std::nullopt, std::nullopt, ControllerKind::other},
      // Joined with one space, so the two halves make "pro controller".
      {"Gamepad Pro", "Controller Maker", ControllerKind::nintendoSwitch},
      // "xbox" is looked for first.
      {"Xbox Switch Adapter", std::nullopt, ControllerKind::xbox},
      {std::nullopt, "PS4 Controller", ControllerKind::playstation},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ControllerKinds::detect(c.category, c.vendor), c.kind)
        << c.category.value_or("-") << " / " << c.vendor.value_or("-");
  }
  // Raw names are matched exactly, unlike the search above, so "Xbox" with a capital is none.
  EXPECT_EQ(ControllerKinds::fromRaw("nintendoSwitch"), ControllerKind::nintendoSwitch);
  EXPECT_EQ(ControllerKinds::fromRaw("Xbox"), std::nullopt);
}

// Finite levels outside 0 to 1 are pulled to the nearer end, 1.3 to 1.0 and -0.2 to 0.0. NaN,
// infinity and a missing level give no battery at all; infinity isn't pulled down to full.
TEST(ControllerBatteryTest, MadeOnlyFromUsableLevels) {
  EXPECT_EQ(ControllerBattery::make(1.3, Charge::discharging)->level, 1.0);
  EXPECT_EQ(ControllerBattery::make(-0.2, Charge::discharging)->level, 0.0);
  // With an unknown charge state, zero can't be told from a missing reading, so it gives no
  // battery.
  EXPECT_EQ(ControllerBattery::make(0, Charge::unknown), std::nullopt);
  EXPECT_EQ(ControllerBattery::make(std::numeric_limits<double>::quiet_NaN(), Charge::full),
            std::nullopt);
  EXPECT_EQ(ControllerBattery::make(INFINITY, Charge::full), std::nullopt);
  EXPECT_EQ(ControllerBattery::make(std::nullopt, Charge::full), std::nullopt);
  // Zero while discharging is a real reading.
  EXPECT_TRUE(ControllerBattery::make(0, Charge::discharging).has_value());
}

// A pad names itself: what it says is cut and cleaned before any window shows it.
TEST(ControllerNamesTest, ShownWithoutControlOrDirectionMarksAndCutToWholeCharacters) {
  // The limit is 64 characters, counted as code points rather than bytes. Seventy "é" are
  // therefore cut to 128 bytes and seventy "🎮" to 256.
  const std::string sixtyFour(64, 'x');
  // "é" is two bytes, "🎮" four: a cut by bytes would split them.
  std::string accents;
  for (int i = 0; i < 70; ++i) accents += "é";
  std::string pads;
  for (int i = 0; i < 70; ++i) pads += "🎮";
  struct Case {
    std::optional<std::string> raw;
    std::optional<std::string> shown;
  };
  // Only the control characters themselves go: the escape before "[31m" is dropped and the
  // printable rest stays. Spaces are trimmed after the cut too, since 63 letters and " tail" cut
  // to 64 would end in a space. A name with nothing left is none, not an empty string.
  const Case cases[] = {
      {"Xbox Wireless Controller", "Xbox Wireless Controller"},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"\n\t\x7f\u0085", std::nullopt},
      {"Pad\nOne\x1b[31m", "PadOne[31m"},
      // Right-to-left overrides and isolates, and the marks, that would turn the text around.
      {"Pad \u202Eexe.gnp\u202C", "Pad exe.gnp"},
      {"\u2067Pad\u2069 \u200F\u200E\u061C2", "Pad 2"},
      {"  Pad  ", "Pad"},
      {sixtyFour + "yz", sixtyFour},
      {accents, accents.substr(0, 128)},
      {pads, pads.substr(0, 256)},
      // The cut leaves no space at the end.
      {std::string(63, 'p') + " tail", std::string(63, 'p')},
      // Bytes that are no UTF-8 show as the replacement character, never as half of one.
      {"Pad \xff\xfe", "Pad \uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw.value_or("(none)"));
    EXPECT_EQ(ControllerNames::shown(c.raw), c.shown);
  }
}

TEST(ControllerBatteryTest, Texts) {
  struct Case {
    double level;
    Charge charge;
    int percent;
    bool low;
    const char *shortText, *text, *spoken;
  };
  // Low means 15 percent or less and not charging, so 0.15 is low while discharging but not on the
  // charger. An unknown state can be low as well. 0.125 is 12.5 percent and rounds up to 13. The
  // short text never says that the battery is low; only the two longer ones do.
  const Case cases[] = {
      {1.0, Charge::full, 100, false, "charged", "Fully charged", "fully charged"},
      {0.8, Charge::charging, 80, false, "80%, charging", "Charging, 80%", "charging, 80%"},
      {0.15, Charge::discharging, 15, true, "15%", "Battery low, 15%", "battery low, 15%"},
      {0.15, Charge::charging, 15, false, "15%, charging", "Charging, 15%", "charging, 15%"},
      {0.125, Charge::unknown, 13, true, "13%", "Battery low, 13%", "battery low, 13%"},
      {0.16, Charge::discharging, 16, false, "16%", "Battery 16%", "battery 16%"},
      {-0.2, Charge::discharging, 0, true, "0%", "Battery low, 0%", "battery low, 0%"},
  };
  for (const Case& c : cases) {
    auto battery = ControllerBattery::make(c.level, c.charge);
    // The texts below need a battery, so a level that gives none ends the test here.
    ASSERT_TRUE(battery) << c.level;
    EXPECT_EQ(battery->percent(), c.percent) << c.level;
    EXPECT_EQ(battery->isLow(), c.low) << c.level;
    EXPECT_EQ(battery->shortText(), c.shortText);
    EXPECT_EQ(battery->text(), c.text);
    EXPECT_EQ(battery->spokenText(), c.spoken);
  }
}

TEST(ControllerInfoTest, Labels) {
  // With neither player nor battery, the labels fall back to the bare name, and only playerTag()
  // is none.
  ControllerInfo bare{3, "Pad", ControllerKind::other, std::nullopt, std::nullopt, false};
  EXPECT_EQ(bare.playerTag(), std::nullopt);
  EXPECT_EQ(bare.seatLabel(), "Pad");
  EXPECT_EQ(bare.labelWithBattery(), "Pad");
  EXPECT_EQ(bare.tagWithBattery(), "Pad");
  EXPECT_EQ(bare.spokenName(), "Pad");
  EXPECT_EQ(bare.voiceOverLabel(), "Pad");

  // A copy, so bare keeps its missing player for the last checks.
  ControllerInfo seated = bare;
  seated.player = 2;
  EXPECT_EQ(seated.playerTag(), "2P");
  EXPECT_EQ(seated.seatLabel(), "2P Pad");
  EXPECT_EQ(seated.tagWithBattery(), "2P");
  EXPECT_EQ(seated.spokenName(), "Player 2, Pad");

  // The labels for the screen take the short battery text, "80%, charging"; the VoiceOver label
  // takes the spoken one, "charging, 80%".
  seated.battery = ControllerBattery::make(0.8, Charge::charging);
  EXPECT_EQ(seated.labelWithBattery(), "2P Pad, 80%, charging");
  EXPECT_EQ(seated.tagWithBattery(), "2P, 80%, charging");
  EXPECT_EQ(seated.voiceOverLabel(), "Player 2, Pad, charging, 80%");

  bare.battery = ControllerBattery::make(1, Charge::full);
  EXPECT_EQ(bare.labelWithBattery(), "Pad, charged");
  // Without a player number the name takes the place of the tag, and the battery text still
  // follows.
  EXPECT_EQ(bare.tagWithBattery(), "Pad, charged");
}

TEST(ControllerRosterTest, SeatsKeepNumbersAndFreedOnesGoToTheNext) {
  ControllerRoster roster;
  roster.update({7, 9, 4});
  EXPECT_EQ(roster.player(7), 1);
  EXPECT_EQ(roster.player(9), 2);
  EXPECT_EQ(roster.player(4), 3);
  // 9 leaves and frees number 2, while 4 keeps 3 instead of moving up. The next update seats 12,
  // which takes 2, the lowest free number.
  roster.update({7, 4});
  roster.update({7, 4, 12});
  EXPECT_EQ(roster.player(12), 2);
  ASSERT_EQ(roster.seats.size(), 3u);
  // Seats stand in the order in which they were made, not by number: 7, 4 and 12 hold 1, 3 and 2.
  EXPECT_EQ(roster.seats[0].id, 7);
  EXPECT_EQ(roster.seats[1].id, 4);
  EXPECT_EQ(roster.seats[2].id, 12);
  EXPECT_EQ(roster.player(99), std::nullopt);
}

TEST(ControllerRosterTest, AFifthIsSeatedWithoutNumberAndKeepsNone) {
  ControllerRoster roster;
  // There are only four numbers, so the fifth pad gets a seat without one.
  roster.update({1, 2, 3, 4, 5});
  EXPECT_EQ(roster.player(5), std::nullopt);
  roster.update({2, 3, 4, 5});
  // Numbers are handed out only when a seat is made.
  EXPECT_EQ(roster.player(5), std::nullopt);
  // 5 has waited longer, but 6 is the one whose seat is new, so the freed 1 goes to 6.
  roster.update({2, 3, 4, 5, 6});
  EXPECT_EQ(roster.player(6), 1);
}

// Pads are matched by id, so a new name on the same id is no change. Player 2 is announced with
// the number, while player 1 and a pad without a number get the name alone. When the last pad
// goes, the notice leaves out its name and points to the arrow keys; while another remains, it
// names the one that left.
TEST(ControllerCopyTest, ConnectionNotices) {
  auto pad = [](int id, std::string name, std::optional<int> player) {
    return ControllerInfo{id, std::move(name), ControllerKind::other, player, std::nullopt, false};
  };
  using List = std::vector<ControllerInfo>;
  struct Case {
    List from, to;
    std::optional<std::string> notice;
  };
  const Case cases[] = {
      {{}, {pad(1, "Alpha", 1)}, "Alpha connected."},
      {{pad(1, "Alpha", 1)}, {pad(1, "Alpha", 1), pad(2, "Beta", 2)}, "Beta connected as player 2."},
      // Two at once: the last one of the new list.
      {{}, {pad(1, "Alpha", 1), pad(2, "Beta", 2)}, "Beta connected as player 2."},
      {{}, {pad(1, "A", 1), pad(2, "B", 2), pad(3, "C", 3), pad(4, "D", 4), pad(5, "Fifth", {})},
       "Fifth connected."},
      {{pad(1, "Alpha", 1)}, {}, "Controller disconnected. The arrow keys still work."},
      {{pad(1, "Alpha", 1), pad(2, "Beta", 2)}, {pad(2, "Beta", 2)}, "Alpha disconnected."},
      {{}, {}, std::nullopt},
      {{pad(1, "Alpha", 1)}, {pad(1, "Renamed", 1)}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ControllerCopy::change(c.from, c.to), c.notice) << c.notice.value_or("(none)");
  }
}

TEST(ControllerCopyTest, RumbleAndHomeButtonTexts) {
  // Only the Xbox text goes on about cable and Bluetooth. The apostrophes are the curly kind, and
  // a straight one in the text would fail the comparison.
  EXPECT_EQ(ControllerCopy::noRumble(ControllerKind::playstation),
            "This controller can’t rumble through Linux here.");
  EXPECT_EQ(ControllerCopy::noRumble(ControllerKind::xbox),
            "This controller can’t rumble through Linux here. Xbox controllers rumble over a "
            "USB cable; over Bluetooth, only where the system’s driver allows it.");
  // rfind() from position 0 can match only at the very start, so this fixes how the note begins
  // and leaves the rest of its wording open.
  EXPECT_EQ(ControllerCopy::homeButtonNote(ControllerKind::playstation)
                .rfind("The PS button reaches games", 0),
            0u);
  EXPECT_EQ(ControllerCopy::homeButtonNote(ControllerKind::other)
                .rfind("The Home button reaches games", 0),
            0u);
  EXPECT_EQ(ControllerCopy::testDisconnected("Pad"),
            "Pad disconnected. Connect it again, then choose Test… once more.");
}

}  // namespace
}  // namespace ombrel
