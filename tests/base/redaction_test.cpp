/*
 * Checks the masking of personal and secret text. A record holds a home folder, user names and
 * computer names, either written out here or made by Redaction::from out of host facts, and scrub
 * runs its rows over the text one after another. scrubbedFile cuts a file down to whole lines and
 * masks what it keeps. maskingIDs is a separate pass that needs no record, and the test of long
 * lines runs it on what scrub returns. The tables carry the exact text expected, so a change to a
 * pattern, a tag or the order of rows shows up here.
 */
#include "base/redaction.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/brand.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using testing::TempDir;
using testing::writeFile;

// The fields are the home folder, the user names and the computer names. The last is empty here,
// so a host name in a table case can be masked only by the other rows.
Redaction juniper() { return Redaction{"/Users/juniper", {"juniper", "Juniper Vale"}, {}}; }

// Since an empty expected text means "unchanged", a case can't say that its input should vanish
// entirely.
struct ScrubCase {
  const char* label;
  std::string input;
  std::string expected;  // empty: the input comes back unchanged
};

std::ostream& operator<<(std::ostream& out, const ScrubCase& c) { return out << c.label; }

class ScrubTable : public ::testing::TestWithParam<ScrubCase> {};

// Runs each case twice, once as callers do and once with the line filter off. A case that fails in
// the first check alone points at the filter passing over a line, and one that fails in both
// points at the rows themselves.
TEST_P(ScrubTable, MasksAsTheTableSays) {
  const ScrubCase& c = GetParam();
  const std::string& expected = c.expected.empty() ? c.input : c.expected;
  EXPECT_EQ(juniper().scrub(c.input), expected) << "input: " << c.input;
  EXPECT_EQ(detail::scrub(juniper(), c.input, detail::LineFilter::off), expected)
      << "every line searched, input: " << c.input;
}

// Put together from the brand name, so the proof header cases follow a change of that name.
const std::string proofHeader = std::string("X-") + Brand::name + "-Proof";

