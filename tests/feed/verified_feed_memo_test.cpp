/*
 * Checks what the memo answers from signed pages, installed records and files on disk, and when it
 * may reuse an answer. A test signs a page with publish, stores its items through the install
 * helpers, then asks the memo with a key ring and a sequence floor. The fixture's ring, generation
 * and clock feed the memo through callbacks, so changing them or the stored state shows whether an
 * answer is kept or worked out again. Later tests go through the catalog feed and the runtime that
 * sit on top of the memo.
 */
#include "feed/verified_feed_memo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "compat/catalog_store.h"
#include "feed/compat_feed.h"
#include "feed/feed_index_text.h"
#include "feed/feed_services.h"
#include "feed/sha256.h"
#include "feed_signer.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using nlohmann::json;
using testing::engineItem;
using testing::indexPayload;
using testing::IndexSigner;
using testing::ringOf;
using testing::writeFile;

// The sequence a published page gets by default. Tests place floors and other pages around it:
// seq0 - 1 is a floor this page exceeds, and seq0 is one it just meets.
constexpr std::int64_t seq0 = 1'770'000'000;

// The title lets two lists share a revision but differ in bytes, and so in digest.
std::string compatList(std::int64_t revision, const std::string& title = "Listed") {
  return R"({"revision": )" + std::to_string(revision) +
         R"(, "games": [{"steamAppID": 42, "title": ")" + title + R"(", "verdict": "wontRun"}]})";
}

std::string packFile(std::int64_t revision) {
  return R"({"schema": 1, "revision": )" + std::to_string(revision) +
         R"(, "minimumApp": 0, "games": []})";
}

class VerifiedFeedMemoTest : public ::testing::Test {
 protected:
  testing::TempDataRoot root_;
  std::filesystem::path feeds_ = root_ / "feeds";
  std::shared_ptr<InMemoryFeedState> state_ =
      std::make_shared<InMemoryFeedState>(FeedState::State{}, feeds_);
  IndexSigner signer_{1};
  // The memo's callbacks capture this and read trust_, generation_ and now_ at each call, so a
  // test can assign to them without building a new memo. The memo's initialiser also uses root_
  // and state_, which must stay declared above it.
  VerifiedFeedMemo::Trust trust_{ringOf({&signer_}), 0};
  std::int64_t generation_ = 0;
  std::chrono::steady_clock::time_point now_{};
  std::shared_ptr<VerifiedFeedMemo> memo_ = std::make_shared<VerifiedFeedMemo>(
      state_,
      RuntimeFolder(root_ / "runtimes", RuntimeFolder::defaultMove, RuntimeFolder::moveToTrash,
                    [](const auto&) { return false; }),
      [this] { return trust_; }, [this] { return generation_; }, 100, [this] { return now_; });
  std::shared_ptr<const CompatDB> builtIn_ =
      std::make_shared<const CompatDB>(CompatDB{20'260'101, {}});

  // A signed page listing the compatibility list's and the pack's items for these bytes.
  FeedIndex publish(const json& engines,
                    const std::vector<std::pair<std::int64_t, std::string>>& lists,
                    const std::vector<std::tuple<std::int64_t, std::string, std::string>>& packs,
                    const IndexSigner& signer, std::int64_t seq = seq0) {
    json compat = testing::compatItem();
    // Just the first list is described, as a page has one compatibility item. With no list, the
    // item keeps the helper's default values.
    if (!lists.empty()) {
      compat["revision"] = lists[0].first;
      compat["path"] = "feeds/v1/compat/compat-" + std::to_string(lists[0].first) + ".json";
      compat["sha256"] = sha256Hex(lists[0].second);
      compat["size"] = lists[0].second.size();
    }
    json profiles = json::array();
    for (const auto& [revision, bytes, state] : packs) {
      json pack = testing::profileItem(revision);
      pack["sha256"] = sha256Hex(bytes);
      pack["size"] = bytes.size();
      pack["state"] = state;
      profiles.push_back(pack);
    }
    const std::string text = signer.sign(indexPayload(signer.kid, seq, engines, profiles, compat));
    // The page is parsed against a ring holding its signer alone, not trust_, so a test can
    // publish under a key that trust_ calls compromised and leave the judgement to the memo.
    std::optional<FeedIndex> page = parseFeedIndex(text, ringOf({&signer}), KeyAcceptance::lenient);
    EXPECT_TRUE(page);
    return *page;
  }

