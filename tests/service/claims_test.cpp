/*
 * Builds JSON by hand and gives it to the readers that turn manifest and epoch payloads into
 * claims, and to small predicates on strings. The helpers paste raw JSON text together, so a case
 * can put a wrong type or an out-of-range number in one place and leave the rest sound. The two
 * read suites look at whether a value came back, while the plain tests compare the members read.
 * The last test signs payloads and takes them through SignedToken, where the ring, the kind of
 * message and the claims must all agree.
 */
#include "service/claims.h"

#include <gtest/gtest.h>

#include <string>

#include "support/signing_keys.h"

namespace ombrel {
namespace {

using testing::base64Standard;
using testing::TestSigningKey;

// Throws when the text doesn't parse or isn't an object, so a slip in a case's own JSON shows as
// an error instead of passing for a refusal by the reader. The key id travels beside the members,
// and the readers take it from there even where the payload carries another.
Fields fields(std::string_view json, std::int64_t kid = 3) {
  std::optional<StrictJSON> value = StrictJSON::parse(json);
  if (!value || !value->objectValue()) throw std::invalid_argument(std::string(json));
  return Fields{*value->objectValue(), kid};
}

const std::string kDigest(64, 'a');

// Both arguments go in as raw JSON without added quotes. That lets a case put 1767225600.0, a
// quoted number or {} where an integer or an array belongs.
std::string manifest(std::string_view exp, std::string_view files) {
  return std::string(R"({"typ":"feed","v":1,"kid":3,"exp":)") + std::string(exp) + R"(,"files":)" +
         std::string(files) + "}";
}

// The path and digest are put between quotes unescaped, so neither may hold a quote or a
// backslash. The size goes in bare, which lets -1, 1.5 or a quoted "1" reach the reader as
// written.
std::string file(std::string_view path, std::string_view sha, std::string_view size) {
  return std::string(R"({"path":")") + std::string(path) + R"(","sha256":")" + std::string(sha) +
         R"(","size":)" + std::string(size) + "}";
}

// Gives each entry its own path, engines/e0 up to engines/e999 for a count of 1000, so a list of
// 1001 differs from it in length alone. A count of zero gives [].
std::string files(std::size_t count) {
  std::string list = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) list += ",";
    list += file("engines/e" + std::to_string(i), kDigest, "1");
  }
  return list + "]";
}

struct ManifestCase {
  const char* name;
  std::string json;
  bool read;
};

class FeedClaimsRead : public ::testing::TestWithParam<ManifestCase> {};

// Tells whether a value came back, not which rule refused it. A refused case therefore has to
// differ from an accepted one in a single point, or it could pass for the wrong reason.
TEST_P(FeedClaimsRead, BoundsHoldAtTheirEdges) {
  EXPECT_EQ(FeedClaims::read(fields(GetParam().json)).has_value(), GetParam().read);
}

