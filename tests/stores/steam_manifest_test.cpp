/*
 * Tests how an app manifest in Steam's key-value text becomes a Manifest, and what its state flags
 * and byte counts say about the app. Only a wrong root or an unusable app id rejects a manifest;
 * other bad fields fall back to their defaults one by one. Most tests build a small text with the
 * two helpers, while the flag tests set the fields directly and the last one reads sample files.
 */
#include "stores/steam_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/kv.h"
#include "support/test_support.h"

namespace ombrel::SteamDiscovery {
namespace {

// Gives nothing both when the text doesn't parse and when the manifest is rejected, so test bodies
// have to be well-formed for a rejection to mean something.
std::optional<Manifest> parsed(const std::string& body) {
  auto tree = KeyValues::parse(std::string_view("\"AppState\"\n{\n" + body + "}\n"));
  if (!tree) return std::nullopt;
  return Manifest::parse(*tree);
}

// The valid app id comes first, so the field under test alone decides the outcome. The value is
// pasted in unescaped, which lets a case contain VDF escapes.
std::optional<Manifest> withField(const std::string& key, const std::string& value) {
  return parsed("\"appid\" \"10\"\n\"" + key + "\" \"" + value + "\"\n");
}

TEST(SteamManifest, NeedsAPositiveAppID) {
  EXPECT_EQ(parsed("\"appid\" \"0\"\n"), std::nullopt);
  EXPECT_EQ(parsed("\"appid\" \"-3\"\n"), std::nullopt);
  EXPECT_EQ(parsed("\"appid\" \"abc\"\n"), std::nullopt);
  EXPECT_EQ(parsed("\"name\" \"x\"\n"), std::nullopt);
  // An app id that is an object has no number to read.
  EXPECT_EQ(parsed("\"appid\" { }\n"), std::nullopt);
  auto tree = KeyValues::parse(std::string_view("\"Other\" { \"appid\" \"10\" }"));
  ASSERT_TRUE(tree);
  // The id is fine here; the root's name alone causes the rejection.
  EXPECT_EQ(Manifest::parse(*tree), std::nullopt);
}

TEST(SteamManifest, KeysMatchWithoutRegardToCaseAndTheFirstCounts) {
  auto tree = KeyValues::parse(std::string_view(
      "\"APPSTATE\" { \"AppID\" \" 440 \" \"NAME\" \"First\" \"name\" \"Second\" }"));
  ASSERT_TRUE(tree);
  auto manifest = Manifest::parse(*tree);
  ASSERT_TRUE(manifest);
  // Blanks around the number are ignored.
  EXPECT_EQ(manifest->appID, 440);
  EXPECT_EQ(manifest->name, "First");
}

TEST(SteamManifest, MissingFieldsTakeTheirDefaults) {
  auto manifest = parsed("\"appid\" \"10\"\n");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->name, std::nullopt);
  EXPECT_EQ(manifest->installDir, std::nullopt);
  // Flags and byte counts start at 0, while size and last-played time stay empty, so an unknown
  // size differs from a size of zero.
  EXPECT_EQ(manifest->stateFlags, 0);
  EXPECT_EQ(manifest->sizeOnDisk, std::nullopt);
  EXPECT_EQ(manifest->lastPlayed, std::nullopt);
  EXPECT_EQ(manifest->bytesToDownload, 0);
  EXPECT_EQ(manifest->bytesDownloaded, 0);
  EXPECT_EQ(manifest->buildID, "");
  EXPECT_EQ(manifest->lastUpdated, "");
  EXPECT_FALSE(manifest->isUpdating());
}

TEST(SteamManifest, SixtyFourBitValuesAreStrictDecimalNumbers) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> size;
  };
  // Spaces and tabs around the number are trimmed but a line break isn't: "12\\n" reaches the
  // parser as an escape and becomes a real line break. One more than INT64_MAX gives no value
  // instead of being cut to the limit.
  const Case cases[] = {
      {"9235434479", 9235434479},
      {" \t9235434479\t ", 9235434479},
      {"+12", 12},
      {"-12", -12},
      {"12\\n", std::nullopt},  // a line break after the digits
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& c : cases) {
    auto manifest = withField("SizeOnDisk", c.text);
    ASSERT_TRUE(manifest) << c.text;
    EXPECT_EQ(manifest->sizeOnDisk, c.size) << c.text;
  }
  // A bad value of one key never rejects the manifest.
  auto nested = parsed("\"appid\" \"10\"\n\"SizeOnDisk\" { }\n\"StateFlags\" \"x\"\n");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->sizeOnDisk, std::nullopt);
  EXPECT_EQ(nested->stateFlags, 0);
}

TEST(SteamManifest, LastPlayedNeedsOneSecondOrMore) {
  // Zero and negative times mean no date, so no game appears to have been played in 1970.
  EXPECT_EQ(withField("LastPlayed", "0")->lastPlayed, std::nullopt);
  EXPECT_EQ(withField("LastPlayed", "-5")->lastPlayed, std::nullopt);
  auto played = withField("LastPlayed", "1700000000")->lastPlayed;
  ASSERT_TRUE(played);
  EXPECT_EQ(played->iso8601(), "2023-11-14T22:13:20.000Z");
}