  // Installs the page's compatibility list from the bytes, as the scheduler would.
  void installList(const FeedIndex& page, const std::string& bytes) {
    const std::filesystem::path download = root_ / "download.part";
    writeFile(download, bytes);
    CompatFeed::install(*page.compat, download, page, *state_);
  }

  // Writes the file named by revision and marks the record directly, without the checks of a real
  // install. The bytes must be those given to publish if the pack is to match its signed digest.
  void installPack(const FeedIndex& page, std::size_t which, const std::string& bytes) {
    const FeedItem& pack = page.profiles.at(which);
    writeFile(feeds_ / "profiles" / (std::to_string(*pack.revision) + ".json"), bytes);
    state_->markInstalled(pack, page, std::nullopt, Date::now());
  }

  // Counts the index readings made while the work runs. The scope ends with this function, so
  // readings in other parts of a test are not included.
  std::int64_t readings(const std::function<void()>& work) const {
    FeedIndex::Tally tally;
    FeedIndex::Tally::Scope scope(tally);
    work();
    return tally.count();
  }
};

TEST_F(VerifiedFeedMemoTest, NothingInstalledGivesEmptyAnswers) {
  EXPECT_TRUE(memo_->receipts(trust_.ring).empty());
  EXPECT_TRUE(memo_->items(trust_.ring).empty());
  EXPECT_TRUE(memo_->installed(trust_.ring, 0).empty());
  EXPECT_FALSE(memo_->verifiedIndex(trust_.ring, 0));
  EXPECT_EQ(memo_->compat(trust_.ring, 0, builtIn_).db->revision, builtIn_->revision);
  EXPECT_FALSE(memo_->profilePack(trust_.ring, 0, "en").pack);
}

TEST_F(VerifiedFeedMemoTest, ReceiptThatStopsVerifyingReturnsWhenTheRingChangesBack) {
  const FeedIndex page = publish(json::array({engineItem()}), {}, {}, signer_);
  state_->markInstalled(page.engines[0], page, "receipt", Date::now());
  ASSERT_EQ(memo_->items(trust_.ring).size(), 1u);
  EXPECT_EQ(memo_->items(trust_.ring)[0].item, page.engines[0]);

  // This signer has the same number as signer_ but another key, so the ring still knows kid 1
  // while the stored page's signature fails. The receipt stays listed, without page or item,
  // instead of vanishing.
  IndexSigner other{1};
  const KeyRing without = ringOf({&other});
  const std::vector<VerifiedFeedMemo::Receipt> lost = memo_->receipts(without);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_FALSE(lost[0].page);
  EXPECT_FALSE(lost[0].item);
  EXPECT_TRUE(memo_->items(without).empty());
  EXPECT_TRUE(memo_->installed(without, 0).empty());

  EXPECT_EQ(memo_->items(trust_.ring).size(), 1u);
}

TEST_F(VerifiedFeedMemoTest, UnchangedStateHitsAndAChangeReadsAgain) {
  const FeedIndex page = publish(json::array({engineItem()}), {}, {}, signer_);
  state_->markInstalled(page.engines[0], page, std::nullopt, Date::now());
  // The first call reads the one stored page. The three calls after it share that reading,
  // although each asks a different question.
  EXPECT_EQ(readings([&] { memo_->items(trust_.ring); }), 1);
  EXPECT_EQ(readings([&] {
              memo_->items(trust_.ring);
              memo_->installed(trust_.ring, 0);
              memo_->receipts(trust_.ring);
            }),
            0);
  // A change of the state recomputes, but the page checked under this ring is kept.
  state_->change(false, [](FeedState::State& s) { s.chosenVersion = "x"; });
  EXPECT_EQ(readings([&] { memo_->items(trust_.ring); }), 0);
  EXPECT_EQ(memo_->items(trust_.ring).size(), 1u);
}