// The expiry range is closed at both ends: 1767225600 and 4102444800 are read, one less and one
// more are not. Numbers must be written as integers, so 1767225600.0 is refused although its value
// is in range. An empty list and a size of 0 are good, while one bad entry costs the whole
// manifest. An extra member in an entry, such as note, does no harm.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeedClaimsRead,
    ::testing::Values(
        ManifestCase{"ExpiresOneSecondEarly", manifest("1767225599", "[]"), false},
        ManifestCase{"ExpiresAtEarliest", manifest("1767225600", "[]"), true},
        ManifestCase{"ExpiresAtLatest", manifest("4102444800", "[]"), true},
        ManifestCase{"ExpiresOneSecondLate", manifest("4102444801", "[]"), false},
        ManifestCase{"ExpiresAsString", manifest(R"("1767225600")", "[]"), false},
        ManifestCase{"ExpiresAsFraction", manifest("1767225600.0", "[]"), false},
        ManifestCase{"ExpiresMissing", R"({"files":[]})", false},
        ManifestCase{"FilesMissing", R"({"exp":1767225600})", false},
        ManifestCase{"FilesNotAnArray", manifest("1767225600", "{}"), false},
        ManifestCase{"ThousandFiles", manifest("1767225600", files(1000)), true},
        ManifestCase{"ThousandAndOneFiles", manifest("1767225600", files(1001)), false},
        ManifestCase{
            "UppercaseDigest",
            manifest("1767225600", "[" + file("engines/a", std::string(64, 'A'), "1") + "]"),
            false},
        ManifestCase{
            "ShortDigest",
            manifest("1767225600", "[" + file("engines/a", std::string(63, 'a'), "1") + "]"),
            false},
        ManifestCase{"SizeNegative",
                     manifest("1767225600", "[" + file("engines/a", kDigest, "-1") + "]"), false},
        ManifestCase{"SizeFraction",
                     manifest("1767225600", "[" + file("engines/a", kDigest, "1.5") + "]"), false},
        ManifestCase{"SizeZero",
                     manifest("1767225600", "[" + file("engines/a", kDigest, "0") + "]"), true},
        ManifestCase{"SizeAsString",
                     manifest("1767225600", "[" + file("engines/a", kDigest, R"("1")") + "]"),
                     false},
        ManifestCase{"PathNotAFeedPath",
                     manifest("1767225600", "[" + file("engines/../x", kDigest, "1") + "]"), false},
        ManifestCase{"ElementNotAnObject", manifest("1767225600", R"(["engines/a"])"), false},
        ManifestCase{"OtherMembersIgnored",
                     manifest("1767225600", R"([{"path":"catalog/p","sha256":")" + kDigest +
                                                R"(","size":2,"note":null}])"),
                     true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FeedClaims, KeepsFilesInPayloadOrderRepeatsIncluded) {
  std::string list = "[" + file("shaders/b", kDigest, "2") + "," + file("engines/a", kDigest, "1") +
                     "," + file("shaders/b", kDigest, "2") + "]";
  // The payload says kid 3 and the argument says 9. The claims must carry 9, the id handed over
  // with the fields.
  auto claims = FeedClaims::read(fields(manifest("2000000000", list), 9));
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->kid, 9);
  EXPECT_EQ(claims->expires, 2000000000);
  ASSERT_EQ(claims->files.size(), 3u);
  EXPECT_EQ(claims->files[0], (FeedClaims::File{"shaders/b", kDigest, 2}));
  EXPECT_EQ(claims->files[1], (FeedClaims::File{"engines/a", kDigest, 1}));
  EXPECT_EQ(claims->files[2], claims->files[0]);
}

struct PathCase {
  const char* name;
  std::string path;
  bool feedPath;
};

class FeedPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(FeedPath, Shape) {
  EXPECT_EQ(Claims::isFeedPath(GetParam().path), GetParam().feedPath) << GetParam().path;
}

// A path is a top directory with one to seven components after it: engines/a/b/c/d/e/f/g has
// seven, and one more is refused. Dots are refused where they make up a whole component, as in .
// or .., and allowed inside a name such as a..b or .keep. The length limit counts the top too:
// engines/ is 8 bytes, so 232 letters reach 240 and 233 go over.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeedPath,
    ::testing::Values(
        PathCase{"Archive", "engines/1.2.3.tar.gz", true},
        PathCase{"HiddenFile", "shaders/pack/.keep", true},
        PathCase{"Catalog", "catalog/profiles-7.json", true},
        PathCase{"DotsInsideAComponent", "engines/a..b", true},
        PathCase{"SevenComponents", "engines/a/b/c/d/e/f/g", true},
        PathCase{"EightComponents", "engines/a/b/c/d/e/f/g/h", false},
        PathCase{"ParentComponent", "engines/../x", false},
        PathCase{"CurrentComponent", "catalog/./x", false},
        PathCase{"LastComponentDots", "engines/x/..", false},
        PathCase{"NothingAfterTop", "engines/", false}, PathCase{"TopOnly", "engines", false},
        PathCase{"LeadingSlash", "/engines/x", false}, PathCase{"DoubleSlash", "engines//x", false},
        PathCase{"TrailingSlash", "engines/x/", false}, PathCase{"OtherTop", "feeds/x", false},
        PathCase{"TopInCapitals", "Engines/x", false}, PathCase{"Space", "engines/a b", false},
        PathCase{"Backslash", "engines/a\\b", false},
        PathCase{"Bytes240", "engines/" + std::string(232, 'a'), true},
        PathCase{"Bytes241", "engines/" + std::string(233, 'a'), false}),
    [](const auto& row) { return std::string(row.param.name); });

