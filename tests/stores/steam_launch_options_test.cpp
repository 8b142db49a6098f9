/*
 * Tests how a game's launch options are read, changed and written back in Steam's localconfig.vdf.
 * The token and renderer tests work on option strings alone, the edit tests pass whole file texts
 * through edited() and readFrom(), and the SteamBottle tests build a Steam folder on disk for
 * read() and write(). Those last two first need the account's file, which localConfigURL() picks
 * from the accounts list or else by date. File dates are therefore set by hand: they decide both
 * that choice and whether an already parsed tree is used again.
 */
#include "stores/steam_launch_options.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel::SteamLaunchOptions {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// ---- Renderer switches -----------------------------------------------------------------

TEST(SteamLaunchOptionsTokens, SplitAtWhiteSpaceOutsideQuotes) {
  // Quote marks stay in the token, so joining tokens with spaces gives back a text Steam can split
  // the same way. Runs of white space produce no empty tokens.
  EXPECT_EQ(tokens("  -novid   +connect \"my server\"\n-high\t"),
            (std::vector<std::string>{"-novid", "+connect", "\"my server\"", "-high"}));
  EXPECT_EQ(tokens("a\u00a0b"), (std::vector<std::string>{"a", "b"}));  // no-break space
  // A quote that is never closed still yields its token instead of being dropped.
  EXPECT_EQ(tokens("\"open"), (std::vector<std::string>{"\"open"}));
  EXPECT_TRUE(tokens(" \n ").empty());
}