TEST_F(VerifiedFeedMemoTest, FloorAndDisabledDecideWhatStillVouches) {
  IndexSigner old{2};
  trust_.ring = ringOf({&signer_, &old},
                       KeyRing::Statuses{{1, KidStatus::active}, {2, KidStatus::compromised}});
  const std::string list = compatList(20'260'401);
  const FeedIndex late =
      publish(json::array({engineItem("ombrel-20260401.1")}), {{20'260'401, list}}, {}, old, seq0);
  installList(late, list);
  state_->markInstalled(late.engines[0], late, std::nullopt, Date::now());

  // Above the floor the compromised key's page vouches for nothing.
  EXPECT_EQ(memo_->items(trust_.ring).size(), 2u);
  // The page's seq is seq0, one above this floor, so its compromised key counts against it. The
  // items call above takes no floor and still reports both the engine and the list.
  EXPECT_TRUE(memo_->installed(trust_.ring, seq0 - 1).empty());
  EXPECT_EQ(memo_->compat(trust_.ring, seq0 - 1, builtIn_).db->revision, builtIn_->revision);
  // At the floor it does.
  EXPECT_EQ(memo_->installed(trust_.ring, seq0).size(), 2u);
  EXPECT_EQ(memo_->compat(trust_.ring, seq0, builtIn_).db->revision, 20'260'401);

  // A disabled record vouches for nothing either.
  state_->change(false, [&](FeedState::State& s) {
    s.records.at(late.engines[0].path).disabled = true;
    s.records.at(late.compat->path).disabled = true;
  });
  EXPECT_TRUE(memo_->installed(trust_.ring, seq0).empty());
}

TEST_F(VerifiedFeedMemoTest, CompatibilityListIsTheNewestIntactCopyAboveTheBuiltInOne) {
  const std::string older = compatList(20'260'201, "Older");
  const std::string newer = compatList(20'260'301, "Newer");
  // Its revision equals that of builtIn_, but it holds one game where builtIn_ holds none. The
  // entry count can therefore tell the two apart when the revision cannot.
  const std::string belowBuiltIn = compatList(20'260'101, "Old");
  installList(publish(json::array(), {{20'260'201, older}}, {}, signer_), older);
  installList(publish(json::array(), {{20'260'301, newer}}, {}, signer_), newer);
  installList(publish(json::array(), {{20'260'101, belowBuiltIn}}, {}, signer_), belowBuiltIn);

  CatalogFeed::Compat answer = memo_->compat(trust_.ring, 0, builtIn_);
  EXPECT_EQ(answer.db->revision, 20'260'301);
  EXPECT_EQ(answer.key.fallbackRevision, builtIn_->revision);
  // The key covers all three stored copies, including the two that lost, so a change to a copy not
  // in use also alters the key.
  EXPECT_EQ(answer.key.files.size(), 3u);
  EXPECT_EQ(memo_->compat(trust_.ring, 0, builtIn_).key, answer.key);

  // A touched copy is read and hashed again: no longer the signed bytes, it is passed over.
  writeFile(feeds_ / "compat" / "20260301.json", compatList(20'260'301, "Tampered"));
  answer = memo_->compat(trust_.ring, 0, builtIn_);
  EXPECT_EQ(answer.db->revision, 20'260'201);
  writeFile(feeds_ / "compat" / "20260201.json", "{}");
  // Only the copy at the built-in revision is left, and it never beats the built-in list.
  EXPECT_EQ(memo_->compat(trust_.ring, 0, builtIn_).db->entries.size(), 0u);
  EXPECT_EQ(memo_->compat(trust_.ring, 0, builtIn_).db->revision, builtIn_->revision);
}