// The contains predicates answer false for an empty string, so a caller that needs some content
// has to check the length as well. Upper-case hex counts as foreign.
TEST(ClaimsPredicates, Table) {
  EXPECT_TRUE(Claims::isLowerHexDigest(std::string(64, 'f')));
  EXPECT_FALSE(Claims::isLowerHexDigest(std::string(65, 'f')));
  EXPECT_FALSE(Claims::isLowerHexDigest(std::string(63, '0') + "g"));
  EXPECT_TRUE(Claims::containsNonHexDigit("0A"));
  EXPECT_FALSE(Claims::containsNonHexDigit("09af"));
  EXPECT_FALSE(Claims::containsNonHexDigit(""));
  EXPECT_FALSE(Claims::containsNonBase64URLCharacter(""));
  EXPECT_FALSE(Claims::containsNonBase64URLCharacter("Az09-_"));
  EXPECT_TRUE(Claims::containsNonBase64URLCharacter("a="));
  EXPECT_TRUE(Claims::containsNonBase64URLCharacter("a+"));
  EXPECT_FALSE(Claims::containsControlCharacter(""));
  EXPECT_TRUE(Claims::containsControlCharacter("a\tb"));
  EXPECT_TRUE(Claims::containsControlCharacter("a\x7F"));
  // The length is given because the constructor from a bare literal would stop at the zero byte
  // and test just "a".
  EXPECT_TRUE(Claims::containsControlCharacter(std::string("a\0b", 3)));
  // Bytes from 0x80 up belong to UTF-8 characters and aren't controls. Space (0x20) and ~ (0x7E)
  // are the two ends of printable ASCII.
  EXPECT_FALSE(Claims::containsControlCharacter("caf\xC3\xA9 ~"));
}

TEST(ClaimsReaders, StringsTextsAndIntegersAtTheirEdges) {
  // A raw string, so the escapes reach the JSON parser as written and become characters there.
  Fields f = fields(
      R"({"s":"abcd","t":"e\u0301e\u0301","tab":"a\tb","del":"a\u007fb","i":5,"f":5.0,"str":"5"})");
  EXPECT_EQ(Claims::string("s", 4, f.members), "abcd");
  EXPECT_EQ(Claims::string("s", 3, f.members), std::nullopt);
  EXPECT_EQ(Claims::string("i", 9, f.members), std::nullopt);
  EXPECT_EQ(Claims::string("missing", 9, f.members), std::nullopt);
  // Two characters of three bytes each: counted as what a reader sees.
  EXPECT_TRUE(Claims::text("t", 2, f.members));
  EXPECT_FALSE(Claims::text("t", 1, f.members));
  EXPECT_FALSE(Claims::text("tab", 10, f.members));
  EXPECT_FALSE(Claims::text("del", 10, f.members));
  EXPECT_EQ(Claims::integer("i", 5, 5, f.members), 5);
  EXPECT_EQ(Claims::integer("i", 6, 9, f.members), std::nullopt);
  EXPECT_EQ(Claims::integer("i", 1, 4, f.members), std::nullopt);
  EXPECT_EQ(Claims::integer("f", 1, 9, f.members), std::nullopt);
  EXPECT_EQ(Claims::integer("str", 1, 9, f.members), std::nullopt);
}

// Ids run from 1 to 254 in plain decimal. An id has one spelling: 007 is refused, not read as 7,
// so two spellings can't name the same key in one map.
TEST(ClaimsKeyID, Table) {
  struct Row {
    const char* text;
    std::optional<std::int64_t> kid;
  };
  for (const Row& row :
       {Row{"1", 1}, Row{"254", 254}, Row{"99", 99}, Row{"0", std::nullopt},
        Row{"007", std::nullopt}, Row{"255", std::nullopt}, Row{"1000", std::nullopt},
        Row{"", std::nullopt}, Row{"+1", std::nullopt}, Row{"-1", std::nullopt},
        Row{" 1", std::nullopt}, Row{"1a", std::nullopt}}) {
    EXPECT_EQ(Claims::keyID(row.text), row.kid) << row.text;
  }
}

// Thirty-two bytes encode to 44 characters: ten groups of three give 40, and the last two bytes
// give three more and one =.
std::string key44() { return base64Standard(std::vector<std::uint8_t>(32, 7)); }

// The extra text is one or more whole members without a leading comma, which is added here when
// there is something to join. The base is accepted as it stands, so what extra adds decides the
// case.
std::string epoch(std::string_view extra) {
  return std::string(
             R"({"typ":"epoch","v":1,"rk":1,"n":5,"iat":1800000000,"server":{"1":"active"})") +
         (extra.empty() ? "" : ",") + std::string(extra) + "}";
}

// Taken from key44() it drops the one =, leaving 43 characters. The text mustn't be empty, as
// pop_back() needs a character to remove.
std::string withoutLast(std::string text) {
  text.pop_back();
  return text;
}