// Changes ASCII letters alone and leaves other bytes as they are, whatever the process locale. It
// gives the lower-case spelling of the proof header.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Redaction, ScrubTable,
    ::testing::Values(
        // Secrets.
        ScrubCase{"AuthorizationHeader",
                  "Authorization: Basic dXNlcjpzZWNyZXQ=", "Authorization: <redacted>"},
        ScrubCase{"AuthorizationAssignment", "authorization=c2VjcmV0", "authorization=<redacted>"},
        ScrubCase{"AuthorizationStopsAtLineEnd", "Authorization: Bearer abcdefgh1234\nnext line",
                  "Authorization: <redacted>\nnext line"},
        ScrubCase{"BearerToken", "sent Bearer abcdefgh.1234 ok", "sent Bearer <redacted> ok"},
        ScrubCase{"BearerTooShort", "Bearer abc1234", ""},
        ScrubCase{"ProofHeader", proofHeader + ": v1.c2lnbmVk", proofHeader + ": <proof>"},
        ScrubCase{"ProofHeaderAnyCase", lowerAscii(proofHeader) + "=abc",
                  lowerAscii(proofHeader) + "=<proof>"},
        ScrubCase{"FeedToken", "feed feed1.eyJhIjoxfQ.c2ln-_x done", "feed <token> done"},
        ScrubCase{"EpochToken", "ep1.abc.def", "<token>"},
        ScrubCase{"QueryToken", "GET /feed?a=1&t=c2VjcmV0LXRva2Vu&b=2",
                  "GET /feed?a=1&t=<token>&b=2"},
        ScrubCase{"QueryTokenFirst", "/x?t=abc\"", "/x?t=<token>\""},
        ScrubCase{"AccessId", "id a_0123456789abcdefXYZ end", "id <id> end"},
        ScrubCase{"AccessIdTooShort", "t_0123456789abcde", ""},
        ScrubCase{"Hash43", "sum " + std::string(43, 'Q') + ".", "sum <hash>."},
        ScrubCase{"Run44IsNoHash", std::string(44, 'Q'), ""},
        ScrubCase{"JsonPasswordWithEscapedQuote", R"({"password": "pa\"ss"})",
                  R"({"password": "<redacted>"})"},
        ScrubCase{"JsonSessionIdNumber", R"({"sessionId": 12345})",
                  R"({"sessionId": "<redacted>"})"},
        ScrubCase{"JsonNullStays", R"({"refreshToken": null})", ""},
        ScrubCase{"JsonCountStays", R"({"count": 5})", ""},
        ScrubCase{"JsonBooleanMasked", R"({"auth":true,"n":1})", R"({"auth":"<redacted>","n":1})"},
        ScrubCase{"KeyValuesPair", "\t\"steamID\"\t\t\"76561198000000001\"",
                  "\t\"steamID\"\t\t\"<redacted>\""},
        ScrubCase{"TokenAssignmentThenWord", "token=abc123 next", "token=<redacted> next"},
        ScrubCase{"ColonPair", "api_key: sk-123, rest", "api_key: <redacted>, rest"},
        ScrubCase{"KeyboardStays", "keyboard=us", ""},
        // A match inside a value already replaced is skipped, not masked a second time.
        ScrubCase{"ValueHoldingAnotherPair", "token=password:hunter2 x", "token=<redacted> x"},
        ScrubCase{"Email", "mail juniper.vale+x@example.co.uk now", "mail <email> now"},
        // Home folder and names.
        ScrubCase{"HomeWithPath", "/Users/juniper/Library/Logs", "~/Library/Logs"},
        ScrubCase{"HomeEscapedSlashes", R"("\/Users\/juniper\/x")", R"("~\/x")"},
        ScrubCase{"HomeAlone", "cd /Users/juniper", "cd ~"},
        ScrubCase{"LongerFolderStays", "/Users/juniperberry", ""},
        // Not the home folder, but the user's name is still a whole word in it.
        ScrubCase{"HomeFollowedByDot", "/Users/juniper.old", "/Users/<user>.old"},
        ScrubCase{"FullNameFirst", "Juniper Vale wrote", "<user> wrote"},
        ScrubCase{"NameAnyCase", "JUNIPER", "<user>"},
        ScrubCase{"NameInsideWordStays", "juniperberry", ""},
        ScrubCase{"EmailBeforeName", "juniper@example.com", "<email>"},
        ScrubCase{"PossessiveDevice", "Juniper’s iPhone", "<name>’s iPhone"},
        ScrubCase{"PossessiveWithoutApostrophe", "Junipers iPad", "<name>s iPad"},
        ScrubCase{"PossessiveTwoWords", "Kit Vale's AirPods Pro", "<name>'s AirPods Pro"},
        ScrubCase{"DeviceOfName", "iPhone de Juniper", "iPhone de <name>"},
        ScrubCase{"HostNameWithModel", "juniper-MacBook-Pro", "<name>-MacBook-Pro"},
        // Network and account identifiers.
        ScrubCase{"LoopbackAndAnyStay", "127.0.0.1 and 0.0.0.0", ""},
        ScrubCase{"IPv4", "192.168.1.20", "<ip>"}, ScrubCase{"NotAnIPv4", "999.1.1.1", ""},
        ScrubCase{"VersionIsNoIPv4", "1.2.3.4.5", ""},
        ScrubCase{"IPv6WithZone", "fe80::1%en0", "<ip>"},
        ScrubCase{"IPv6Full", "peer [2001:db8:85a3::8a2e:370:7334]:443", "peer [<ip>]:443"},
        ScrubCase{"IPv6LoopbackAndAnyStay", "::1 and ::", ""},
        ScrubCase{"ClockTimeStays", "12:30:45", ""},
        ScrubCase{"MacAddress", "aa:bb:cc:dd:ee:ff", "<mac>"},
        ScrubCase{"MacAddressUpperCase", "AA:BB:CC:DD:EE:0F.", "<mac>."},
        ScrubCase{"SteamId64", "76561198000000000", "<steamid>"},
        ScrubCase{"SteamId64Longer", "765611980000000001", ""},
        ScrubCase{"SteamId3AndLegacy", "[U:1:12345] and STEAM_0:1:12345",
                  "<steamid> and <steamid>"},
        ScrubCase{"UserdataFolder", "userdata/123456", "userdata/<steamid>"},
        ScrubCase{"UserdataWindowsFolder", R"(Userdata\123456\config)",
                  R"(Userdata\<steamid>\config)"},
        ScrubCase{"BattlenetAccountId", "Battle.net account id: 123456789",
                  "Battle.net account id: <account>"},
        ScrubCase{"AccountNumberQuoted", "account_no='1234567'", "account_no='<account>'"},
        ScrubCase{"AccountShortNumberStays", "account 1234", ""},
        ScrubCase{"AccountInPath", "/account/1234567/", "/account/<account>/"},
        ScrubCase{"UserSid", "S-1-5-21-1000-2000-3000-1001", "<sid>"},
        ScrubCase{"AzureSid", "S-1-12-1-1234-5678", "<sid>"},
        ScrubCase{"WellKnownSidStays", "S-1-5-18", ""},
        ScrubCase{"BattleTag", "friend Kestrel#11234 online", "friend <battletag> online"},
        ScrubCase{"HashIsNoBattleTag", "see #12345", ""},
        // Unchanged text.
        ScrubCase{"PlainText", "wine: starting game.exe with 4 threads", ""},
        ScrubCase{"NonAscii", "Привет, 世界! Café naïve — 🎮 ∑ x", ""},
        ScrubCase{"NonAsciiAroundMatches", "🎮 Ünïcødé juniper 😀 192.168.0.1 ✓",
                  "🎮 Ünïcødé <user> 😀 <ip> ✓"},
        ScrubCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<ScrubCase>& param) {
      // GoogleTest makes the label part of the test's name, so labels must be unique and hold only
      // letters, digits and underscores.
      return std::string(param.param.label);
    });

TEST(Redaction, TextWithNothingToMaskComesBackByteForByte) {
  // Even bytes that are not UTF-8 survive when no row replaces anything.
  std::string text = "plain \xff\xfe bytes\r\n\tand a NUL \0 here";
  // The length is passed because a string built from a plain literal ends at its first NUL. With 5
  // given, the NUL and the four letters after it all reach the text.
  text += std::string("\0tail", 5);
  EXPECT_EQ(juniper().scrub(text), text);
}

// Moving a row can change the result even when no pattern changes. In the Steam ID case the key
// row takes the number under "steamid", and the number under "x", which is no sensitive key, is
// left for the Steam ID row.
TEST(Redaction, RowsRunInOrderOnEachOthersOutput) {
  Redaction record = juniper();
  // The authorization row takes the whole header line, so the bearer row finds nothing left.
  EXPECT_EQ(record.scrub("Authorization: Bearer abcdefghijk\n"), "Authorization: <redacted>\n");
  // The MAC row runs before the IPv6 row, whose pattern would also take the address.
  EXPECT_EQ(record.scrub("hw 01:23:45:67:89:ab"), "hw <mac>");
  // A Steam ID under a sensitive JSON key is masked by the key row first.
  EXPECT_EQ(record.scrub(R"({"steamid": 76561198000000000, "x": 76561198000000001})"),
            R"({"steamid": "<redacted>", "x": <steamid>})");
  // The e-mail row runs before the home and name rows.
  EXPECT_EQ(record.scrub("from juniper@host.example at /Users/juniper/x"), "from <email> at ~/x");
}