TEST(SteamLaunchOptionsRenderer, NamesTheRendererOfASwitch) {
  struct Case {
    const char* token;
    std::optional<Graphics> graphics;
  };
  // Switches match without regard to case, and both glcore spellings mean OpenGL. -dx11 has no
  // renderer here because it is what applying() switches to, not something to replace.
  const Case cases[] = {
      {"-force-d3d12", Graphics::directX12},
      {"-force-glcore", Graphics::openGL},
      {"-force-glcore45", Graphics::openGL},
      {"-force-vulkan", Graphics::vulkan},
      {"-VULKAN", Graphics::vulkan},
      {"-force-opengl", Graphics::openGL},
      {"-dx11", std::nullopt},
      {"-novid", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(isRendererOption(c.token), c.graphics) << c.token;
  EXPECT_EQ(rendererName(Graphics::vulkan), "Vulkan");
  EXPECT_EQ(rendererName(Graphics::directX12), "DirectX 12");
  EXPECT_EQ(rendererName(Graphics::openGL), "OpenGL");
}

TEST(SteamLaunchOptionsRenderer, ListsTheSwitchesAsWritten) {
  // Spelling and order are those of the text: -Force-Vulkan keeps its capitals. -novid and -dx11
  // are passed over.
  EXPECT_EQ(graphics("-novid -Force-Vulkan -dx12 -force-glcore45 -dx11", false),
            (std::vector<std::string>{"-Force-Vulkan", "-dx12", "-force-glcore45"}));
  // With the flag set, -dx12 is no longer listed, just as applying() leaves it in place under the
  // same flag.
  EXPECT_EQ(graphics("-dx12 -vulkan", true), (std::vector<std::string>{"-vulkan"}));
  // Only whole tokens count. A match by prefix would wrongly list -vulkanish.
  EXPECT_TRUE(graphics("-dx11 -vulkanish -force-glx", false).empty());
}

// Each replaced switch stays in its own family of spellings: -force-vulkan becomes -force-d3d11,
// -d3d12 becomes -d3d11, and -vulkan or -dx12 becomes -dx11. With directX12 true, the DirectX 12
// switches are kept and only the others are replaced.
TEST(SteamLaunchOptionsRenderer, ApplyingPicksDirectX11) {
  struct Case {
    bool directX12;
    const char* before;
    const char* after;
  };
  // A DirectX 11 switch is written once: "-vulkan -dx12" turns into two -dx11 and the second is
  // dropped, and "-DX11 -dx11" keeps the first spelling. Other repeated tokens stay, as the two
  // -novid show. The result is joined with single spaces, so extra blanks vanish even when no
  // switch changes.
  const Case cases[] = {
      {false, "-vulkan", "-dx11"},
      {false, "-dx12", "-dx11"},
      {false, "-d3d12", "-d3d11"},
      {false, "-FORCE-VULKAN", "-force-d3d11"},
      {false, "-force-glcore45", "-force-d3d11"},
      {false, "-vulkan -dx11", "-dx11"},
      {false, "-dx11 -vulkan", "-dx11"},
      {false, "-vulkan -dx12", "-dx11"},
      {false, "-force-vulkan -force-opengl", "-force-d3d11"},
      {false, "-DX11 -dx11", "-DX11"},
      {true, "-dx12 -vulkan", "-dx12 -dx11"},
      {true, "-force-d3d12 -force-opengl", "-force-d3d12 -force-d3d11"},
      {false, "  -novid   +connect \"my server\"  -novid ", "-novid +connect \"my server\" -novid"},
      {false, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(applying(c.directX12, c.before), c.after) << c.before;
  }
}

// ---- Accounts and files ----------------------------------------------------------------

constexpr const char* loginUsersPath = "drive_c/Program Files (x86)/Steam/config/loginusers.vdf";

std::string loginUsers(const std::string& body) { return "\"users\"\n{\n" + body + "}\n"; }

// An empty mostRecent or stamp leaves the key out altogether, so a case can tell a missing mark
// from one that says "0".
std::string user(const std::string& id, const std::string& mostRecent, const std::string& stamp) {
  std::string out = "\"" + id + "\"\n{\n\"AccountName\" \"a\"\n";
  if (!mostRecent.empty()) out += "\"MostRecent\" \"" + mostRecent + "\"\n";
  if (!stamp.empty()) out += "\"Timestamp\" \"" + stamp + "\"\n";
  return out + "}\n";
}

TEST(SteamLaunchOptionsAccount, MostRecentAccountIsTheLow32Bits) {
  TempDir dir;
  struct Case {
    std::string body;
    std::optional<std::string> account;
  };
  // A mark beats a later date: in the second case the account with stamp 1 wins over the unmarked
  // one with stamp 5. In the case that gives 22207, the two rejected ids carry the mark and a high
  // stamp, yet the only valid id wins with neither.
  const std::vector<Case> cases = {
      // 76561197960287930 = 2^32 * 17825793 + 22202.
      {user("76561197960287930", "1", "5"), "22202"},
      {user("76561197960287931", "0", "5") + user("76561197960287930", "1", "1"), "22202"},
      // Without marks the latest timestamp wins, the first of equals.
      {user("76561197960287931", "", "5") + user("76561197960287932", "", "9") +
           user("76561197960287933", "", "9"),
       "22204"},
      // Ids below 2^32 and keys that are no number are no accounts.
      {user("4294967295", "1", "9") + user("x76561197960287931", "1", "9") +
           user("76561197960287935", "", ""),
       "22207"},
      {user("12", "1", "1"), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    writeFile(dir / "loginusers.vdf", loginUsers(c.body));
    EXPECT_EQ(mostRecentAccount(dir / "loginusers.vdf"), c.account) << c.body;
  }
  // A missing file and one that doesn't parse give the same answer, no account, and neither is an
  // error to the caller.
  EXPECT_EQ(mostRecentAccount(dir / "missing.vdf"), std::nullopt);
  writeFile(dir / "bad.vdf", "\"users\" {");
  EXPECT_EQ(mostRecentAccount(dir / "bad.vdf"), std::nullopt);
}

// Sets only the modification time, to a whole second; UTIME_OMIT leaves the access time as it is.
// The assertion ends this helper but not the calling test, and it compiles only because the
// function returns void.
void setModified(const fs::path& path, std::int64_t seconds) {
  timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Gives each test an empty temporary bottle. Nothing of Steam exists in it until the test writes a
// file, so a test that skips the accounts list exercises the choice by date.
class SteamBottle : public ::testing::Test {
 protected:
  fs::path steam() const { return bottle_.path() / "drive_c/Program Files (x86)/Steam"; }
  fs::path config(const std::string& account) const {
    return steam() / "userdata" / account / "config/localconfig.vdf";
  }
  // The date must be set after the text, since writing the file moves its modification time to
  // now.
  void writeConfig(const std::string& account, const std::string& text, std::int64_t modified) {
    writeFile(config(account), text);
    setModified(config(account), modified);
  }

  testing::TempDataRoot root_;
  TempDir bottle_;
};

TEST_F(SteamBottle, LocalConfigOfTheMostRecentAccount) {
  writeFile(bottle_ / loginUsersPath, loginUsers(user("76561197960287930", "1", "1")));
  writeConfig("22202", "\"UserLocalConfigStore\" {}", 100);
  // Newer than the account's own file, so a choice by date alone would fail here.
  writeConfig("33333", "\"UserLocalConfigStore\" {}", 200);
  EXPECT_EQ(localConfigURL(bottle_.path()), config("22202"));
}

TEST_F(SteamBottle, WithoutTheAccountsFileTheNewestWinsAndFolderZeroIsNeverUsed) {
  // The most recent account's file is missing: the newest under userdata wins.
  writeFile(bottle_ / loginUsersPath, loginUsers(user("76561197960287931", "1", "1")));
  // The accounts list above names 76561197960287931, which is account 22203, and no folder of that
  // number is written.
  writeConfig("22202", "\"UserLocalConfigStore\" {}", 100);
  writeConfig("33333", "\"UserLocalConfigStore\" {}", 300);
  // This file and the next are the newest of all. Folder 0 and a folder whose name is no number
  // must be passed over in spite of their dates.
  writeConfig("0", "\"UserLocalConfigStore\" {}", 900);
  writeConfig("anonymous", "\"UserLocalConfigStore\" {}", 900);
  EXPECT_EQ(localConfigURL(bottle_.path()), config("33333"));
  // With no userdata folder there is nothing to choose from, which gives an empty result and not
  // an exception.
  fs::remove_all(steam() / "userdata");
  EXPECT_EQ(localConfigURL(bottle_.path()), std::nullopt);
}

TEST_F(SteamBottle, SteamsFolderNamesMatchWithoutRegardToCase) {
  writeFile(steam() / "Config/LoginUsers.vdf", loginUsers(user("76561197960287930", "1", "1")));
  writeFile(steam() / "UserData/22202/config/LocalConfig.vdf", "\"UserLocalConfigStore\" {}");
  // The path comes back spelled as on disk. The usual spelling would not open on a file system
  // that tells upper and lower case apart.
  EXPECT_EQ(localConfigURL(bottle_.path()), steam() / "UserData/22202/config/LocalConfig.vdf");
}

// ---- Editing ----------------------------------------------------------------------------

// A localconfig.vdf laid out as Steam lays it out; "\n" becomes the given line break.
std::string steamLayout(const std::string& apps, const std::string& lineBreak = "\n") {
  // The apps text is inserted as given, so callers indent their entries with the five tabs that
  // belong to this depth.
  std::string text =
      "\"UserLocalConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n"
      "\t\t\t\"Steam\"\n\t\t\t{\n\t\t\t\t\"apps\"\n\t\t\t\t{\n" +
      apps + "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
  std::string out;
  // Runs after the apps text is joined in, so entries written with plain "\n" get the same line
  // breaks as the frame around them.
  for (char c : text) {
    if (c == '\n') {
      out += lineBreak;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// This entry already has launch options, so an edit replaces a value in place. The next one, tf2,
// has none, so an edit must add a line.
const std::string portal =
    "\t\t\t\t\t\"620\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LastPlayed\"\t\t\"1700000000\"\n"
    "\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-vulkan -novid\"\n\t\t\t\t\t}\n";
const std::string tf2 =
    "\t\t\t\t\t\"440\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LastPlayed\"\t\t\"1\"\n\t\t\t\t\t}\n";

// Results are compared byte for byte, so everything outside the edited value has to survive:
// order, other apps, tabs and CRLF. A new key goes last in its app's block and a new block goes
// last in "apps". The indentation follows the depth of nesting: even the files without any tabs
// get six before the key and five before the block's closing brace.
TEST(SteamLaunchOptionsEdit, GoldenEdits) {
  struct Case {
    const char* name;
    std::string before;
    std::int64_t app;
    std::string options;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"replace a token", steamLayout(portal + tf2), 620, "-dx11 -novid",
       steamLayout("\t\t\t\t\t\"620\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LastPlayed\"\t\t\"1700000000\"\n"
                   "\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-dx11 -novid\"\n\t\t\t\t\t}\n" +
                   tf2)},
      {"insert a line", steamLayout(portal + tf2), 440, "-dx11",
       steamLayout(portal + "\t\t\t\t\t\"440\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LastPlayed\"\t\t\"1\"\n"
                            "\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-dx11\"\n\t\t\t\t\t}\n")},
      {"insert a block", steamLayout(portal), 730, "-novid",
       steamLayout(portal +
                   "\t\t\t\t\t\"730\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-novid\"\n"
                   "\t\t\t\t\t}\n")},
      {"CRLF kept", steamLayout(tf2, "\r\n"), 440, "-dx11",
       steamLayout("\t\t\t\t\t\"440\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LastPlayed\"\t\t\"1\"\n"
                   "\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-dx11\"\n\t\t\t\t\t}\n",
                   "\r\n")},
      {"CRLF block", steamLayout("", "\r\n"), 730, "-novid",
       steamLayout("\t\t\t\t\t\"730\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-novid\"\n"
                   "\t\t\t\t\t}\n",
                   "\r\n")},
      // An inside that is all on one line gets its own lines before the closing brace.
      {"closing brace on the same line",
       "\"UserLocalConfigStore\" { \"Software\" { \"Valve\" { \"Steam\" { \"apps\" { \"440\" { "
       "\"a\" \"b\" } } } } } }",
       440, "-dx11",
       "\"UserLocalConfigStore\" { \"Software\" { \"Valve\" { \"Steam\" { \"apps\" { \"440\" { "
       "\"a\" \"b\" \n\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-dx11\"\n\t\t\t\t\t} } } } } }"},
      {"empty object", "\"UserLocalConfigStore\"{\"Software\"{\"Valve\"{\"Steam\"{\"apps\"{}}}}}",
       730, "x",
       "\"UserLocalConfigStore\"{\"Software\"{\"Valve\"{\"Steam\"{\"apps\"{\n\t\t\t\t\t\"730\"\n"
       "\t\t\t\t\t{\n\t\t\t\t\t\t\"LaunchOptions\"\t\t\"x\"\n\t\t\t\t\t}\n\t\t\t\t}}}}}"},
      // Line breaks become spaces, each on its own; blanks and tabs are trimmed; quotes and
      // backslashes are escaped.
      {"value escaped", steamLayout(tf2), 440, "\t\u3000 a\r\nb \"c\\d\"\u2028 ",
       steamLayout("\t\t\t\t\t\"440\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LastPlayed\"\t\t\"1\"\n"
                   "\t\t\t\t\t\t\"LaunchOptions\"\t\t\"a  b \\\"c\\\\d\\\"\"\n\t\t\t\t\t}\n")},
      {"empty text", steamLayout(portal), 620, "",
       steamLayout("\t\t\t\t\t\"620\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LastPlayed\"\t\t\"1700000000\"\n"
                   "\t\t\t\t\t\t\"LaunchOptions\"\t\t\"\"\n\t\t\t\t\t}\n")},
  };
  for (const auto& c : cases) {
    auto result = edited(c.options, c.app, c.before);
    // Must stop the test on failure, because the lines below dereference the result.
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(*result, c.after) << c.name;
    // Writing the same text again finds the same bytes.
    EXPECT_EQ(edited(c.options, c.app, *result), *result) << c.name;
  }
}

TEST(SteamLaunchOptionsEdit, RefusesWhatItCantPlaceOrReadBack) {
  // No "apps" object at all.
  EXPECT_EQ(edited("-dx11", 620, "\"UserLocalConfigStore\" { \"Software\" { } }"), std::nullopt);
  // Here the text itself doesn't parse, while the one above parses but lacks the path to "apps".
  // Both are refused alike.
  EXPECT_EQ(edited("-dx11", 620, "\"UserLocalConfigStore\" {"), std::nullopt);
  // An entry that is an object, and an app entry that is a text.
  const std::string objectEntry = steamLayout(
      "\t\t\t\t\t\"620\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LaunchOptions\"\n\t\t\t\t\t\t{\n"
      "\t\t\t\t\t\t}\n\t\t\t\t\t}\n");
  // Adding a text key beside the object would leave two keys of one name.
  EXPECT_EQ(edited("-dx11", 620, objectEntry), std::nullopt);
  // An absent entry reads as the empty text, so it would be easy to take this for nothing to do.
  // The refusal has to come for the empty text too.
  EXPECT_EQ(edited("", 620, objectEntry), std::nullopt) << "no second key for the empty text";
  const std::string textApp = steamLayout("\t\t\t\t\t\"620\"\t\t\"x\"\n");
  // The app's key holds a text, so there is no block to put the options in, and replacing it would
  // lose its value.
  EXPECT_EQ(edited("-dx11", 620, textApp), std::nullopt);
  EXPECT_EQ(edited("", 620, textApp), std::nullopt);
}

TEST(SteamLaunchOptionsEdit, ReadsTheEntry) {
  EXPECT_EQ(readFrom(620, steamLayout(portal)), "-vulkan -novid");
  // A missing entry and a missing app both read as the empty text. No value at all is kept for a
  // file that can't be parsed, so callers can tell the two apart.
  EXPECT_EQ(readFrom(440, steamLayout(tf2)), "");
  EXPECT_EQ(readFrom(999, steamLayout(tf2)), "");
  EXPECT_EQ(readFrom(620, "{"), std::nullopt);
}

// ---- Reading and writing the file -------------------------------------------------------

TEST_F(SteamBottle, WritesOnlyOnARealChangeAndKeepsABackup) {
  writeFile(bottle_ / loginUsersPath, loginUsers(user("76561197960287930", "1", "1")));
  const std::string original = steamLayout(portal);
  writeConfig("22202", original, 100);
  const fs::path backup = config("22202").string() + ".ombrel-backup";

  EXPECT_EQ(read(620, bottle_.path()), "-vulkan -novid");
  // applying() turns the text into "-dx11 -novid", so this is a real change and must leave a
  // backup.
  write(applying(false, "-vulkan -novid"), 620, bottle_.path());
  EXPECT_EQ(read(620, bottle_.path()), "-dx11 -novid");
  // The backup holds the bytes from before the change, not the new ones.
  EXPECT_EQ(testing::readFile(backup), original);

  auto events = testing::loggedEvents("library", "steam.launch-options");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["app"], 620);
  // The event carries the renderer switches only, each list as JSON inside a string. "after" is
  // empty because neither -dx11 nor -novid is listed.
  EXPECT_EQ(events[0]["before"], "[\"-vulkan\"]");
  EXPECT_EQ(events[0]["after"], "[]");
  EXPECT_FALSE(events[0].contains("options")) << "the options text can hold a password";

  // The same text again finds equal bytes: no write, no new backup, nothing logged.
  const std::string changed = testing::readFile(config("22202"));
  // Taken away so that a needless second backup would show up below.
  fs::remove(backup);
  write("-dx11 -novid", 620, bottle_.path());
  EXPECT_EQ(testing::readFile(config("22202")), changed);
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_EQ(testing::loggedEvents("library", "steam.launch-options").size(), 1u);
}

TEST_F(SteamBottle, EventLogNeverHoldsTheTypedText) {
  // No accounts list is written here; the only config file under userdata is found by date.
  writeConfig("22202", steamLayout(tf2), 100);
  write("+connect example:27015 +password hunter2 -force-glcore45", 440, bottle_.path());
  auto events = testing::loggedEvents("library", "steam.launch-options");
  ASSERT_EQ(events.size(), 1u);
  // Searches the whole event as text, so a password in any field would be noticed, whatever the
  // field's name.
  EXPECT_EQ(events[0].dump().find("hunter2"), std::string::npos);
  // The log uses one fixed spelling for the switch, not the typed -force-glcore45, whereas
  // graphics() returns switches as written.
  EXPECT_EQ(events[0]["after"], "[\"-force-glcore\"]");
}

TEST_F(SteamBottle, WriteFailuresLeaveTheFileAlone) {
  try {
    write("-dx11", 620, bottle_.path());
    // Reached only if write() returns normally; without it a missing exception would pass
    // unnoticed.
    FAIL() << "no account";
  } catch (const Error& error) {
    EXPECT_EQ(error.problem(), Problem::noAccount);
    EXPECT_FALSE(error.message().empty());
  }

  // Valid text without an "apps" object: edited() finds no place for the entry, and write()
  // reports that as unreadable.
  const std::string noApps = "\"UserLocalConfigStore\"\n{\n}\n";
  writeConfig("22202", noApps, 100);
  try {
    write("-dx11", 620, bottle_.path());
    FAIL() << "no place for the entry";
  } catch (const Error& error) {
    EXPECT_EQ(error.problem(), Problem::unreadable);
  }
  EXPECT_EQ(testing::readFile(config("22202")), noApps);
  // The backup may be made only once the edit has succeeded, so a failed write leaves no trace
  // beside the file.
  EXPECT_FALSE(fs::exists(config("22202").string() + ".ombrel-backup"));
}

TEST_F(SteamBottle, ReadsThroughTheCacheUntilTheFileChanges) {
  writeConfig("22202", steamLayout(portal), 100);
  EXPECT_EQ(read(620, bottle_.path()), "-vulkan -novid");
  // Same size and date: the parsed tree is reused.
  std::string same = steamLayout(portal);
  // Seven characters replace seven, so the size stays equal, and the next line sets the old date
  // again.
  same.replace(same.find("-vulkan"), 7, "-vulkaX");
  writeConfig("22202", same, 100);
  // The old text is the expected answer: the cache goes by size and date and doesn't notice
  // changed content alone.
  EXPECT_EQ(read(620, bottle_.path()), "-vulkan -novid");
  setModified(config("22202"), 101);
  EXPECT_EQ(read(620, bottle_.path()), "-vulkaX -novid");
  // A changed file that no longer parses must not be answered from the tree parsed before it.
  writeConfig("22202", "{", 102);
  EXPECT_EQ(read(620, bottle_.path()), std::nullopt);
  EXPECT_EQ(read(620, bottle_.path() / "elsewhere"), std::nullopt);
}

// A Play press reads without a parse only what needs none: no file, or the file parsed last.
TEST_F(SteamBottle, ReadsWithoutParsingOnlyWhatNeedsNoParse) {
  // Two layers of optional tell two cases apart. An empty outer one means the file must be parsed
  // first; a filled outer one with an empty inner one means it is known that there are no options
  // to read.
  auto known = [&]() -> std::optional<std::optional<std::string>> {
    const std::optional<Known> answer = readWithoutParsing(620, bottle_.path());
    if (!answer) return std::nullopt;
    return answer->options;
  };
  // std::in_place is needed to build a filled outer optional around an empty one; a plain
  // std::nullopt would empty the outer one and mean the opposite.
  EXPECT_EQ(known(), std::optional<std::optional<std::string>>(std::in_place, std::nullopt))
      << "no account's file: known to hold nothing";
  writeConfig("22202", steamLayout(portal), 200);
  EXPECT_EQ(known(), std::nullopt) << "a file not parsed yet must be parsed first";
  // read() parses the file and leaves the tree that the next call answers from.
  ASSERT_EQ(read(620, bottle_.path()), "-vulkan -novid");
  EXPECT_EQ(known(), std::optional<std::optional<std::string>>("-vulkan -novid"));
  setModified(config("22202"), 201);
  EXPECT_EQ(known(), std::nullopt) << "changed since: parsed again";
}

TEST(SteamLaunchOptionsSample, HandMadeAccountsFile) {
  EXPECT_EQ(mostRecentAccount(testing::sourceDir() / "tests/fixtures/steam/loginusers.vdf"),
            "22202");
}

TEST(SteamLaunchOptionsSample, RealLocalConfig) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  const std::string data = testing::readFile(*fixtures / "steam/mexus_localconfig.vdf");
  ASSERT_FALSE(data.empty());
  // It lists no apps: reading gives the empty text, and there is no place to write one.
  EXPECT_EQ(readFrom(620, data), "");
  EXPECT_EQ(edited("-dx11", 620, data), std::nullopt);
}

}  // namespace
}  // namespace ombrel::SteamLaunchOptions