// Ids start at 1 because 0 is itself refused. With 64 or 65 entries they stay below 255, so the
// count alone decides.
std::string statusEntries(std::size_t count) {
  std::string map = "{";
  for (std::size_t i = 1; i <= count; ++i) {
    if (i > 1) map += ",";
    map += "\"" + std::to_string(i) + "\":\"standby\"";
  }
  return map + "}";
}

struct EpochCase {
  const char* name;
  std::string json;
  bool read;
};

class EpochClaimsRead : public ::testing::TestWithParam<EpochCase> {};

TEST_P(EpochClaimsRead, BoundsHoldAtTheirEdges) {
  EXPECT_EQ(EpochClaims::read(fields(GetParam().json)).has_value(), GetParam().read)
      << GetParam().json;
}

// Some cases leave out typ, v and rk and are still read, so the reader doesn't ask for them. An
// absent part and a wrong one differ: floor without feed is read, floor with a null feed is
// refused. Added keys of 31, 32 and 33 bytes all encode to 44 characters, so the decoded length is
// what tells them apart. Under add, the recovery family is passed over even with 5 as its value,
// while server and release must be objects.
INSTANTIATE_TEST_SUITE_P(
    Cases, EpochClaimsRead,
    ::testing::Values(
        EpochCase{"Plain", epoch(""), true},
        EpochCase{"NumberZero", R"({"n":0,"iat":1800000000,"server":{}})", false},
        EpochCase{"NumberOne", R"({"n":1,"iat":1800000000,"server":{}})", true},
        EpochCase{"NumberAtMost", R"({"n":1000000,"iat":1800000000,"server":{}})", true},
        EpochCase{"NumberOver", R"({"n":1000001,"iat":1800000000,"server":{}})", false},
        EpochCase{"IssuedTooEarly", R"({"n":1,"iat":1767225599,"server":{}})", false},
        EpochCase{"ServerMissing", R"({"n":1,"iat":1800000000})", false},
        EpochCase{"ServerNull", R"({"n":1,"iat":1800000000,"server":null})", false},
        EpochCase{"StatusKeyZero", R"({"n":1,"iat":1800000000,"server":{"0":"active"}})", false},
        EpochCase{"StatusKeyLeadingZeros", R"({"n":1,"iat":1800000000,"server":{"007":"active"}})",
                  false},
        EpochCase{"StatusKey255", R"({"n":1,"iat":1800000000,"server":{"255":"active"}})", false},
        EpochCase{"StatusKey254", R"({"n":1,"iat":1800000000,"server":{"254":"active"}})", true},
        EpochCase{"StatusKey1000", R"({"n":1,"iat":1800000000,"server":{"1000":"active"}})", false},
        EpochCase{"StatusInCapitals", R"({"n":1,"iat":1800000000,"server":{"1":"ACTIVE"}})", false},
        EpochCase{"StatusUnknownWord", R"({"n":1,"iat":1800000000,"server":{"1":"revoked"}})",
                  false},
        EpochCase{"SixtyFourStatuses",
                  R"({"n":1,"iat":1800000000,"server":)" + statusEntries(64) + "}", true},
        EpochCase{"SixtyFiveStatuses",
                  R"({"n":1,"iat":1800000000,"server":)" + statusEntries(65) + "}", false},
        EpochCase{"ReleaseStatusesFaulty", epoch(R"("release":{"1":"gone"})"), false},
        EpochCase{"ReleaseNotAnObject", epoch(R"("release":[])"), false},
        EpochCase{"AddNotAnObject", epoch(R"("add":"server")"), false},
        EpochCase{"AddedKeyUnpadded",
                  epoch(R"("add":{"server":{"3":")" + withoutLast(key44()) + R"("}})"), false},
        EpochCase{"AddedKeyOf31Bytes",
                  epoch(R"("add":{"server":{"3":")" +
                        base64Standard(std::vector<std::uint8_t>(31, 7)) + R"("}})"),
                  false},
        EpochCase{"AddedKeyOf33Bytes",
                  epoch(R"("add":{"release":{"3":")" +
                        base64Standard(std::vector<std::uint8_t>(33, 7)) + R"("}})"),
                  false},
        EpochCase{"AddedKeyIdFaulty", epoch(R"("add":{"server":{"0":")" + key44() + R"("}})"),
                  false},
        EpochCase{"AddedFamilyNotAnObject", epoch(R"("add":{"server":[]})"), false},
        EpochCase{"AddOtherFamilyIgnored", epoch(R"("add":{"recovery":5})"), true},
        EpochCase{"FloorWithoutFeed", epoch(R"("floor":{})"), true},
        EpochCase{"FloorNumber", epoch(R"("floor":5)"), false},
        EpochCase{"FloorFeedNegative", epoch(R"("floor":{"feed":-1})"), false},
        EpochCase{"FloorFeedAtMost", epoch(R"("floor":{"feed":4102444800})"), true},
        EpochCase{"FloorFeedOver", epoch(R"("floor":{"feed":4102444801})"), false},
        EpochCase{"FloorFeedNull", epoch(R"("floor":{"feed":null})"), false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EpochClaims, ReadsEveryMember) {
  std::string json =
      epoch(R"("release":{"1":"retired","2":"compromised"},"floor":{"feed":1800000001},)"
            R"("add":{"server":{"3":")" +
            key44() + R"("},"release":{"3":")" + key44() + R"("}})");
  auto claims = EpochClaims::read(fields(json, 2));
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->rk, 2);
  EXPECT_EQ(claims->n, 5);
  EXPECT_EQ(claims->issuedAt, 1800000000);
  EXPECT_EQ(claims->server, (EpochClaims::Statuses{{1, KidStatus::active}}));
  EXPECT_EQ(claims->release,
            (EpochClaims::Statuses{{1, KidStatus::retired}, {2, KidStatus::compromised}}));
  EXPECT_EQ(claims->feedFloor, 1800000001);
  // The same id may appear in both families.
  EXPECT_EQ(claims->added.at(KeyFamily::server).at(3), std::vector<std::uint8_t>(32, 7));
  EXPECT_EQ(claims->added.at(KeyFamily::release).at(3), std::vector<std::uint8_t>(32, 7));
  EXPECT_EQ(claims->statuses(KeyFamily::release), *claims->release);
  EXPECT_TRUE(claims->statuses(KeyFamily::recovery).empty());
}