// Rows search only lines holding the literal text they need; random mixes of the pieces the
// patterns look for (and of characters that case folding maps onto ASCII letters) must come
// out the same as when every line is searched.
TEST(Redaction, SkippingLinesThatCannotMatchChangesNothing) {
  const std::vector<std::string> pieces = {"Authorization: Basic x",
                                           "BEARER abcdefgh12",
                                           "X-Ombrel-Proof: p",
                                           "feed1.a.b",
                                           "ep1.x.y",
                                           "?t=abc",
                                           "&t=1",
                                           "a_0123456789abcdefgh",
                                           std::string(43, 'k'),
                                           "\"password\": \"x\"",
                                           "\"steamID\"\t\"1\"",
                                           "\"\u212Aey\": 5",
                                           "to-ken=v",
                                           "pass_wd: v",
                                           "api_key=v",
                                           "session=x",
                                           "user@example.com",
                                           "/Users/juniper",
                                           "\\/Users\\/juniper",
                                           "Juniper",
                                           "JUNIPER VALE",
                                           "Kit’s iPhone",
                                           "Kits iPad",
                                           "Kit Vale's AirPods",
                                           "iPhone de Kit",
                                           "Watch\u00A0von Kit",
                                           "kit-MacBook",
                                           "kit-imac",
                                           "KIT-IPHONE",
                                           "S-1-5-21-1-2-3",
                                           "S-1-12-1-5",
                                           "account id: 123456",
                                           "Bnet_account#1234567",
                                           "/account/123456",
                                           "\\ACCOUNT\\1234567",
                                           "76561198000000000",
                                           "[U:1:2]",
                                           "STEAM_0:1:2",
                                           "userdata/123",
                                           "uſerdata/1234",
                                           "Kestrel#1234",
                                           "aa:bb:cc:dd:ee:ff",
                                           "AA:BB:CC:DD:EE:FF",
                                           "10.0.0.1",
                                           "127.0.0.1",
                                           "1.2.3.4.5",
                                           "fe80::1%en0",
                                           "2001:db8::1",
                                           "::1",
                                           "12:30:45",
                                           "ſ",
                                           "\u212A",
                                           "ﬆ",
                                           "’",
                                           "\u00A0",
                                           "é",
                                           "🎮",
                                           "x",
                                           "12",
                                           "ab",
                                           "-",
                                           "_",
                                           ".",
                                           ":",
                                           "=",
                                           "#",
                                           "@",
                                           "\"",
                                           "'",
                                           "/",
                                           "\\",
                                           "%",
                                           "&",
                                           "?",
                                           "\t",
                                           "\r"};
  // The empty separator glues pieces into longer words, which tests the word boundaries, and the
  // line end spreads a text over several lines, so that some may be searched and others skipped.
  const std::vector<std::string> separators = {"", " ", "\n", "=", ":", "\"", "/", ".", "-"};
  const Redaction record = juniper();
  // The fixed seed makes a failure repeat on the next run. The distributions may differ between
  // standard libraries, so another one can draw other texts from the same seed.
  std::mt19937 random(20240501);
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    int count = std::uniform_int_distribution<int>(1, 8)(random);
    for (int j = 0; j < count; ++j) {
      // Both bounds of uniform_int_distribution are included, hence size() - 1.
      text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
      text +=
          separators[std::uniform_int_distribution<std::size_t>(0, separators.size() - 1)(random)];
    }
    // Stops at the first difference, and the printed input is enough to repeat it without the
    // random numbers.
    ASSERT_EQ(record.scrub(text), detail::scrub(record, text, detail::LineFilter::off))
        << "input: " << text;
  }
}

// Every seed of the fuzz target (fuzz/corpus/make-seeds) holds something its record masks.
TEST(Redaction, FuzzSeedsHoldWhatTheTargetMasks) {
  // The fuzz target's own record has to match this one. A seed that holds only a name or folder
  // missing from this record would come back unchanged and fail here.
  const Redaction record{"/home/juniper", {"juniper", "Juniper Vale"}, {"studio"}};
  std::size_t seeds = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(testing::sourceDir() / "fuzz/corpus/redaction")) {
    ++seeds;
    const std::string text = testing::readFile(entry.path());
    EXPECT_NE(record.scrub(text), text) << entry.path();
  }
  // Without a lower bound an empty folder would pass, since the loop would then check nothing.
  EXPECT_GE(seeds, 4u);
}