TEST_F(VerifiedFeedMemoTest, CatalogReadsTheListAndPackThroughTheCatalogFeed) {
  const std::string list = compatList(20'260'301);
  const std::string pack = packFile(2'026'030'100);
  const FeedIndex page =
      publish(json::array(), {{20'260'301, list}}, {{2'026'030'100, pack, "current"}}, signer_);
  installList(page, list);
  installPack(page, 0, pack);
  auto feed = std::make_shared<const VerifiedCatalogFeed>(memo_);
  const CatalogFeed::Compat compat = feed->compat(builtIn_);
  EXPECT_EQ(compat.db->revision, 20'260'301);
  EXPECT_TRUE(compat.db->entry(42, std::nullopt));
  {
    // The database in force is the feed's whenever it beats the app's own copy.
    auto scope = CatalogFeed::sharedHolder().override(feed);
    const std::shared_ptr<const CompatDB> current = CompatDB::current();
    EXPECT_EQ(current->revision, std::max(CompatDB::bundled().revision, std::int64_t{20'260'301}));
  }
  // The feed is handed over explicitly, since the override above has ended with its block. The
  // bundled list is a raw pointer, valid because the fixture keeps builtIn_ alive.
  CatalogStore::Inputs inputs{.feed = feed,
                              .language = "en",
                              .engine = std::nullopt,
                              .resourceFile = std::nullopt,
                              .bundled = builtIn_.get()};
  const std::optional<ProfilePack> read = CatalogStore::currentPack(inputs);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->revision, 2'026'030'100);
}

TEST_F(VerifiedFeedMemoTest, WithdrawnPacksAreIgnored) {
  const std::string newer = packFile(2'026'040'100);
  const std::string older = packFile(2'026'030'100);
  const FeedIndex listing =
      publish(json::array(), {},
              {{2'026'040'100, newer, "current"}, {2'026'030'100, older, "current"}}, signer_);
  installPack(listing, 0, newer);
  installPack(listing, 1, older);
  ASSERT_TRUE(memo_->profilePack(trust_.ring, 0, "en").pack);
  EXPECT_EQ(memo_->profilePack(trust_.ring, 0, "en").pack->revision, 2'026'040'100);

  // The stored index now withdraws the newer pack, though its file is intact.
  const FeedIndex withdrawing =
      publish(json::array(), {}, {{2'026'040'100, newer, "withdrawn"}}, signer_, seq0 + 10);
  // This index does not mention the older pack at all, yet that pack still counts through the page
  // in its own record. Being withdrawn rules a pack out; being absent from the stored index does
  // not.
  writeFile(feeds_ / "index.fix1", withdrawing.text);
  ASSERT_TRUE(memo_->profilePack(trust_.ring, 0, "en").pack);
  EXPECT_EQ(memo_->profilePack(trust_.ring, 0, "en").pack->revision, 2'026'030'100);
}

TEST_F(VerifiedFeedMemoTest, StoredIndexByKeyStatusAndItsHistoryByStamp) {
  IndexSigner old{2};
  const FeedIndex history =
      publish(json::array({engineItem("ombrel-20260101.1")}), {}, {}, signer_, seq0 - 100);
  // Built by hand because publish has no way to add archives. The entry gives the history page's
  // path, digest and size, so the page can be matched once it turns up.
  json top = indexPayload(2, seq0, json::array({engineItem()}));
  top["archives"] = {{{"path", "feeds/v1/history/index-1.fix1"},
                      {"sha256", sha256Hex(history.text)},
                      {"size", history.text.size()}}};
  writeFile(feeds_ / "index.fix1", old.sign(top));

  // A retired key still vouches for the stored index, even with the floor at 0.
  trust_.ring =
      ringOf({&signer_, &old}, KeyRing::Statuses{{1, KidStatus::active}, {2, KidStatus::retired}});
  std::optional<FeedIndex> index = memo_->verifiedIndex(trust_.ring, 0);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->engines.size(), 1u);
  // The page arrives in the history folder: its stamp makes the memo merge again.
  writeFile(feeds_ / "feeds" / "v1" / "history" / "index-1.fix1", history.text);
  index = memo_->verifiedIndex(trust_.ring, 0);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->engines.size(), 2u);

  // With the key compromised, the index at seq0 is refused for floor seq0 - 1 and accepted for
  // floor seq0, the same boundary as for installed records.
  trust_.ring.statuses->at(2) = KidStatus::compromised;
  EXPECT_FALSE(memo_->verifiedIndex(trust_.ring, seq0 - 1));
  EXPECT_TRUE(memo_->verifiedIndex(trust_.ring, seq0));
}

TEST_F(VerifiedFeedMemoTest, EngineViewAndReleasesFollowTheTrustOfTheMoment) {
  const FeedIndex page = publish(json::array({engineItem()}), {}, {}, signer_);
  state_->markInstalled(page.engines[0], page, "r", Date::now());
  FeedMemo::View view = memo_->view();
  ASSERT_EQ(view.installed.size(), 1u);
  ASSERT_EQ(view.receipts.size(), 1u);
  EXPECT_EQ(view.appBuild, 100);
  EXPECT_EQ(memo_->receiptItem("ombrel-20260301.1")->record.receipt, "r");

  const std::vector<EngineRelease> first = memo_->releases({});
  EXPECT_EQ(memo_->releases({}), first);
  // The first call missed and the second hit. Raising the generation makes the same question miss
  // again, so the count of misses goes from 1 to 2.
  EXPECT_EQ(memo_->releasesCacheCounts(), (VerifiedFeedMemo::Counts{1, 1}));
  ++generation_;
  memo_->releases({});
  EXPECT_EQ(memo_->releasesCacheCounts().misses, 2);

  FeedRuntime::sharedHolder();
  MemoFeedRuntime runtime(memo_, 100);
  EXPECT_EQ(runtime.engineItems().size(), 1u);
  // An empty ring verifies no page. The runtime was built before this change and still loses its
  // item, so it asks the memo each time.
  trust_.ring = ringOf({});
  EXPECT_TRUE(memo_->view().installed.empty());
  EXPECT_TRUE(runtime.engineItems().empty());
}

TEST_F(VerifiedFeedMemoTest, EngineFactsAreReusedForTenSecondsUnderAnUnchangedKey) {
  EngineFacts empty = memo_->engineFacts(trust_.ring, 0, {});
  EXPECT_TRUE(empty.installed.empty());
  EXPECT_FALSE(empty.tuningUpdated);

  json experimental = engineItem("ombrel-20260302.1");
  experimental["kind"] = "experimental";
  // Differs from the experimental engine in version and in being withdrawn, which is what keeps it
  // out of the experiments below.
  json withdrawn = engineItem("ombrel-20260303.1");
  withdrawn["kind"] = "experimental";
  withdrawn["state"] = "withdrawn";
  const std::string older = packFile(2'026'030'100);
  const std::string newer = packFile(2'026'040'100);
  const FeedIndex page =
      publish(json::array({engineItem(), experimental, withdrawn}), {},
              {{2'026'040'100, newer, "current"}, {2'026'030'100, older, "current"}}, signer_);
  writeFile(feeds_ / "index.fix1", page.text);
  installPack(page, 1, older);
  const Date newest = Date::fromUnixSeconds(1'800'000'000);
  writeFile(feeds_ / "profiles" / "2026040100.json", newer);
  // Marked directly because installPack would stamp the current time, and the check on
  // tuningUpdated needs a known date.
  state_->markInstalled(page.profiles[0], page, std::nullopt, newest);
  state_->change(false, [](FeedState::State& s) { s.pinnedOwnVersion = "ombrel-20260101.1-dev"; });

  // Within ten seconds of the empty answer, but the state has changed: worked out anew.
  const EngineFacts facts = memo_->engineFacts(trust_.ring, 0, {});
  ASSERT_EQ(facts.experiments.size(), 1u);
  EXPECT_EQ(facts.experiments[0].version, "ombrel-20260302.1");
  EXPECT_EQ(facts.tuningUpdated, newest);
  EXPECT_EQ(facts.pinnedOwnVersion, "ombrel-20260101.1-dev");
  // These are the two packs. The three engines are merely listed in the index and were not marked
  // as installed.
  EXPECT_EQ(facts.installed.size(), 2u);

  // The same key within ten seconds: nothing is read again, even with a file gone.
  std::filesystem::remove(feeds_ / "index.fix1");
  now_ += std::chrono::milliseconds(9'999);
  EXPECT_EQ(readings([&] { EXPECT_EQ(memo_->engineFacts(trust_.ring, 0, {}), facts); }), 0);
  // The age is now exactly 10,000 ms, which no longer counts as within ten seconds. The facts are
  // worked out again and, with the index file gone, no experiment is found.
  now_ += std::chrono::milliseconds(1);
  EXPECT_TRUE(memo_->engineFacts(trust_.ring, 0, {}).experiments.empty());
}

}  // namespace
}  // namespace ombrel