// The release member stays absent while statuses() gives an empty map, so a caller that must tell
// the two apart has to look at the member. The map added keeps the same distinction: server was
// given as {} and is there without keys, release wasn't given and isn't there.
TEST(EpochClaims, WithoutReleaseTheReleaseStatusesAreEmpty) {
  auto claims = EpochClaims::read(fields(epoch(R"("add":{"server":{}})")));
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->release, std::nullopt);
  EXPECT_TRUE(claims->statuses(KeyFamily::release).empty());
  EXPECT_EQ(claims->statuses(KeyFamily::server), claims->server);
  EXPECT_EQ(claims->feedFloor, 0);
  EXPECT_TRUE(claims->added.at(KeyFamily::server).empty());
  EXPECT_FALSE(claims->added.contains(KeyFamily::release));
}

TEST(SignedTokenClaims, ManifestsAndEpochsAreCheckedThenRead) {
  TestSigningKey server;
  TestSigningKey recovery;
  // The ids in the rings match the payloads: manifest() writes kid 3 and epoch() writes rk 1.
  // Under other ids the tokens would find no key.
  KeyRing serverRing{{{3, server.publicKey()}}, std::nullopt, KeyRing::kidRange};
  KeyRing recoveryRing{{{1, recovery.publicKey()}}, std::nullopt, KeyRing::kidRange};

  std::string manifestText =
      server.token("feed1", "ombrel-feed-v1",
                   manifest("1800000000", "[" + file("engines/a", kDigest, "4") + "]"));
  auto feed = SignedToken::feed(manifestText, serverRing);
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->kid, 3);
  EXPECT_EQ(feed->claims.kid, 3);
  EXPECT_EQ(feed->hash, SignedToken::hash(manifestText));
  EXPECT_EQ(feed->claims.files.size(), 1u);
  // Checked with the wrong ring, or read as an epoch, it is nothing.
  EXPECT_FALSE(SignedToken::feed(manifestText, recoveryRing));
  // The ring is the right one here, but the tag and domain are those of a feed, so the text
  // doesn't check as an epoch.
  EXPECT_FALSE(SignedToken::epoch(manifestText, serverRing));

  std::string epochText = recovery.token("ep1", "ombrel-epoch-v1", epoch(""));
  auto verified = SignedToken::epoch(epochText, recoveryRing);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->claims.rk, 1);
  EXPECT_EQ(verified->claims.n, 5);

  // A token that checks but whose claims do not read is nothing.
  std::string badClaims =
      recovery.token("ep1", "ombrel-epoch-v1", R"({"typ":"epoch","v":1,"rk":1,"n":0})");
  EXPECT_FALSE(SignedToken::epoch(badClaims, recoveryRing));
}

}  // namespace
}  // namespace ombrel