// Each host name is looked for in several forms: as given, without .local, and as the upper-case
// name cut to 15 characters. "Junipers-MacBook-Pro" gives JUNIPERS-MACBOO that way, and in
// "Juniper’s MacBook Pro" the apostrophe and the spaces become underscores. The device case shows
// that computer names go before the possessive row, which would otherwise leave "<name>’s MacBook
// Pro".
TEST(Redaction, NamesFromTheHostFacts) {
  FakeHostNames host;
  host.computer = "Juniper’s MacBook Pro";
  host.localHost = "Junipers-MacBook-Pro.local";
  host.host = "junipers-mbp";
  host.user = "jvale";
  host.full = "Juniper Vale";
  host.home = "/home/jvale";
  Redaction record = Redaction::from(host);

  EXPECT_EQ(record.home, "/home/jvale");
  EXPECT_EQ(record.userNames, (std::vector<std::string>{"jvale", "Juniper Vale"}));

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Wine sees JUNIPER_S_MACBO", "Wine sees <computer>"},
      {"Bonjour: Junipers-MacBook-Pro.local.", "Bonjour: <computer>."},
      {"mdns Junipers-MacBook-Pro up", "mdns <computer> up"},
      {"JUNIPERS-MACBOO is the NetBIOS name", "<computer> is the NetBIOS name"},
      {"ssh jvale@junipers-mbp", "ssh <user>@<computer>"},
      {"host junipers-mbp, user jvale, home /home/jvale/.wine",
       "host <computer>, user <user>, home ~/.wine"},
      {"Device: Juniper’s MacBook Pro", "Device: <computer>"},
      {"Juniper Vale’s iPad", "<name>’s iPad"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(record.scrub(input), expected) << input;
  }
}

// A doubled slash inside the path is reduced to one as well, so the folder is held in the form in
// which paths usually spell it. The root folder is all slash and stays as it is.
TEST(Redaction, HomeFolderIsTakenWithoutATrailingSlash) {
  FakeHostNames host;
  host.home = "/home//jvale/";
  EXPECT_EQ(Redaction::from(host).home, "/home/jvale");
  host.home = "/";
  EXPECT_EQ(Redaction::from(host).home, "/");
}

// Such names would mask far too much: "j" or "ab" turns up in ordinary text, a model name says
// nothing about its owner, and a home folder of "/" is the start of every absolute path. " x\n"
// counts as one letter because the space around it is trimmed first.
TEST(Redaction, ShortAndGenericNamesAreNotMasked) {
  Redaction record{"/", {"j", " x\n"}, {"MacBook Pro", "ab", "mac-mini", "localhost"}};
  std::string text = "j x wrote on MacBook Pro ab mac-mini localhost in / and /usr";
  EXPECT_EQ(record.scrub(text), text);
}

TEST(Redaction, NamesThatAreTagWordsLeaveTheTagsWhole) {
  // Common login names on Linux; they must not turn "<user>" into "<<user>>".
  Redaction record{"/home/user", {"user", "User", "name"}, {"computer"}};
  EXPECT_EQ(record.scrub("user and User on computer, Kit’s iPhone"),
            "<user> and <user> on <computer>, <name>’s iPhone");
  // The first word is itself one of the names and is masked, while the same kind of word inside
  // the finished tag is left alone.
  EXPECT_EQ(record.scrub("name=<user>"), "<user>=<user>");
}

// Letter case and punctuation don't matter, but the sensitive word has to stand as a word of its
// own: refreshToken and x-auth-token count, while monkey, keyboard and the plural tokens don't. A
// key without letters, such as "---", is not sensitive. The number of keys is fixed here too, so
// adding one to the table means changing it.
TEST(Redaction, SensitiveKeys) {
  EXPECT_EQ(Redaction::sensitiveKeys().size(), 21u);
  for (const char* key : {"api_key", "Session-ID", "steamID", "refreshToken", "x-auth-token",
                          "user.password", "PASSWORD", "oauth_token", "AccountName", "key"}) {
    EXPECT_TRUE(Redaction::isSensitiveKey(key)) << key;
  }
  for (const char* key :
       {"keyboard", "monkey", "tokens", "OAUTHToken", "count", "", "---", "passwords"}) {
    EXPECT_FALSE(Redaction::isSensitiveKey(key)) << key;
  }
}

// The name is trimmed, cut at its first dot, put in upper case and limited to 15 characters, and a
// character that is neither an ASCII letter or digit nor a hyphen becomes one underscore.
// "Ünïcødé" gives "_N_C_D_", one underscore per letter and not per byte. The answer is nullopt
// when nothing stands before the dot, or when the result differs from the trimmed name in letter
// case alone.
TEST(Redaction, WindowsComputerName) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Juniper’s MacBook Pro", "JUNIPER_S_MACBO"},
      {"studio.local", "STUDIO"},
      {"Studio", std::nullopt},
      {" STUDIO \n", std::nullopt},
      {"my-box.example.org", "MY-BOX"},
      {".hidden", std::nullopt},
      {"", std::nullopt},
      {"Ünïcødé", "_N_C_D_"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(Redaction::windowsComputerName(name), expected) << name;
  }
}

// " Studio\n" and "Studio" become one entry after trimming. Model names are dropped whatever their
// letter case and whether a space, hyphen or underscore joins their words, and "ab" is dropped as
// too short.
TEST(Redaction, MaskableComputerNames) {
  EXPECT_EQ(Redaction::maskableComputerNames({" Studio\n", "Studio", "MacBook Pro", "mac-mini",
                                              "Mac_Studio", "LOCALHOST", "ab", "iMac", "Ab c"}),
            (std::set<std::string>{"Ab c", "Studio"}));
}

