/*
 * Tests that signed feed index texts are read or refused as a whole, that one bad item is dropped
 * without harming its neighbours, and that linked history pages are merged in a fixed order. The
 * tests start from a valid payload, change as little as possible, sign the result with a test key
 * and hand the text to parseFeedIndex, so a refusal points at the change and not at the signature.
 * The parameterised suites keep such changes in case tables, where a lambda edits the JSON before
 * signing. The merge tests build on the same fixture: they publish pages, put the resulting links
 * into an index, read it, and pass it to mergingHistory with a loader that counts its fetches.
 */
#include "feed/feed_index_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "feed/sha256.h"
#include "feed_signer.h"
#include "support/https_server.h"

namespace ombrel {
namespace {

using nlohmann::json;
using testing::IndexSigner;
using testing::compatItem;
using testing::engineItem;
using testing::indexPayload;
using testing::profileItem;
using testing::ringOf;

// Lies inside the accepted seq range that SeqBoundsAreInclusive pins down, with room below it: the
// merge tests subtract up to 100 for older pages and still stay in range.
constexpr std::int64_t seq0 = 1'770'000'000;

// Holds one signer and a ring that knows only that signer's key. Tests that need another key state
// or a second key overwrite ring_ before reading.
class FeedIndexTextTest : public ::testing::Test {
 protected:
  IndexSigner signer_{1};
  // Built from signer_, so it has to be declared after it: members are initialised in declaration
  // order.
  KeyRing ring_ = ringOf({&signer_});