TEST(SteamManifest, BuildTextsAreCarriedAsWritten) {
  auto manifest =
      parsed("\"appid\" \"10\"\n\"buildid\" \"0042\"\n\"LastUpdated\" \"1600350073\"\n");
  ASSERT_TRUE(manifest);
  // Kept as text: read as a number, "0042" would lose its zeros.
  EXPECT_EQ(manifest->buildID, "0042");
  EXPECT_EQ(manifest->lastUpdated, "1600350073");
}

TEST(SteamManifest, InstallDirIsOnlyEverOneFolderName) {
  struct Case {
    const char* text;
    bool taken;
  };
  // Only the exact names "." and ".." are refused, so "..dots.." passes. Either kind of slash is
  // refused too, because such a text joined to a folder could lead somewhere else. Four
  // backslashes here are two in the VDF text and one in the value.
  const Case cases[] = {
      {"Portal 2", true}, {"..dots..", true}, {"..", false},
      {".", false},       {"", false},        {"../../etc", false},
      {"a/b", false},     {"a\\\\b", false},  {"..\\\\Windows", false},
  };
  for (const auto& c : cases) {
    auto manifest = withField("installdir", c.text);
    ASSERT_TRUE(manifest) << c.text;
    EXPECT_EQ(manifest->installDir.has_value(), c.taken) << c.text;
  }
}

TEST(SteamManifest, UpdatingRule) {
  struct Case {
    std::int64_t flags;
    std::int64_t toDownload;
    std::int64_t downloaded;
    bool updating;
  };
  // 1028 is 1024 + 4, and the extra bit means updating even though all 100 bytes are there. In 6,
  // which is 4 + 2, and in 4 | 1 the added bits change nothing. Flags 0 lack the 4, so any
  // downloaded byte means updating, while 0x100 | 4 with no byte downloaded does not.
  const Case cases[] = {
      {4, 100, 50, true},    // part of the download is done
      {4, 100, 100, false},  // downloaded and fully installed
      {1028, 100, 100, true},    {6, 0, 100, false},
      {0, 0, 100, true},         {2, 0, 0, false},  // nothing downloaded is never updating
      {0x100 | 4, 0, 0, false},  {0x400000 | 4, 0, 1, true},
      {0x80000 | 4, 0, 1, true}, {4 | 1, 0, 1, false},  // bits outside the mask don't count
  };
  for (const auto& c : cases) {
    Manifest manifest;
    manifest.appID = 1;
    manifest.stateFlags = c.flags;
    manifest.bytesToDownload = c.toDownload;
    manifest.bytesDownloaded = c.downloaded;
    EXPECT_EQ(manifest.isUpdating(), c.updating)
        << c.flags << " " << c.toDownload << " " << c.downloaded;
  }
}

TEST(SteamManifest, FullyInstalledIsTheBitOfValueFour) {
  // 6 is 4 + 2 and 1028 is 1024 + 4, so other bits don't matter. 1026 below is 1024 + 2 and lacks
  // the bit, which rules out both a test for equality and one for a minimum.
  for (std::int64_t flags : {4, 6, 1028}) {
    Manifest manifest;
    manifest.stateFlags = flags;
    EXPECT_TRUE(manifest.isFullyInstalled()) << flags;
  }
  for (std::int64_t flags : {0, 2, 1026}) {
    Manifest manifest;
    manifest.stateFlags = flags;
    EXPECT_FALSE(manifest.isFullyInstalled()) << flags;
  }
}

TEST(SteamManifest, SampleManifests) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  struct Expect {
    const char* file;
    std::int64_t appID;
    const char* installDir;
    std::int64_t flags;
    std::int64_t size;
    const char* buildID;
    bool updating;
  };
  // Two of the sizes, 9235434479 and 29070834580, don't fit in 32 bits. Flags 6 is the one sample
  // with a bit beside the 4, and it still counts as installed and not updating.
  const Expect expectations[] = {
      {"gamefinder_appmanifest_8930.acf", 8930, "Sid Meier's Civilization V", 4, 9235434479,
       "4390913", false},
      {"steamlocate_appmanifest_230410.acf", 230410, "Warframe", 4, 29070834580, "6988007", false},
      {"steamlocate_appmanifest_599140.acf", 599140, "Graveyard Keeper", 6, 1805798572, "8559806",
       false},
      {"vdfrs_app_manifest.vdf", 896660, "Valheim dedicated server", 4, 1045271601, "6246034",
       false},
  };
  for (const auto& e : expectations) {
    auto manifest = Manifest::read(*fixtures / "steam" / e.file);
    ASSERT_TRUE(manifest) << e.file;
    EXPECT_EQ(manifest->appID, e.appID) << e.file;
    EXPECT_EQ(manifest->installDir, e.installDir) << e.file;
    EXPECT_EQ(manifest->stateFlags, e.flags) << e.file;
    EXPECT_EQ(manifest->sizeOnDisk, e.size) << e.file;
    EXPECT_EQ(manifest->buildID, e.buildID) << e.file;
    EXPECT_EQ(manifest->isUpdating(), e.updating) << e.file;
    EXPECT_TRUE(manifest->isFullyInstalled()) << e.file;
  }
  // This file is a library list, so its root has another name and no manifest comes of it.
  EXPECT_EQ(Manifest::read(*fixtures / "steam" / "gamefinder_libraryfolders-new.vdf"),
            std::nullopt);
}

}  // namespace
}  // namespace ombrel::SteamDiscovery