// With the short name first, "Juniper Vale" would become "<user> Vale" and the surname would stay
// readable. Names match in any letter case but only as whole words, so juniper2 and xjuniper are
// left.
TEST(Redaction, ReplacingNamesPutsLongerNamesFirst) {
  EXPECT_EQ(
      Redaction::replacingNames({"Juniper", "Juniper Vale"},
                                "Juniper Vale and juniper, not juniper2 or xjuniper", "<user>"),
      "<user> and <user>, not juniper2 or xjuniper");
  // Characters with a meaning in patterns are taken literally.
  EXPECT_EQ(Redaction::replacingNames({"a.b(c)*"}, "a.b(c)* aXb(c)", "<n>"), "<n> aXb(c)");
  // An empty name has to be skipped, since an empty pattern matches at every position and would
  // put the tag between all letters.
  EXPECT_EQ(Redaction::replacingNames({""}, "text", "<n>"), "text");
}

// Each name is followed by its form without .local, which for "Studio" is the same text again.
// Duplicates and generic names are still in this list; maskableComputerNames is what takes them
// out. Facts that are not set add no entry.
TEST(Redaction, LocalComputerNames) {
  FakeHostNames host;
  host.computer = " Studio\t";
  host.localHost = "studio.local";
  EXPECT_EQ(Redaction::localComputerNames(host),
            (std::vector<std::string>{"Studio", "Studio", "studio.local", "studio"}));
  EXPECT_TRUE(Redaction::localComputerNames(FakeHostNames{}).empty());
}

// The loopback address stays readable with a zone too, as in ::1%lo. The other refusals are texts
// with colons that are no address: a clock time, three colons in a row, nine groups, or a letter
// that is not a hex digit.
TEST(Redaction, MaskableIPv6) {
  for (const char* yes : {"fe80::1%en0", "2001:db8::1", "::ffff", "1:2:3:4:5:6:7:8"}) {
    EXPECT_TRUE(Redaction::isMaskableIPv6(yes)) << yes;
  }
  for (const char* no :
       {"::1", "::", "::1%lo", "12:30:45", "a:b", ":::", "1:2:3:4:5:6:7:8:9", "g::1", ""}) {
    EXPECT_FALSE(Redaction::isMaskableIPv6(no)) << no;
  }
}

// Comparing the addresses shows that both calls return the same object and not two equal ones. The
// names are compared with a fresh reading of the host, so the test expects them not to change
// while it runs.
TEST(Redaction, CurrentIsMadeOnceFromThisMachine) {
  const Redaction& first = Redaction::current();
  EXPECT_EQ(&first, &Redaction::current());
  EXPECT_EQ(first.computerNames, Redaction::localComputerNames());
}

TEST(Redaction, ScrubsFromManyThreadsAtOnce) {
  std::string text;
  // Every line holds a user name, an address and a token, so several rows replace something on
  // each. i % 250 keeps the last number of the address below 256, where a larger one would no
  // longer be an IPv4 address.
  for (int i = 0; i < 200; ++i) {
    text += "user juniper at 10.0.0." + std::to_string(i % 250) + " token=abc" + std::to_string(i) +
            "\n";
  }
  const Redaction record = juniper();
  const std::string expected = record.scrub(text);
  std::vector<std::string> results(8);
  {
    // The jthreads join when this inner scope closes. Without it the results would be compared
    // while threads were still writing them.
    std::vector<std::jthread> threads;
    for (auto& result : results) {
      threads.emplace_back([&] { result = record.scrub(text); });
    }
  }
  for (const auto& result : results) EXPECT_EQ(result, expected);
  // Eight equal results could also be equally unmasked, so the text they are compared with is
  // checked as well.
  EXPECT_EQ(expected.find("juniper"), std::string::npos);
  EXPECT_EQ(expected.find("abc"), std::string::npos);
}

// --- Files.

class ScrubbedFile : public ::testing::Test {
 protected:
  // The file name is the same each time, so a second call in one test replaces the contents of the
  // first.
  std::filesystem::path write(std::string_view contents) {
    auto path = dir_ / "game.log";
    writeFile(path, contents);
    return path;
  }

  // Line i starts at byte 10 * (i - from), which the byte limits in the tests below rely on.
  // Numbers may have at most four digits: beyond that 4 - number.size() wraps around, as it is
  // unsigned.
  static std::string lines(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) {
      // Nine bytes and a line end each.
      std::string number = std::to_string(i);
      text += "line " + std::string(4 - number.size(), '0') + number + "\n";
    }
    return text;
  }

  // Groups digits in threes with a comma, so the marker reads 1,960, where a default NumberFormat
  // gives 1960.
  NumberFormat english_{".", ",", {3}, true};
  Redaction record_ = juniper();
  TempDir dir_;
};

// The limit is the file's exact size, 47 bytes. A file that just fits is kept from its first byte,
// without the loss of a first line that a cut brings.
TEST_F(ScrubbedFile, FileWithinTheLimitIsMaskedWhole) {
  std::string text = "password=hunter2\n" + lines(0, 3);
  auto path = write(text);
  EXPECT_EQ(record_.scrubbedFile(path, text.size(), 0, english_),
            "password=<redacted>\n" + lines(0, 3));
}

// The file is 100 bytes long, so a limit of 25 starts at byte 75 and the next line begins at 80.
// The limit is an upper bound: 30 bytes are allowed in the second check, and 20 are kept.
TEST_F(ScrubbedFile, LargerFileKeepsTheTailFromItsFirstWholeLine) {
  auto path = write(lines(0, 10));
  // The last 25 bytes start halfway through line 7.
  EXPECT_EQ(record_.scrubbedFile(path, 25, 0, english_), lines(8, 10));
  // A limit on a line boundary still drops the first line of the tail.
  EXPECT_EQ(record_.scrubbedFile(path, 30, 0, english_), lines(8, 10));
}