  // Signs with signer_ whatever the payload says, so callers build payloads with 1 as the first
  // argument to match the key id in the ring.
  std::optional<FeedIndex> read(const json& payload,
                                KeyAcceptance acceptance = KeyAcceptance::strict) const {
    return parseFeedIndex(signer_.sign(payload), ring_, acceptance);
  }
};

TEST_F(FeedIndexTextTest, ValidIndexReadsEveryListAndStampsItsText) {
  json payload = indexPayload(1, seq0);
  payload["archives"] = {{{"path", "feeds/v1/history/index-1.fix1"},
                          {"sha256", testing::digestText('0')},
                          {"size", 500}}};
  // Signed once and kept, because the index and its items are compared with this exact text
  // further down.
  const std::string text = signer_.sign(payload);
  const std::optional<FeedIndex> index = parseFeedIndex(text, ring_, KeyAcceptance::strict);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->seq, seq0);
  EXPECT_EQ(index->kid, 1);
  EXPECT_EQ(index->text, text);
  ASSERT_EQ(index->engines.size(), 1u);
  const FeedItem& engine = index->engines[0];
  EXPECT_EQ(engine.version, "ombrel-20260301.1");
  EXPECT_EQ(engine.size, 1000);
  EXPECT_EQ(engine.rollout, (FeedItem::Rollout{1'767'225'600, 7}));
  EXPECT_EQ(engine.cacheBreaking, false);
  // ASSERT rather than EXPECT, since the next line dereferences the optional; a failed EXPECT
  // would carry on into it.
  ASSERT_TRUE(engine.deltas);
  EXPECT_EQ(engine.deltas->at(0).from, "ombrel-20260201.1");
  EXPECT_EQ(engine.notes->at("en"), std::vector<std::string>{"Faster shaders."});
  ASSERT_EQ(index->profiles.size(), 1u);
  EXPECT_EQ(index->profiles[0].revision, 2'026'030'100);
  ASSERT_TRUE(index->compat);
  EXPECT_EQ(index->compat->revision, 20'260'301);
  ASSERT_EQ(index->archives.size(), 1u);
  EXPECT_EQ(index->archives[0].size, 500);
  // Every item carries the full text of the index that listed it. After a merge this is what tells
  // which page an item came from.
  for (const FeedItem& item : {engine, index->profiles[0], *index->compat}) {
    EXPECT_EQ(item.indexText, text);
  }
}

TEST_F(FeedIndexTextTest, RetiredKeyIsRefusedStrictlyAndAcceptedLeniently) {
  // The key stays in the ring and only its status changes, so the two results below differ by the
  // acceptance argument alone.
  ring_.statuses = KeyRing::Statuses{{1, KidStatus::retired}};
  EXPECT_FALSE(read(indexPayload(1, seq0), KeyAcceptance::strict));
  EXPECT_TRUE(read(indexPayload(1, seq0), KeyAcceptance::lenient));
  // A key the ring doesn't hold checks nothing, however lenient.
  IndexSigner stranger{2};
  // The stranger's signature is sound and its payload names key 2, so the refusal comes from the
  // ring holding no such key.
  EXPECT_FALSE(parseFeedIndex(stranger.sign(indexPayload(2, seq0)), ring_, KeyAcceptance::lenient));
}

// One way to spoil a payload that was valid before; no expected result is stored because every
// case must end in refusal.
struct TextCase {
  std::string name;
  std::function<void(json&)> change;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as raw bytes instead of its name.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class WholeTextRefusal : public FeedIndexTextTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(WholeTextRefusal, GivesNothing) {
  json payload = indexPayload(1, seq0);
  GetParam().change(payload);
  // Uses the more tolerant acceptance, so a refusal can't be put down to strictness about the key.
  EXPECT_FALSE(read(payload, KeyAcceptance::lenient));
}

// Faults that cost the whole text, unlike those in engineCases and profileCases, which cost one
// item. A broken list length, header field or archive link leaves no index at all.
std::vector<TextCase> wholeTextCases() {
  // A well-formed link that the archive cases copy and then break in one field. The lambdas
  // capture it by value because they run after this function has returned and its locals are gone.
  json link = {{"path", "feeds/v1/history/index-1.fix1"},
               {"sha256", testing::digestText('0')},
               {"size", 500}};
  std::vector<TextCase> cases = {
      {"ArchivesNull", [](json& p) { p["archives"] = nullptr; }},
      {"ThirtyThreeEngines",
       [](json& p) {
         p["engines"] = json::array();
         // The entries are valid engines, so only the length of the list can be the reason for
         // refusal.
         for (int i = 0; i < 33; ++i) p["engines"].push_back(engineItem());
       }},
      {"NineProfiles",
       [](json& p) {
         p["profiles"] = json::array();
         for (int i = 0; i < 9; ++i) p["profiles"].push_back(profileItem());
       }},
      {"TooManyShaders", [](json& p) { p["shaders"] = json(std::vector<int>(257, 0)); }},
      {"CompatMissing", [](json& p) { p.erase("compat"); }},
      {"CompatNotAnObject", [](json& p) { p["compat"] = json::array(); }},
      {"SeqBeforeRange", [](json& p) { p["seq"] = 1'767'225'599; }},
      {"SeqAsText", [](json& p) { p["seq"] = "1770000000"; }},
      {"IatMissing", [](json& p) { p.erase("iat"); }},
      {"OtherChannel", [](json& p) { p["channel"] = "beta"; }},
      {"OtherKind", [](json& p) { p["typ"] = "feed"; }},
      {"VersionTwo", [](json& p) { p["v"] = 2; }},
      {"ArchiveEndingInJSON",
       [link](json& p) {
         // The good link comes first to show that one bad link refuses the whole text; links are
         // not filtered one by one as items are.
         json bad = link;
         bad["path"] = "feeds/v1/history/index-1.json";
         p["archives"] = {link, bad};
       }},
      {"ArchiveTooLarge",
       [link](json& p) {
         json bad = link;
         // One byte above the 350'000 that HistoryMergeTest's loader allows for a response body.
         // Keep the two in step if the limit moves.
         bad["size"] = 350'001;
         p["archives"] = {bad};
       }},
      {"ArchiveUpperCaseDigest",
       [link](json& p) {
         json bad = link;
         bad["sha256"] = testing::digestText('A');
         p["archives"] = {bad};
       }},
      {"ArchivePathWithLineBreak",
       [link](json& p) {
         json bad = link;
         // Catches a path check that would overlook a line break after an otherwise correct
         // ending.
         bad["path"] = "feeds/v1/history/index-1.fix1\n";
         p["archives"] = {bad};
       }},
      {"ThirtyThreeArchives", [link](json& p) { p["archives"] = json(std::vector<json>(33, link)); }},
  };
  return cases;
}

// The case name becomes part of the test name, so names must be unique within a table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FeedIndexText, WholeTextRefusal, ::testing::ValuesIn(wholeTextCases()),
                         [](const auto& param) { return param.param.name; });

TEST_F(FeedIndexTextTest, EnvelopeFaultsGiveNothing) {
  // Reading this text first proves it is valid; otherwise the refusals that follow would show
  // nothing. The substr(4) below cuts off its four-character tag so that another can take its
  // place.
  const std::string good = signer_.sign(indexPayload(1, seq0));
  EXPECT_TRUE(parseFeedIndex(good, ring_, KeyAcceptance::strict));
  // Another tag over the same payload and signature.
  EXPECT_FALSE(parseFeedIndex("feed1" + good.substr(4), ring_, KeyAcceptance::lenient));
  // This line and the next add characters after a complete token. The payload and signature are
  // untouched, yet the text must be refused, so trailing characters are not ignored.
  EXPECT_FALSE(parseFeedIndex(good + ".x", ring_, KeyAcceptance::lenient));
  EXPECT_FALSE(parseFeedIndex(good + "=", ring_, KeyAcceptance::lenient));
  // A signature under another kind's domain.
  const std::string otherDomain =
      signer_.key.token("fix1", "ombrel-feed-v1", indexPayload(1, seq0).dump());
  EXPECT_FALSE(parseFeedIndex(otherDomain, ring_, KeyAcceptance::lenient));
  // A repeated member makes the payload no strict JSON.
  std::string repeated = indexPayload(1, seq0).dump();
  // Position 1 is just after the opening brace, so the object now names seq twice. Both carry the
  // same value as seq0, which means the repetition itself is refused and not a conflict. The text
  // is signed after the edit under the right domain, so the signature still holds.
  repeated.insert(1, "\"seq\":1770000000,");
  EXPECT_FALSE(
      parseFeedIndex(signer_.key.token("fix1", "ombrel-feed-index-v1", repeated), ring_,
                     KeyAcceptance::lenient));
}

// The lower bound is paired with the SeqBeforeRange case: 1'767'225'600 is read and 1'767'225'599
// is refused. At the top, 4'102'444'800 is read and one more is refused.
TEST_F(FeedIndexTextTest, SeqBoundsAreInclusive) {
  EXPECT_TRUE(read(indexPayload(1, 1'767'225'600)));
  EXPECT_TRUE(read(indexPayload(1, 4'102'444'800)));
  EXPECT_FALSE(read(indexPayload(1, 4'102'444'801)));
}

// Absence and null differ: without the member the list is simply empty, while the ArchivesNull
// case refuses the whole text.
TEST_F(FeedIndexTextTest, MissingArchivesMeansNoHistory) {
  const std::optional<FeedIndex> index = read(indexPayload(1, seq0));
  ASSERT_TRUE(index);
  EXPECT_TRUE(index->archives.empty());
}

// Like TextCase, but the index always survives and `kept` says whether the changed item is still
// in it.
struct ItemCase {
  std::string name;
  std::function<void(json&)> change;
  bool kept;
};

void PrintTo(const ItemCase& c, std::ostream* out) { *out << c.name; }

class EngineItemRule : public FeedIndexTextTest, public ::testing::WithParamInterface<ItemCase> {};

// A second, good engine beside the one under test shows that a refusal drops only its item.
TEST_P(EngineItemRule, JudgesOnlyItsItem) {
  // Has another version than the default engineItem(), so the check of engines[0] proves that the
  // untouched item is the one that stayed.
  json item = engineItem("ombrel-20260301.2");
  GetParam().change(item);
  const std::optional<FeedIndex> index =
      read(indexPayload(1, seq0, json::array({engineItem(), item})));
  ASSERT_TRUE(index);
  // Must stop the test on failure, because engines[0] is read next.
  ASSERT_EQ(index->engines.size(), GetParam().kept ? 2u : 1u);
  EXPECT_EQ(index->engines[0].version, "ombrel-20260301.1");
  EXPECT_EQ(index->profiles.size(), 1u);
}

// Limits are probed from both sides where it matters: a title of 40 characters stays and one of 41
// drops the item. The stored JSON type counts as well as the value, so a size of 1000.0 is refused
// although it equals a whole number.
std::vector<ItemCase> engineCases() {
  return {
      {"AsIs", [](json&) {}, true},
      {"FeaturesAndDeltasEmptyNotesOnlyEnglishWithoutLines",
       [](json& i) {
         // Empty is not the same as missing: features and deltas may be empty arrays, and the
         // English notes may have no lines, but erasing deltas or leaving out "en" drops the item.
         i["features"] = json::array();
         i["deltas"] = json::array();
         i["notes"] = {{"en", json::array()}};
       },
       true},
      {"TitleOfFortyCharacters", [](json& i) { i["title"] = std::string(40, 't'); }, true},
      {"TitleOfFortyOneCharacters", [](json& i) { i["title"] = std::string(41, 't'); }, false},
      {"TitleEmpty", [](json& i) { i["title"] = ""; }, false},
      {"TabInTitle", [](json& i) { i["title"] = "Spring\tengine"; }, false},
      {"DeleteInTitle", [](json& i) { i["title"] = "Spring\x7f"; }, false},
      {"RolloutOfThirtyOneDays", [](json& i) { i["rollout"]["days"] = 31; }, false},
      {"FourDeltas",
       [](json& i) {
         // Copied out first, because the assignment below replaces the array it is taken from.
         // Four copies of a valid delta leave their number as the only fault.
         json delta = i["deltas"][0];
         i["deltas"] = {delta, delta, delta, delta};
       },
       false},
      {"DeltaOutsideTheDeltasFolder",
       [](json& i) { i["deltas"][0]["path"] = "engines/other/a.delta"; },
       false},
      {"DeltasMissing", [](json& i) { i.erase("deltas"); }, false},
      {"NotesEmpty", [](json& i) { i["notes"] = json::object(); }, false},
      {"NotesWithoutEnglish", [](json& i) { i["notes"] = {{"de", {"Schneller."}}}; }, false},
      {"SixNoteLines", [](json& i) { i["notes"]["en"] = std::vector<std::string>(6, "x"); }, false},
      {"NoteLineOf201Characters",
       [](json& i) { i["notes"]["en"] = {std::string(201, 'n')}; },
       false},
      {"MinimumAppTooHigh", [](json& i) { i["minimumApp"] = 1'000'001; }, false},
      {"ReleasedBeforeRange", [](json& i) { i["releasedAt"] = 1'767'225'599; }, false},
      {"SizeZero", [](json& i) { i["size"] = 0; }, false},
      {"SizeAsFraction", [](json& i) { i["size"] = 1000.0; }, false},
      {"UpperCaseDigest", [](json& i) { i["sha256"] = std::string(64, 'A'); }, false},
      {"VersionWithoutPrefix", [](json& i) { i["version"] = "20260301.2"; }, false},
      {"VersionWithLineBreak", [](json& i) { i["version"] = "ombrel-20260301.2\n"; }, false},
      {"OtherKind", [](json& i) { i["kind"] = "beta"; }, false},
      {"OtherState", [](json& i) { i["state"] = "gone"; }, false},
      {"PathOutsideEngines", [](json& i) { i["path"] = "catalog/x.tar"; }, false},
      {"PathWithDotDot", [](json& i) { i["path"] = "engines/../x.tar"; }, false},
      {"MinimumMacOSWithFourPieces", [](json& i) { i["minimumMacOS"] = "14.1.1.1"; }, false},
      {"CacheBreakingMissing", [](json& i) { i.erase("cacheBreaking"); }, false},
      {"FeatureWithCapitals", [](json& i) { i["features"] = {"DX12"}; }, false},
      {"SourceOutsideItsFolder", [](json& i) { i["source"]["path"] = "src/a-source.tar"; }, false},
      // Fields the list's rules don't cover: taken when their type fits, absent when a
      // number is no integer, refusing the item when the type is wrong.
      {"RevisionAsFraction", [](json& i) { i["revision"] = 1.5; }, true},
      {"SchemaAsText", [](json& i) { i["schema"] = "1"; }, false},
      {"NotAnObject", [](json& i) { i = json::array(); }, false},
  };
}

INSTANTIATE_TEST_SUITE_P(FeedIndexText, EngineItemRule, ::testing::ValuesIn(engineCases()),
                         [](const auto& param) { return param.param.name; });

class ProfileItemRule : public FeedIndexTextTest, public ::testing::WithParamInterface<ItemCase> {};

// Same scheme as EngineItemRule with the roles swapped: the engine list is the bystander that must
// keep its one item.
TEST_P(ProfileItemRule, JudgesOnlyItsItem) {
  json item = profileItem(2'026'030'200);
  GetParam().change(item);
  const std::optional<FeedIndex> index =
      read(indexPayload(1, seq0, json::array({engineItem()}), json::array({profileItem(), item})));
  ASSERT_TRUE(index);
  EXPECT_EQ(index->profiles.size(), GetParam().kept ? 2u : 1u);
  EXPECT_EQ(index->engines.size(), 1u);
}

// Profile revisions have ten digits, as in 2'026'030'100, while the compatibility item's have
// eight, as in 20'260'301. Each form is refused in the other's place;
// RefusedCompatibilityItemLeavesTheIndexStanding tests the reverse.
std::vector<ItemCase> profileCases() {
  return {
      {"AsIs", [](json&) {}, true},
      {"SchemaTwo", [](json& i) { i["schema"] = 2; }, false},
      {"SizeOverTwoMillion", [](json& i) { i["size"] = 2'000'001; }, false},
      {"RevisionOfTheCompatibilityForm", [](json& i) { i["revision"] = 20'260'301; }, false},
      {"PathOfOtherForm", [](json& i) { i["path"] = "catalog/profiles-1.json"; }, false},
      {"TitleAsNumber", [](json& i) { i["title"] = 7; }, false},
      {"TitleAsText", [](json& i) { i["title"] = "Spring pack"; }, true},
  };
}

INSTANTIATE_TEST_SUITE_P(FeedIndexText, ProfileItemRule, ::testing::ValuesIn(profileCases()),
                         [](const auto& param) { return param.param.name; });

TEST_F(FeedIndexTextTest, RefusedCompatibilityItemLeavesTheIndexStanding) {
  // Each row spoils one value. The first gives a revision in the profile form, the second keeps a
  // good revision and sets the size to 4'000'001. Only the compat item is lost, whereas a compat
  // that is missing or no object refuses the whole text.
  for (const auto& [revision, size] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {2'026'010'100, 3000}, {20'260'301, 4'000'001}}) {
    json compat = compatItem();
    compat["revision"] = revision;
    compat["size"] = size;
    const std::optional<FeedIndex> index =
        read(indexPayload(1, seq0, json::array({engineItem()}), json::array(), compat));
    ASSERT_TRUE(index) << revision;
    EXPECT_FALSE(index->compat) << revision;
    EXPECT_EQ(index->engines.size(), 1u);
  }
}

// The case table only counts items; this checks that the title's value arrives too.
TEST_F(FeedIndexTextTest, ProfileTitleIsKeptWhenItIsText) {
  json pack = profileItem();
  pack["title"] = "Spring pack";
  const std::optional<FeedIndex> index =
      read(indexPayload(1, seq0, json::array(), json::array({pack})));
  ASSERT_TRUE(index);
  ASSERT_EQ(index->profiles.size(), 1u);
  EXPECT_EQ(index->profiles[0].title, "Spring pack");
}

TEST_F(FeedIndexTextTest, TallyCountsEveryReadingOnItsThread) {
  FeedIndex::Tally tally;
  {
    // Counting lasts as long as this object, hence the inner block. The refused text and the good
    // one both count, giving 2, and the reading after the block adds nothing.
    FeedIndex::Tally::Scope scope(tally);
    EXPECT_FALSE(parseFeedIndex("not an index", ring_, KeyAcceptance::lenient));
    EXPECT_TRUE(read(indexPayload(1, seq0)));
  }
  EXPECT_FALSE(parseFeedIndex("after the scope", ring_, KeyAcceptance::lenient));
  EXPECT_EQ(tally.count(), 2);
}

// Exercises the item's own JSON conversion without signing or an index. It checks presence and
// types but not the list rules: the delta's digest "ab" passes here.
TEST(FeedItemJSON, RoundTripKeepsEveryFieldAndWritesNoAbsentOne) {
  FeedItem item;
  item.path = "engines/a.tar";
  item.sha256 = std::string(64, 'a');
  item.size = 5;
  item.releasedAt = 1'767'225'600;
  item.minimumApp = 3;
  item.title = "A";
  item.deltas = std::vector<FeedItem::Delta>{{"ombrel-20260101.1", "engines/deltas/x", "ab", 1, 2}};
  item.notes = std::map<std::string, std::vector<std::string>>{{"en", {"x"}}};
  item.rollout = FeedItem::Rollout{1, 2};
  const nlohmann::json written = item.json();
  EXPECT_FALSE(written.contains("state"));
  EXPECT_FALSE(written.contains("revision"));
  // Compares an optional with a plain item, so an empty result fails the check as well.
  EXPECT_EQ(FeedItem::fromJSON(written), item);

  nlohmann::json withoutTitle = written;
  withoutTitle.erase("title");
  ASSERT_TRUE(FeedItem::fromJSON(withoutTitle));
  EXPECT_FALSE(FeedItem::fromJSON(withoutTitle)->title);
  // These five have to be present, in contrast to title, which may be left out and then reads as
  // empty.
  for (const char* required : {"path", "sha256", "size", "releasedAt", "minimumApp"}) {
    nlohmann::json missing = written;
    missing.erase(required);
    EXPECT_FALSE(FeedItem::fromJSON(missing)) << required;
  }
  nlohmann::json wrongType = written;
  // An optional field of the wrong type refuses the item; it is not treated as if it were absent.
  wrongType["installedBytes"] = "5";
  EXPECT_FALSE(FeedItem::fromJSON(wrongType));
}

// History pages served by a loopback HTTPS server, fetched by the loader as the scheduler's
// would be.
class HistoryMergeTest : public FeedIndexTextTest {
 protected:
  testing::LoopbackHttpsServer server_;
  // Made from server_, so it must stay declared below it. It is then also destroyed first, while
  // the server still exists.
  HttpClient client_ = server_.client({"127.0.0.1"});
  // Number of loads per path, raised by loader(). Tests use it to prove that a page was fetched
  // once or not at all.
  std::map<std::string, int> fetched_;

  // Serves the page under its path and gives the link to it; `extra` bytes are appended to
  // what is served but not counted in the link.
  FeedItem::Source publish(int number, const json& payload, const IndexSigner& signer,
                           std::string extra = "") {
    const std::string path = "feeds/v1/history/index-" + std::to_string(number) + ".fix1";
    // The closing line break belongs to the page as served, so it is included in the link's digest
    // and size even though it is no part of the signed text.
    const std::string text = signer.sign(payload) + "\n";
    const std::string served = text + extra;
    // The handler runs when a request comes in, long after this function has returned, so it needs
    // its own copy of the text.
    server_.server().Get("/" + path, [served](const httplib::Request&, httplib::Response& r) {
      r.set_content(served, "text/plain");
    });
    // Describes `text` and not `served`: with extra = "x" the server sends one byte more than the
    // link promises.
    return {path, sha256Hex(text), static_cast<std::int64_t>(text.size())};
  }

  // The returned function keeps a pointer to the fixture, so it must not outlive the test.
  HistoryLoader loader() {
    return [this](const FeedItem::Source& link) -> std::optional<std::string> {
      // Counted before the request, so attempts that fail are recorded too.
      ++fetched_[link.path];
      std::string body;
      // Stays 0 if no response head ever arrives, so a failed connection ends in nullopt just as a
      // 404 does.
      int status = 0;
      client_.get({.url = server_.url("/" + link.path), .maxBodyBytes = 350'000},
                  [&](const HttpResponse& head) -> HttpClient::Body {
                    status = head.status;
                    return [&](std::span<const std::uint8_t> chunk) {
                      body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                    };
                  });
      if (status != 200) return std::nullopt;
      return body;
    };
  }

  // Works on its own copy of the payload and replaces any archives in it. The result still has to
  // be signed, so this comes before sign or publish.
  static json withArchives(json payload, const std::vector<FeedItem::Source>& links) {
    payload["archives"] = json::array();
    for (const FeedItem::Source& link : links) {
      payload["archives"].push_back({{"path", link.path}, {"sha256", link.sha256}, {"size", link.size}});
    }
    return payload;
  }

  // An engine without a version gives an empty string instead of being skipped, so positions match
  // those in index.engines.
  static std::vector<std::string> versions(const FeedIndex& index) {
    std::vector<std::string> out;
    for (const FeedItem& engine : index.engines) out.push_back(engine.version.value_or(""));
    return out;
  }
};

TEST_F(HistoryMergeTest, BreadthFirstFirstListingWinsAndEachPageLoadsOnce) {
  // index -> page 1 -> page 3, index -> page 2; page 2 is listed twice.
  const FeedItem::Source page3 = publish(
      3, indexPayload(1, seq0 - 30, json::array({engineItem("ombrel-20260101.3")}), json::array()),
      signer_);
  // Page 3 has to be published before this page, because its digest and size go into this page's
  // signed payload. Of the two engines here, ombrel-20260301.1 is already in the index and must
  // not be added again.
  const FeedItem::Source page1 = publish(
      1,
      withArchives(indexPayload(1, seq0 - 10,
                                json::array({engineItem("ombrel-20260101.1"),
                                             engineItem("ombrel-20260301.1")}),
                                json::array({profileItem(2'026'010'100)})),
                   {page3}),
      signer_);
  // Shares its version with page 3's engine and differs in title, which makes it visible whose
  // item was kept.
  json page2Engine = engineItem("ombrel-20260101.3");
  page2Engine["title"] = "From page two";
  const FeedItem::Source page2 =
      publish(2, indexPayload(1, seq0 - 20, json::array({page2Engine}), json::array()), signer_);

  json top = withArchives(
      indexPayload(1, seq0, json::array({engineItem(), engineItem()}), json::array({profileItem()})),
      {page1, page2, page2});
  const std::optional<FeedIndex> index = read(top);
  ASSERT_TRUE(index);
  // The third argument is the floor for pages signed with a compromised key. No key here has that
  // status, so 0 shuts nothing out.
  const FeedIndex merged = mergingHistory(*index, ring_, 0, loader());

  // The index's two items of one version both stay; its version is not added again.
  EXPECT_EQ(versions(merged),
            (std::vector<std::string>{"ombrel-20260301.1", "ombrel-20260301.1", "ombrel-20260101.1",
                                      "ombrel-20260101.3"}));
  // Page 2 came before page 3, so its item of the shared version won.
  EXPECT_EQ(merged.engines[3].title, "From page two");
  // Items of a page carry the page's text, without the line break it was served with.
  EXPECT_EQ(merged.engines[3].indexText,
            signer_.sign(indexPayload(1, seq0 - 20, json::array({page2Engine}), json::array())));
  // One profile from the index and one from page 1, in that order; profiles are merged from
  // history like engines.
  ASSERT_EQ(merged.profiles.size(), 2u);
  EXPECT_EQ(merged.profiles[1].revision, 2'026'010'100);
  EXPECT_EQ(fetched_, (std::map<std::string, int>{{page1.path, 1}, {page2.path, 1}, {page3.path, 1}}));
  // What the index itself says stays its own.
  EXPECT_EQ(merged.text, index->text);
  // The links found on pages are followed but not added: the merged index lists only its own
  // archives.
  EXPECT_EQ(merged.archives, index->archives);
  EXPECT_EQ(merged.compat, index->compat);
}

TEST_F(HistoryMergeTest, AWalkMergesFourThousandNinetySixPagesAndNoMore) {
  constexpr int bound = 4'096;
  // One page more than the limit, so the chain still goes on when the walk has to stop.
  const std::vector<testing::HistoryPage> pages =
      testing::historyChain(signer_, bound + 1, seq0 - 1, true);
  std::map<std::string, std::string> byPath;
  for (const testing::HistoryPage& page : pages) byPath[page.path] = page.text;
  int loads = 0;
  // Served from memory, with no HTTPS round trips for thousands of pages. It counts every call so
  // that the limit is checked on loads as well as on results.
  const HistoryLoader load = [&](const FeedItem::Source& link) -> std::optional<std::string> {
    ++loads;
    const auto page = byPath.find(link.path);
    if (page == byPath.end()) return std::nullopt;
    return page->second;
  };
  // Has no engines of its own, so every version in the merged list comes from a page and the count
  // equals the pages merged.
  json top = indexPayload(1, seq0, json::array(), json::array());
  top["archives"] = json::array({testing::pageLink(pages[0])});
  const std::optional<FeedIndex> index = read(top);
  ASSERT_TRUE(index);
  const std::vector<std::string> merged = versions(mergingHistory(*index, ring_, 0, load));
  EXPECT_EQ(loads, bound);
  ASSERT_EQ(merged.size(), static_cast<std::size_t>(bound));
  // Pages count from 0, so the last one merged is number 4'095 and the extra page, number 4'096,
  // is left out.
  EXPECT_EQ(merged.back(), testing::chainVersion(bound - 1));
}

TEST_F(HistoryMergeTest, PageThatDoesNotMatchItsLinkIsPassedOverWithItsLinks) {
  const FeedItem::Source deeper = publish(
      5, indexPayload(1, seq0 - 50, json::array({engineItem("ombrel-20260105.1")}), json::array()),
      signer_);
  // Served with one byte more than its link states. Its link to `deeper` is valid, so only the
  // refusal of this page can keep that one from being loaded.
  const FeedItem::Source longer = publish(
      4,
      withArchives(indexPayload(1, seq0 - 40, json::array({engineItem("ombrel-20260104.1")}),
                                json::array()),
                   {deeper}),
      signer_, "x");
  FeedItem::Source wrongDigest = publish(
      6, indexPayload(1, seq0 - 60, json::array({engineItem("ombrel-20260106.1")}), json::array()),
      signer_);
  // The replacement has to be well formed, since a malformed digest in a link would refuse the
  // index before any page is loaded. The same holds for `missing`, whose path the server was never
  // given.
  wrongDigest.sha256 = testing::digestText('9');
  const FeedItem::Source missing{"feeds/v1/history/index-7.fix1", testing::digestText('1'), 10};

  const std::optional<FeedIndex> index =
      read(withArchives(indexPayload(1, seq0), {longer, wrongDigest, missing}));
  ASSERT_TRUE(index);
  const FeedIndex merged = mergingHistory(*index, ring_, 0, loader());
  EXPECT_EQ(versions(merged), std::vector<std::string>{"ombrel-20260301.1"});
  // Not merely dropped after loading: the links of a refused page are never followed.
  EXPECT_EQ(fetched_.count(deeper.path), 0u);
}

// With the floor at seq0 - 50, the page at seq0 - 100 lies below it and counts, while the one at
// seq0 - 10 lies above and is passed over. The index itself is signed with the active key 1.
TEST_F(HistoryMergeTest, CompromisedKeyPagesCountOnlyUpToTheFloor) {
  IndexSigner old{2};
  ring_ = ringOf({&signer_, &old}, KeyRing::Statuses{{1, KidStatus::active}, {2, KidStatus::compromised}});
  const FeedItem::Source early = publish(
      8, indexPayload(2, seq0 - 100, json::array({engineItem("ombrel-20260108.1")}), json::array()),
      old);
  const FeedItem::Source late = publish(
      9, indexPayload(2, seq0 - 10, json::array({engineItem("ombrel-20260109.1")}), json::array()),
      old);
  const std::optional<FeedIndex> index = read(withArchives(indexPayload(1, seq0), {early, late}));
  ASSERT_TRUE(index);
  const FeedIndex merged = mergingHistory(*index, ring_, seq0 - 50, loader());
  EXPECT_EQ(versions(merged), (std::vector<std::string>{"ombrel-20260301.1", "ombrel-20260108.1"}));
  // A floor at the later page's seq lets it in too.
  fetched_.clear();
  // The floor is inclusive: at exactly seq0 - 10 the later page counts as well, so the index's
  // engine and one from each page make 3.
  EXPECT_EQ(mergingHistory(*index, ring_, seq0 - 10, loader()).engines.size(), 3u);
}

// A strict reading refuses an index signed with a retired key, but history pages signed with one
// still count. The floor of 0 lies far below the page's seq, so it does not apply to retired keys.
TEST_F(HistoryMergeTest, RetiredKeyPagesAreRead) {
  IndexSigner old{2};
  ring_ = ringOf({&signer_, &old}, KeyRing::Statuses{{1, KidStatus::active}, {2, KidStatus::retired}});
  const FeedItem::Source page = publish(
      10, indexPayload(2, seq0 - 100, json::array({engineItem("ombrel-20260110.1")}), json::array()),
      old);
  const std::optional<FeedIndex> index = read(withArchives(indexPayload(1, seq0), {page}));
  ASSERT_TRUE(index);
  EXPECT_EQ(mergingHistory(*index, ring_, 0, loader()).engines.size(), 2u);
}

}  // namespace
}  // namespace ombrel