// The marker counts the file's bytes between the two pieces after both were trimmed to whole
// lines: 1,980 - 20 = 1,960, and not the 1,950 that the two limits alone would give.
TEST_F(ScrubbedFile, HeadAndTailWithAMarkerBetween) {
  auto path = write(lines(0, 200));
  // Head: 25 bytes cut to two whole lines (20 bytes). Tail: 1,980 to 2,000.
  EXPECT_EQ(record_.scrubbedFile(path, 25, 25, english_),
            lines(0, 2) + "--- 1,960 bytes left out here ---\n" + lines(198, 200));
  NumberFormat plain;
  EXPECT_EQ(record_.scrubbedFile(path, 25, 25, plain),
            lines(0, 2) + "--- 1960 bytes left out here ---\n" + lines(198, 200));
}

TEST_F(ScrubbedFile, HeadThatMeetsTheTailHasNoMarker) {
  auto path = write(lines(0, 4));
  // Tail starts at line 2 (offset 20); the head may not pass it and ends there too.
  EXPECT_EQ(record_.scrubbedFile(path, 25, 100, english_), lines(0, 4));
}

TEST_F(ScrubbedFile, HeadWithoutLineEndIsDropped) {
  auto path = write(std::string(50, 'x') + "\n" + lines(0, 3));
  EXPECT_EQ(record_.scrubbedFile(path, 25, 10, english_), lines(1, 3));
}

// Dropping everything up to the first line end would leave nothing here, so the last 10 bytes are
// kept although they start in the middle of a line.
TEST_F(ScrubbedFile, TailWithoutLineEndIsKeptWhole) {
  auto path = write(std::string(40, 'y'));
  EXPECT_EQ(record_.scrubbedFile(path, 10, 0, english_), std::string(10, 'y'));
}

TEST_F(ScrubbedFile, LimitCountsFileBytesNotMaskedText) {
  // The tail is cut before masking, so the masked text may run past the limit.
  auto path = write("first line\n{\"auth\":1}\n");
  // Both lines are 11 bytes, so the last 12 start at the first line's end and the tail is the
  // second line. Masked, that line is 22 bytes long.
  EXPECT_EQ(record_.scrubbedFile(path, 12, 0, english_), "{\"auth\":\"<redacted>\"}\n");
}

// scrub alone hands malformed bytes back as they were, but text from a file always comes out as
// UTF-8. In the second check é takes two bytes, so the last 3 of 6 begin with the second half of
// the middle one.
TEST_F(ScrubbedFile, MalformedBytesBecomeReplacementCharacters) {
  auto path = write("ok \xff\xfe end\n");
  EXPECT_EQ(record_.scrubbedFile(path, 1000, 0, english_), "ok \uFFFD\uFFFD end\n");
  // A cut through a multi-byte character leaves one replacement character.
  auto cut = write("ééé");
  EXPECT_EQ(record_.scrubbedFile(cut, 3, 0, english_), "\uFFFDé");
}

// The file that isn't there and the folder both give nullopt, so a caller can tell them from a log
// that is there but empty.
TEST_F(ScrubbedFile, UnreadableFilesGiveNothing) {
  EXPECT_EQ(record_.scrubbedFile(dir_ / "missing.log", 100), std::nullopt);
  EXPECT_EQ(record_.scrubbedFile(dir_.path(), 100), std::nullopt);
}

TEST_F(ScrubbedFile, EmptyFileGivesEmptyText) {
  auto path = write("");
  EXPECT_EQ(record_.scrubbedFile(path, 100), "");
}

// --- The identifier passes.

struct IDCase {
  const char* label;
  std::string input;
  std::string expected;  // empty: the input comes back unchanged
};

std::ostream& operator<<(std::ostream& out, const IDCase& c) { return out << c.label; }

class MaskingIDs : public ::testing::TestWithParam<IDCase> {};

// Calls maskingIDs alone, without scrub before it, so a case shows what this pass does to text
// that still holds names and addresses.
TEST_P(MaskingIDs, MasksAsTheCaseSays) {
  const IDCase& c = GetParam();
  EXPECT_EQ(Redaction::maskingIDs(c.input), c.expected.empty() ? c.input : c.expected)
      << "input: " << c.input;
}

// A value under an id key goes first, so a UUID after deviceId= becomes <id> and takes no number.
// Other UUIDs are numbered in the order they first appear, and a repeated one gets its number
// again, which keeps lines about the same thing connected. Hex runs are masked from 32 digits up,
// so short commit and version hashes stay readable. After a login phrase one word is taken, even
// inside quotes, which is why a second word remains there.
INSTANTIATE_TEST_SUITE_P(
    Redaction, MaskingIDs,
    ::testing::Values(
        // Values under id keys: the key, its quotes and the separator stay.
        IDCase{"BareWordAfterAWholeKey", "Steam_User=kestrel88 ok", "Steam_User=<id> ok"},
        IDCase{"QuotedJSONValue", R"({"deviceId":"a1b2-c3", "n":1})", R"({"deviceId":"<id>", "n":1})"},
        IDCase{"DeviceIdHoldingAUUID", "deviceId=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
               "deviceId=<id>"},
        IDCase{"SingleQuotes", "clientId: 'web-42'", "clientId: '<id>'"},
        IDCase{"HeaderStyleKey", "X-Client-Id: 7f3e", "X-Client-Id: <id>"},
        IDCase{"LowerCaseSuffix", "playerid=991 score=4", "playerid=<id> score=4"},
        IDCase{"HardwareIdOf40HexDigits", "hwid: 0123456789abcdef0123456789abcdef01234567",
               "hwid: <id>"},
        IDCase{"RegistryMachineGuid", R"("MachineGuid"="{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}")",
               R"("MachineGuid"="<id>")"},
        IDCase{"NickWithSpaces", "nickname = Kestrel", "nickname = <id>"},
        IDCase{"KeyWithoutIdEndingStays", "build_id=123456 player_count=4 user_agent=curl", ""},
        IDCase{"KeyInsideAWordIsNoKey", "superuser=root", ""},
        // Login names.
        IDCase{"LoggedInAs", "Logged in as kestrel88.", "Logged in as <id>"},
        IDCase{"SignedOnAsQuoted", "signed on as 'Kestrel Vale'", "signed on as '<id> Vale'"},
        IDCase{"LoginAsColon", "LOGIN AS: kestrel", "LOGIN AS: <id>"},
        // UUIDs, numbered per text by first appearance, letter case aside.
        IDCase{"UUIDsNumbered",
               "a 0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 b 11111111-2222-3333-4444-555555555555 "
               "c 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
               "a <uuid-1> b <uuid-2> c <uuid-1>"},
        IDCase{"MachineGuidInBraces", "machineGuid {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}",
               "machineGuid {<uuid-1>}"},
        IDCase{"UUIDInsideALongerHexRunStays", "a0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", ""},
        // Long hex runs.
        IDCase{"ThirtyTwoHexDigits", "id 0123456789abcdef0123456789ABCDEF end", "id <hex> end"},
        IDCase{"FortyHexDigits", "hw 0123456789abcdef0123456789abcdef01234567", "hw <hex>"},
        IDCase{"ThirtyOneHexDigitsStay", "build 0123456789abcdef0123456789abcde", ""},
        IDCase{"HexAfterALetterStays", "g0123456789abcdef0123456789abcdef", ""},
        IDCase{"GameVersionHashStays", "version 1.4.2 (a3f9c1e) commit 4be1d0c9aa87", ""},
        IDCase{"NothingToMask", "wine: starting game.exe with 4 threads", ""}),
    [](const ::testing::TestParamInfo<IDCase>& param) { return std::string(param.param.label); });

std::string times(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Lines of one short piece repeated, on which a pass that reads ahead from every place it
// starts, or backtracks through nested runs, takes quadratic time (bench/redaction_bench
// times them): each comes out as the short form of it does.
TEST(Redaction, LongLinesOfOneRepeatedPieceAreMaskedAsShortOnes) {
  struct Case {
    const char* label;
    std::string line;
    std::string expected;  // empty: the line comes back unchanged
  };
  constexpr int n = 2000;
  // The expected texts follow from where a value ends. "deviceId=" repeated has no space, so
  // everything after the first "=" is one value. With userId=" the second piece's quote closes the
  // value that the first one opened, so two pieces make one masked pair and n / 2 pairs come out.
  for (const Case& c : {
           Case{"ColonPairs", times("aa:", n), ""},
           Case{"ColonPairsThenALetter", times("aa:", n) + "g", ""},
           Case{"ColonPairsOfAnAddress", "fe80::" + times("aa:", 5) + "1 ok", "<ip> ok"},
           Case{"WineHome", times("Z:\\HOME\\", n), ""},
           Case{"WineHomeOfThePlayer", times("Z:\\USERS\\JUNIPER\\", n), times("Z:~\\", n)},
           Case{"IDKeys", times("deviceId=", n), "deviceId=<id>"},
           Case{"OneLetterKeys", times("a=", n), ""},
           Case{"SecretKeys", times("token=", n), "token=<redacted>"},
           Case{"SecretKeyInsideAnotherValue", "a=token=" + times("b=", n), "a=token=<redacted>"},
           Case{"QuotedIDKeys", times("userId=\"", n), times("userId=\"<id>\"", n / 2)},
           Case{"UnclosedQuoteThenIDKeys", "userId=\"" + times(" userId=x", n),
                "userId=\"" + times(" userId=<id>", n)},
           Case{"AddressWithoutADomain", times("x", 3 * n) + "@b", ""},
           Case{"AddressRightAfterAnother", "a@b.cc.x@d.ee " + times("a", n) + "@b.cc",
                "<email><email> <email>"},
       }) {
    const std::string expected = c.expected.empty() ? c.line : c.expected;
    const std::string masked = Redaction::maskingIDs(juniper().scrub(c.line));
    // The comparison is made as a bool and 200 characters are printed, because EXPECT_EQ on the
    // strings would print lines of many thousand characters when it fails. The size check still
    // tells how far off the result is.
    EXPECT_EQ(masked.size(), expected.size()) << c.label;
    EXPECT_TRUE(masked == expected) << c.label << ": " << masked.substr(0, 200);
  }
}

TEST(Redaction, IDKeysAreThoseOfTheirTables) {
  EXPECT_EQ(Redaction::idKeySuffixes().size(), 26u);
  EXPECT_EQ(Redaction::idKeys().size(), 8u);
}

// Characters that show nothing or change how the text around them is shown are taken out, since
// they could split a name so that no pattern finds it. A carriage return followed by a line feed
// stays as it is.
TEST(Redaction, HiddenCharactersAreDroppedAndLoneCarriageReturnsEndLines) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The literal with \x01 is in two parts because a hex escape takes in all the hex digits that
  // follow: "\x01bell" would be read as \x01be and then "ll".
  const std::vector<Case> cases = {
      {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"one\rtwo\r", "one\ntwo\n"},
      {"zero\u200Bwidth", "zerowidth"},
      {"tab\tstays", "tab\tstays"},
      {"\x01" "bell\x7F", "bell"},
      {"\uFEFFbom and soft\u00ADhyphen", "bom and softhyphen"},
      {"rtl \u202Eoverride\u2066", "rtl override"},
      {"tag \U000E0041letters\U000E007F and private \uE000use", "tag letters and private use"},
      {"kept: é \uFFFD 🎮 \u00A0", "kept: é \uFFFD 🎮 \u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Redaction::withoutHidden(c.input), c.expected) << c.input;
    // hasHidden answers true for any carriage return, even one in a \r\n pair, which withoutHidden
    // leaves alone. So true can go with unchanged text, while false means that there is nothing to
    // change.
    EXPECT_EQ(Redaction::hasHidden(c.input), c.input != c.expected || c.input.find('\r') !=
                                                                           std::string::npos)
        << c.input;
  }
}

// --- Names in the forms other programs write them.

TEST(Redaction, NamesAreFoundComposedOrDecomposed) {
  // Accented letters can be one character or a plain letter with a combining mark after it. They
  // look the same but differ in bytes, so a plain comparison with the record's name would miss one
  // form.
  const Redaction record{"/home/jn", {"jnunez", "José Núñez"}, {}};
  const std::string decomposed = "Jose\u0301 Nu\u0301n\u0303ez";  // NFD
  EXPECT_EQ(record.scrub("player " + decomposed + " joined"), "player <user> joined");
  EXPECT_EQ(record.scrub("PLAYER JOSE\u0301 NU\u0301N\u0303EZ"), "PLAYER <user>");
  // One letter composed, the others not.
  EXPECT_EQ(record.scrub("José Nu\u0301n\u0303ez"), "<user>");
  // A name given decomposed is still found composed.
  const Redaction given{"", {decomposed}, {}};
  EXPECT_EQ(given.scrub("by José Núñez"), "by <user>");
}

// ß is written out as ss, so the form that is found can have more letters than the name: Weiß is
// found as Weiss.
TEST(Redaction, NamesAreFoundWithoutTheirAccents) {
  const Redaction record{"/home/jn", {"jnunez", "José Núñez", "Jürgen Weiß"}, {}};
  EXPECT_EQ(record.scrub("player Jose Nunez joined"), "player <user> joined");
  EXPECT_EQ(record.scrub("PLAYER JOSE NUNEZ"), "PLAYER <user>");
  EXPECT_EQ(record.scrub("by Jurgen Weiss, ok"), "by <user>, ok");
  // Only the whole name: its words alone are common words.
  EXPECT_EQ(record.scrub("Jose and Nunez"), "Jose and Nunez");
}

TEST(Redaction, NamesAreFoundPercentEncodedAndAsUTF16Hex) {
  const Redaction record{"/home/jn", {"jnunez", "José Núñez"}, {}};
  struct Case {
    std::string input;
    std::string expected;
  };
  // %6A%6E%75%6E%65%7A spells jnunez. In the second case the F of %2F touches the name but belongs
  // to an encoded slash, so the name still counts as a whole word; %32 is an encoded 2 and does
  // make the word longer. A space may come as %20 or as +. Of the two hex strings the second has
  // the high byte first, 004A for J. In the registry dump 7a,00 ends the name, and the 00,00 after
  // it is the string's terminator, which stays.
  const std::vector<Case> cases = {
      {"GET /u?name=%6A%6E%75%6E%65%7A&x=1", "GET /u?name=<user>&x=1"},
      {"path=%2Fhome%2Fjnunez%2Fsaves", "path=%2Fhome%2F<user>%2Fsaves"},
      {"name=Jos%C3%A9%20N%C3%BA%C3%B1ez;", "name=<user>;"},
      {"name=jos%c3%a9+n%c3%ba%c3%b1ez", "name=<user>"},
      // A longer encoded word is not the name.
      {"q=%6A%6E%75%6E%65%7A%32", "q=%6A%6E%75%6E%65%7A%32"},
      // UTF-16 little-endian hex, as programs log wide strings.
      {"user 6a006e0075006e0065007a00 end", "user <user> end"},
      {"user 004A004E0055004E0045005A end", "user <user> end"},
      // Wine's registry dump, with a line continuation inside.
      {"\"Home\"=hex(2):5c,00,6a,00,6e,00,75,00,\\\n  6e,00,65,00,7a,00,00,00",
       "\"Home\"=hex(2):5c,00,<user>,00,00"},
  };
  for (const Case& c : cases) EXPECT_EQ(record.scrub(c.input), c.expected) << c.input;
}

// The drive letter stays and ~ takes the place of the folder after it, with single backslashes as
// well as with doubled ones, as in escaped strings. Windows paths ignore letter case, so HOME\JV
// and home\jv are the same folder there.
TEST(Redaction, WineFormsOfTheHomeFolderInAnyLetterCase) {
  // A home folder not named after the login: only the home rows can find it.
  const Redaction record{"/home/jv", {"juniper"}, {}};
  EXPECT_EQ(record.scrub(R"(Z:\HOME\JV\Saves and Z:\home\jv)"), R"(Z:~\Saves and Z:~)");
  EXPECT_EQ(record.scrub(R"("Z:\\HOME\\JV\\game.exe")"), R"("Z:~\\game.exe")");
  // Linux paths are case-sensitive: another folder is another folder.
  EXPECT_EQ(record.scrub("/HOME/JV/x"), "/HOME/JV/x");
}

}  // namespace
}  // namespace ombrel
