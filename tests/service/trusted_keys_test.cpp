/*
 * Tests TrustedKeys, which lays signed epochs over built-in keys and gives a ring for a key
 * family, and FileEpochRecordStore, which keeps the adopted epoch in two files. Tests sign their
 * own epochs, adopt them, and read the outcome from the rings, the log, the saved records and the
 * memo's generation. The first fixture stores records in memory; the ones derived from it use real
 * files, alter them by hand and build a second TrustedKeys on them, as a restart would. Two rules
 * recur: the adopted number does not fall, and a compromised key stays compromised in later
 * epochs.
 */
#include "service/trusted_keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "base/brand.h"
#include "service/device_key_store.h"
#include "engine/runtime_memo.h"
#include "service/feed_config.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/signing_keys.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using testing::base64Standard;
using testing::TestSigningKey;

// Copies held in memory; a test reads what was saved and sets what loads.
class MemoryRecordStore final : public EpochRecordStore {
 public:
  // Saving does not feed loading: a new TrustedKeys sees only what a test put in copies, and saved
  // is there to be looked at.
  std::vector<EpochRecord> loadEpochRecords() override { return copies; }
  void saveEpochRecord(const EpochRecord& record) override {
    std::scoped_lock hold(lock);
    saved.push_back(record);
  }

  // Guards saved while adoptions run on several threads.
  std::mutex lock;

  std::vector<EpochRecord> copies;
  std::vector<EpochRecord> saved;
};

class TrustedKeysTest : public ::testing::Test {
 protected:
  TrustedKeysTest() {
    // Every test starts with a memo of its own data root.
    RuntimeMemo::sharedHolder().set(nullptr);
  }

  TrustedKeys::Keys keys(std::string builtInEpoch = {}) const {
    TrustedKeys::Keys k;
    k.server = {{1, server1.publicKey()}, {2, server2.publicKey()}};
    k.recovery = {{1, recovery1.publicKey()}, {2, recovery2.publicKey()}};
    k.epoch = std::move(builtInEpoch);
    KeyRingKeys release{{1, release1.publicKey()}, {2, release2.publicKey()}};
    k.release = [release] { return release; };
    k.releaseStatuses = FeedConfig::releaseStatuses();
    k.epochAddress = "https://downloads.test/keys/epoch";
    return k;
  }

  // An epoch signed by recovery key 1 unless another signer is given.
  std::string epoch(std::int64_t n, std::string_view server = R"({"1":"active","2":"standby"})",
                    std::string_view extra = {}, const TestSigningKey* signer = nullptr,
                    std::int64_t rk = 1) const {
    // extra is a run of JSON members without outer braces, joined with a comma only when there is
    // one. rk and signer are independent, so an epoch by recovery2 needs rk 2 as well. Ed25519
    // signing is deterministic, so equal arguments give equal text, and a test can rebuild a token
    // to compare it.
    std::string payload = R"({"typ":"epoch","v":1,"rk":)" + std::to_string(rk) + R"(,"n":)" +
                          std::to_string(n) + R"(,"iat":1800000000,"server":)" +
                          std::string(server) + (extra.empty() ? "" : ",") + std::string(extra) +
                          "}";
    return (signer ? *signer : recovery1).token("ep1", "ombrel-epoch-v1", payload);
  }

  std::unique_ptr<TrustedKeys> make(std::string builtInEpoch = {}) {
    // Building reads store->copies, so they have to be set first. With no fetch function given,
    // epochs arrive only from those copies and through the adopt calls.
    return std::make_unique<TrustedKeys>(keys(std::move(builtInEpoch)), store);
  }

  // Gives a whole add member to pass as epoch's extra. A payload may hold one add member only,
  // since a repeated name is refused, so a test that adds keys to two families writes the member
  // out itself.
  static std::string added(std::string_view family, std::int64_t kid,
                           const std::vector<std::uint8_t>& key) {
    return std::string(R"("add":{")") + std::string(family) + R"(":{")" + std::to_string(kid) +
           R"(":")" + base64Standard(key) + R"("}})";
  }

  std::vector<nlohmann::json> adoptions() const {
    return testing::loggedEvents("keys", "epoch.adopted");
  }

  testing::TempDataRoot root;
  TestSigningKey server1, server2, recovery1, recovery2, release1, release2;
  std::shared_ptr<MemoryRecordStore> store = std::make_shared<MemoryRecordStore>();
};

TEST_F(TrustedKeysTest, BeforeAnyAdoptionTheRingsAreTheBuiltInOnes) {
  TestSigningKey extra;
  // Handing over a built-in epoch adopts nothing by itself: the release key 3 it adds must stay
  // out of the ring until adoptBuiltInEpoch is called.
  auto trusted = make(epoch(1, R"({"1":"active"})", added("release", 3, extra.publicKey())));
  KeyRing release = trusted->ring(KeyFamily::release);
  EXPECT_EQ(release, (KeyRing{{{1, release1.publicKey()}, {2, release2.publicKey()}},
                              FeedConfig::releaseStatuses(),
                              KeyRing::kidRange}));
  // Having no status list differs from having one that leaves an id out: without a list the
  // built-in server keys are in use, while a list retires the ids it does not name.
  EXPECT_EQ(trusted->ring(KeyFamily::server),
            (KeyRing{keys().server, std::nullopt, KeyRing::kidRange}));
  EXPECT_EQ(trusted->ring(KeyFamily::recovery),
            (KeyRing{keys().recovery, std::nullopt, KeyRing::kidRange}));
  EXPECT_EQ(trusted->adoptedEpochNumber(), 0);
  EXPECT_EQ(trusted->feedFloor(), 0);

  // Once the built-in epoch is adopted, the key it adds is in the ring.
  trusted->adoptBuiltInEpoch();
  EXPECT_EQ(trusted->adoptedEpochNumber(), 1);
  EXPECT_EQ(trusted->ring(KeyFamily::release).keys.at(3), extra.publicKey());
}

TEST_F(TrustedKeysTest, OnlyAHigherNumberIsAdoptedAndEachAdoptionIsLoggedOnce) {
  auto trusted = make();
  // Read after make(), because building TrustedKeys moves the memo's generation on by one itself.
  std::int64_t generation = RuntimeMemo::generation();
  std::string five = epoch(5, R"({"1":"active"})", R"("floor":{"feed":1800000005})");

  auto adoption = trusted->adopt(five);
  ASSERT_TRUE(adoption);
  EXPECT_EQ(adoption->n, 5);
  EXPECT_TRUE(adoption->newlyCompromised.empty());
  EXPECT_EQ(trusted->adoptedEpochNumber(), 5);
  EXPECT_EQ(trusted->feedFloor(), 1800000005);
  EXPECT_EQ(RuntimeMemo::generation(), generation + 1);

  // An equal number is refused like a lower one, and a refusal leaves no trace: the generation,
  // the log and the store stay as the first adoption left them.
  EXPECT_FALSE(trusted->adopt(five));
  EXPECT_FALSE(trusted->adopt(epoch(4)));
  EXPECT_EQ(trusted->adoptedEpochNumber(), 5);
  EXPECT_EQ(RuntimeMemo::generation(), generation + 1);
  ASSERT_EQ(adoptions().size(), 1u);
  EXPECT_EQ(adoptions()[0]["n"], 5);
  EXPECT_EQ(adoptions()[0]["compromised"], 0);
  ASSERT_EQ(store->saved.size(), 1u);
  EXPECT_EQ(store->saved[0].text, five);
  EXPECT_EQ(store->saved[0].n, 5);
}

TEST_F(TrustedKeysTest, TokensThatDoNotCheckAreRefusedSilently) {
  auto trusted = make();
  TestSigningKey stranger;
  std::string good = epoch(3);
  struct Row {
    const char* name;
    std::string text;
  };
  // A server key is trusted for its own family, but rk 1 is looked up among the recovery keys.
  // AsFeedKind has an epoch's payload under a feed's tag and domain, and number 0 is out of
  // bounds. The tampered row swaps the final character for A, or for B when it is A already, so
  // the text does change.
  for (const Row& row : {
           Row{"SignedByAStranger", epoch(3, R"({})", {}, &stranger)},
           Row{"SignedByAServerKey", epoch(3, R"({})", {}, &server1)},
           Row{"RecoveryIdOutOfRange", epoch(3, R"({})", {}, &recovery1, 100)},
           Row{"AsFeedKind", recovery1.token("feed1", "ombrel-feed-v1",
                                             R"({"typ":"epoch","v":1,"rk":1,"n":3,)"
                                             R"("iat":1800000000,"server":{}})")},
           Row{"ClaimsOutOfBounds", epoch(0)},
           Row{"TamperedLastCharacter",
               good.substr(0, good.size() - 1) + (good.back() == 'A' ? "B" : "A")},
           Row{"Empty", ""},
       }) {
    EXPECT_FALSE(trusted->adopt(row.text)) << row.name;
  }
  EXPECT_TRUE(adoptions().empty());
  EXPECT_TRUE(store->saved.empty());
  // Recovery key 2 signs as well as 1; white space and line breaks at the ends are trimmed.
  auto adoption = trusted->adopt("  \n" + epoch(3, R"({})", {}, &recovery2, 2) + "\r\n");
  ASSERT_TRUE(adoption);
  // The saved text is the bare token, without the white space around it. Number 3 was still free,
  // as the refused tokens above did not use it up.
  EXPECT_EQ(store->saved.at(0).text, epoch(3, R"({})", {}, &recovery2, 2));
}

TEST_F(TrustedKeysTest, AnAdoptedEpochsServerStatusesRetireTheIdsTheyLeaveOut) {
  auto trusted = make();
  ASSERT_TRUE(trusted->adopt(epoch(2, R"({"2":"active"})")));
  KeyRing server = trusted->ring(KeyFamily::server);
  // Key 1 is built in, but this epoch's list names only id 2, and an id missing from the list
  // reads as retired, not as unknown.
  EXPECT_EQ(server.status(1), KidStatus::retired);
  EXPECT_FALSE(server.accepts(1));
  EXPECT_TRUE(server.accepts(2));
}

TEST_F(TrustedKeysTest, ReleaseStatusesComeFromTheEpochOnlyWhenItSetsThem) {
  auto trusted = make();
  ASSERT_TRUE(trusted->adopt(epoch(2)));
  EXPECT_EQ(trusted->ring(KeyFamily::release).statuses, FeedConfig::releaseStatuses());
  ASSERT_TRUE(trusted->adopt(epoch(3, R"({})", R"("release":{"2":"active"})")));
  KeyRing release = trusted->ring(KeyFamily::release);
  // The epoch's list replaces the feed config's and is not merged with it: id 1 is absent, so its
  // key is refused although it is built in.
  EXPECT_EQ(release.statuses, (KeyRing::Statuses{{2, KidStatus::active}}));
  EXPECT_FALSE(release.accepts(1));
  EXPECT_TRUE(release.accepts(2));
}

TEST_F(TrustedKeysTest, AddedKeysNeverReplaceOnesAlreadyInTheRing) {
  auto trusted = make();
  TestSigningKey impostor, newcomer;
  // Id 1 is taken by a built-in release key and server id 5 is free; both go into one add member,
  // which added() cannot build.
  ASSERT_TRUE(trusted->adopt(
      epoch(2, R"({"1":"active","5":"active"})",
            R"("add":{"release":{"1":")" + base64Standard(impostor.publicKey()) +
                R"("},"server":{"5":")" + base64Standard(newcomer.publicKey()) + R"("}})")));
  EXPECT_EQ(trusted->ring(KeyFamily::release).keys.at(1), release1.publicKey());
  EXPECT_EQ(trusted->ring(KeyFamily::server).keys.at(5), newcomer.publicKey());
  EXPECT_TRUE(trusted->ring(KeyFamily::server).accepts(5));
  // The record accumulates what epochs added, by family and id as text.
  EXPECT_EQ(store->saved.back().added.at("server").at("5"), base64Standard(newcomer.publicKey()));
  // The record keeps the clashing key too: the rule that the key already under an id wins is
  // applied when the ring is put together, not when the epoch is recorded.
  EXPECT_EQ(store->saved.back().added.at("release").at("1"), base64Standard(impostor.publicKey()));
  // Keys added by later epochs join; earlier epochs' keys stay.
  TestSigningKey third;
  ASSERT_TRUE(trusted->adopt(epoch(3, R"({"6":"active"})", added("server", 6, third.publicKey()))));
  KeyRing server = trusted->ring(KeyFamily::server);
  // Epoch 3 lists only server id 6, which retires 5, yet the key of 5 remains among the ring's
  // keys: being in the ring and being accepted are separate questions.
  EXPECT_EQ(server.keys.at(5), newcomer.publicKey());
  EXPECT_EQ(server.keys.at(6), third.publicKey());
  EXPECT_EQ(store->saved.back().added.at("server").size(), 2u);
  EXPECT_EQ(store->saved.back().history, std::vector<std::string>{store->saved[0].text});
}

TEST_F(TrustedKeysTest, NewlyCompromisedCountsOnlyIdsNotCompromisedBefore) {
  auto trusted = make();
  auto first = trusted->adopt(epoch(5, R"({"1":"active","2":"compromised"})"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->newlyCompromised, std::set<std::int64_t>{2});
  // Epoch 5 marks id 2 for the first time, so its set is {2}; epoch 6 repeats the mark and reports
  // nothing new. The logged counts follow, 1 and then 0.
  auto second = trusted->adopt(epoch(6, R"({"1":"active","2":"compromised"})"));
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->newlyCompromised.empty());
  ASSERT_EQ(adoptions().size(), 2u);
  EXPECT_EQ(adoptions()[0]["compromised"], 1);
  EXPECT_EQ(adoptions()[1]["compromised"], 0);
}

TEST_F(TrustedKeysTest, ACompromisedKeyStaysCompromisedInEveryLaterEpoch) {
  auto trusted = make();
  ASSERT_TRUE(trusted->adopt(epoch(5, R"({"1":"active","2":"compromised"})",
                                   R"("release":{"1":"compromised","2":"active"})")));
  // A later epoch that calls both keys active again, or says nothing of release keys.
  ASSERT_TRUE(
      trusted->adopt(epoch(6, R"({"1":"active","2":"active"})", R"("release":{"1":"active"})")));
  EXPECT_EQ(trusted->ring(KeyFamily::server).status(2), KidStatus::compromised);
  EXPECT_TRUE(trusted->ring(KeyFamily::server).accepts(1));
  EXPECT_EQ(trusted->ring(KeyFamily::release).status(1), KidStatus::compromised);
  // Epoch 6 left release id 2 out of its list and epoch 7 has no release list, after which 2 is
  // accepted again: being left out lasts for that epoch, being compromised lasts on. Server id 2
  // was already counted at epoch 5, so nothing is newly compromised, though epoch 6 had called it
  // active.
  auto third = trusted->adopt(epoch(7, R"({"1":"active","2":"compromised"})"));
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->newlyCompromised.empty());
  KeyRing release = trusted->ring(KeyFamily::release);
  EXPECT_EQ(release.status(1), KidStatus::compromised);
  EXPECT_TRUE(release.accepts(2));
}

TEST_F(TrustedKeysTest, RestoresTheHighestCopyThatChecksAndMatchesItsNumber) {
  std::string three = epoch(3);
  std::string four = epoch(4, R"({"1":"active"})", R"("floor":{"feed":1800000004})");
  std::string altered = four;
  // The character changed lies in the payload, just past the first dot, so the copy still looks
  // like a token but its signature no longer fits.
  altered[altered.find('.') + 5] = altered[altered.find('.') + 5] == 'A' ? 'B' : 'A';
  std::string six = epoch(6);

  struct Row {
    const char* name;
    std::vector<EpochRecord> copies;
    std::int64_t restored;
  };
  // In NumberDisagreeing the record says 7 while the signed text says 6; the whole copy is
  // dropped, not corrected to 6, so epoch 3 wins. With no usable copy the number is 0.
  for (const Row& row : {
           Row{"HigherOfTwo", {EpochRecord{three, 3, {}, {}, {}}, EpochRecord{four, 4, {}, {}, {}}}, 4},
           Row{"HigherFirst", {EpochRecord{four, 4, {}, {}, {}}, EpochRecord{three, 3, {}, {}, {}}}, 4},
           Row{"AlteredCopyIgnored",
               {EpochRecord{three, 3, {}, {}, {}}, EpochRecord{altered, 4, {}, {}, {}}},
               3},
           Row{"NumberDisagreeing",
               {EpochRecord{six, 7, {}, {}, {}}, EpochRecord{three, 3, {}, {}, {}}},
               3},
           Row{"NoneUsable", {EpochRecord{"nonsense", 9, {}, {}, {}}}, 0},
           Row{"NoCopies", {}, 0},
       }) {
    store->copies = row.copies;
    std::int64_t generation = RuntimeMemo::generation();
    auto trusted = make();
    EXPECT_EQ(trusted->adoptedEpochNumber(), row.restored) << row.name;
    // The memo is moved on whether or not anything was restored.
    EXPECT_EQ(RuntimeMemo::generation(), generation + 1) << row.name;
  }
  store->copies = {EpochRecord{four, 4, {}, {}, {}}};
  EXPECT_EQ(make()->feedFloor(), 1800000004);
  // Restoring is not adopting: nothing is logged or saved.
  EXPECT_TRUE(adoptions().empty());
  EXPECT_TRUE(store->saved.empty());
}

TEST_F(TrustedKeysTest, EqualNumbersRestoreTheFirstCopyLoaded) {
  std::string four = epoch(4);
  // The copies are alike but for one added entry, which tells them apart: epoch 5 adds nothing, so
  // the entry later saved under server 9 comes from the restored record.
  store->copies = {EpochRecord{four, 4, {{"server", {{"9", "first"}}}}, {}, {}},
                   EpochRecord{four, 4, {{"server", {{"9", "second"}}}}, {}, {}}};
  auto trusted = make();
  ASSERT_TRUE(trusted->adopt(epoch(5)));
  EXPECT_EQ(store->saved.at(0).added.at("server").at("9"), "first");
}

TEST_F(TrustedKeysTest, ReleaseKeysFromEarlierEpochsJoinInNumberOrder) {
  // Two epochs add different keys under release id 5; the history lists the later one
  // first. The lower-numbered epoch's key is the one kept.
  TestSigningKey fromTwo, fromThree;
  std::string two = epoch(2, R"({})", added("release", 5, fromTwo.publicKey()));
  std::string three = epoch(3, R"({})", added("release", 5, fromThree.publicKey()));
  std::string four = epoch(4, R"({})", R"("release":{"5":"active"})");
  // The added map is empty, so the key under id 5 can only have been read out of the epoch texts
  // in the history, and those count by number, 2 before 3, not by their place in the list.
  store->copies = {EpochRecord{four, 4, {}, std::vector<std::string>{three, two}, {}}};
  auto trusted = make();
  KeyRing release = trusted->ring(KeyFamily::release);
  EXPECT_EQ(release.keys.at(5), fromTwo.publicKey());
  EXPECT_TRUE(release.accepts(5));
  // Epochs numbered above the adopted one never count, whatever the history holds.
  std::string nine = epoch(9, R"({})", added("server", 9, fromThree.publicKey()));
  store->copies = {EpochRecord{four, 4, {}, std::vector<std::string>{nine}, {}}};
  EXPECT_FALSE(make()->ring(KeyFamily::server).keys.contains(9));
}

TEST_F(TrustedKeysTest, TheFeedsReleaseKeysAreReadAgainForEveryRing) {
  TrustedKeys::Keys k = keys();
  int reads = 0;
  KeyRingKeys release{{1, release1.publicKey()}};
  k.release = [&] {
    ++reads;
    return release;
  };
  TrustedKeys trusted(k, store);
  EXPECT_EQ(trusted.ring(KeyFamily::release).keys.size(), 1u);
  release[2] = release2.publicKey();
  EXPECT_EQ(trusted.ring(KeyFamily::release).keys.size(), 2u);
  // Two rings, two reads: building TrustedKeys does not read the release keys, and no earlier
  // answer is kept.
  EXPECT_EQ(reads, 2);
  // A faulty built-in text reads as no keys, and a ring without keys checks nothing.
  release.clear();
  // Signed by release key 1, which the ring held until the map was cleared, so the missing key
  // alone is what refuses it.
  std::string index =
      release1.token("fix1", "ombrel-feed-index-v1", R"({"typ":"feedindex","v":1,"kid":1})");
  EXPECT_FALSE(
      SignedToken::verify(index, SignedMessage::feedindex, trusted.ring(KeyFamily::release)));
}

TEST_F(TrustedKeysTest, TheFetchRuleAllowsOneFetchAnHour) {
  auto trusted = make();
  auto t = std::chrono::system_clock::time_point(seconds(1'800'000'000));
  EXPECT_TRUE(trusted->mayFetchForUnknownKid(t));
  EXPECT_FALSE(trusted->mayFetchForUnknownKid(t + minutes(10)));
  // One second short of the hour. Refused calls do not restart the hour, so t plus 61 minutes is
  // allowed though it comes only 51 minutes after the first refusal.
  EXPECT_FALSE(trusted->mayFetchForUnknownKid(t + seconds(3599)));
  EXPECT_TRUE(trusted->mayFetchForUnknownKid(t + minutes(61)));
  // The clock set back before the last fetch allows one at once, then counts from there.
  EXPECT_TRUE(trusted->mayFetchForUnknownKid(t - minutes(5)));
  EXPECT_FALSE(trusted->mayFetchForUnknownKid(t - minutes(4)));
  // Counting now runs from t minus 5 minutes, so t plus 55 is exactly 60 minutes on: a full hour
  // is enough.
  EXPECT_TRUE(trusted->mayFetchForUnknownKid(t + minutes(55)));
}

TEST_F(TrustedKeysTest, OfManyCallersWithinTheHourExactlyOneMayFetch) {
  auto trusted = make();
  auto t = std::chrono::system_clock::time_point(seconds(1'800'000'000));
  std::atomic<int> allowed{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      // The threads all ask about the same instant, so testing the last fetch time and setting it
      // must be one step, or two callers could both find the hour free.
      if (trusted->mayFetchForUnknownKid(t)) ++allowed;
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(allowed.load(), 1);
}

TEST_F(TrustedKeysTest, RefreshFetchesTheEpochAddressAndAdoptsWhatComesBack) {
  std::vector<std::string> asked;
  std::optional<std::string> answer = epoch(8);
  // answer is captured by reference, so a refresh gets what the test set last: a good epoch, then
  // nothing, then a text that is no token. The last two must leave epoch 8 standing.
  TrustedKeys trusted(keys(), store, [&](const std::string& address) {
    asked.push_back(address);
    return answer;
  });
  trusted.refreshEpoch();
  EXPECT_EQ(asked, std::vector<std::string>{"https://downloads.test/keys/epoch"});
  EXPECT_EQ(trusted.adoptedEpochNumber(), 8);
  answer = std::nullopt;
  trusted.refreshEpoch();
  answer = "not a token";
  trusted.refreshEpoch();
  EXPECT_EQ(trusted.adoptedEpochNumber(), 8);
  EXPECT_EQ(adoptions().size(), 1u);

  // Without an address nothing is fetched.
  TrustedKeys::Keys noAddress = keys();
  noAddress.epochAddress.clear();
  TrustedKeys offline(noAddress, store, [&](const std::string& address) {
    asked.push_back(address);
    return answer;
  });
  offline.refreshEpoch();
  EXPECT_EQ(asked.size(), 3u);
}

TEST_F(TrustedKeysTest, ConcurrentAdoptionsEndAtTheHighestNumber) {
  auto trusted = make();
  std::vector<std::string> tokens;
  for (int n = 1; n <= 8; ++n) tokens.push_back(epoch(n));
  std::vector<std::thread> adopters;
  for (const std::string& token : tokens) {
    adopters.emplace_back([&trusted, token] { trusted->adopt(token); });
  }
  for (std::thread& adopter : adopters) adopter.join();
  // The order is up to the scheduler: if 8 goes first, the other seven are refused and one record
  // is saved; if they go in rising order, all eight are. The end state must be the same.
  EXPECT_EQ(trusted->adoptedEpochNumber(), 8);
  // Records were saved in rising number order, so the last one saved is the newest.
  ASSERT_FALSE(store->saved.empty());
  for (std::size_t i = 1; i < store->saved.size(); ++i) {
    EXPECT_LT(store->saved[i - 1].n, store->saved[i].n);
  }
  EXPECT_EQ(store->saved.back().n, 8);
}

TEST_F(TrustedKeysTest, TheBuildsKeyMaterialIsPublicOnly) {
  TrustedKeys::Keys built = TrustedKeys::Keys::builtIn();
  EXPECT_EQ(built.kids, KeyRing::kidRange);
  EXPECT_EQ(built.releaseStatuses, FeedConfig::releaseStatuses());
  ASSERT_TRUE(built.release);
  EXPECT_EQ(built.release(), FeedConfig::releaseKeyData());
  // A build without a download address must leave this empty, not holding the bare path, since an
  // empty address is what stops refreshEpoch from fetching.
  if (std::string(Brand::downloads).empty()) {
    EXPECT_TRUE(built.epochAddress.empty());
  } else {
    EXPECT_EQ(built.epochAddress, std::string(Brand::downloads) + "/keys/epoch");
  }
  for (const auto& [kid, key] : built.server) EXPECT_EQ(key.size(), 32u) << kid;
  for (const auto& [kid, key] : built.recovery) EXPECT_EQ(key.size(), 32u) << kid;
}

class FileEpochRecordStoreTest : public TrustedKeysTest {
 protected:
  std::filesystem::path primary() const { return root / "key-epoch.json"; }
  // The mirror lies in a second temporary folder, outside the data root, so a test can lose or
  // alter one copy and keep the other.
  std::filesystem::path mirror() const { return state / "Ombrel" / "key-epoch.json"; }

  // A new store each time, so what a test reads has been through the files and was not kept in an
  // object. No keychain is passed, so there is no floor here.
  std::shared_ptr<FileEpochRecordStore> files(AtomicWrite::Options options = {}) const {
    return std::make_shared<FileEpochRecordStore>(primary(), mirror(), std::move(options));
  }

  testing::TempDir state;
};

TEST_F(FileEpochRecordStoreTest, SavesBothCopiesOwnerOnlyAndReadsThemBack) {
  // The store does not check signatures, so any text will do as a token; TrustedKeys checks it
  // when restoring.
  EpochRecord record{"a.b.c", 3, {{"server", {{"4", "key"}}}}, std::vector<std::string>{"x.y.z"}, {}};
  files()->saveEpochRecord(record);
  for (const auto& copy : {primary(), mirror()}) {
    struct stat status {};
    ASSERT_EQ(::stat(copy.c_str(), &status), 0) << copy;
    EXPECT_EQ(status.st_mode & 0777, 0600u) << copy;
    auto document = nlohmann::json::parse(testing::readFile(copy));
    EXPECT_EQ(document["text"], "a.b.c");
    EXPECT_EQ(document["n"], 3);
    EXPECT_EQ(document["added"]["server"]["4"], "key");
    EXPECT_EQ(document["history"], nlohmann::json::array({"x.y.z"}));
  }
  EXPECT_EQ(files()->loadEpochRecords(), (std::vector<EpochRecord>{record, record}));
}

TEST_F(FileEpochRecordStoreTest, UnreadableCopiesAreSkippedAndAMissingHistoryIsEmpty) {
  testing::writeFile(primary(), "{\"text\":");
  testing::writeFile(mirror(), R"({"text":"a.b.c","n":2,"added":{}})");
  std::vector<EpochRecord> loaded = files()->loadEpochRecords();
  ASSERT_EQ(loaded.size(), 1u);
  // A missing history loads as std::nullopt, which does not compare equal to an empty list.
  EXPECT_EQ(loaded[0], (EpochRecord{"a.b.c", 2, {}, std::nullopt, {}}));
  // The primary is still broken here, so a count of 0 means the mirror was refused whole; one
  // member of the wrong type, or no added at all, is enough.
  for (const char* bad : {R"({"text":"a","n":"2","added":{}})", R"({"text":"a","n":2})",
                          R"({"text":"a","n":2,"added":{"server":[]}})",
                          R"({"text":"a","n":2,"added":{},"history":[1]})", R"([])"}) {
    testing::writeFile(mirror(), bad);
    EXPECT_EQ(files()->loadEpochRecords().size(), 0u) << bad;
  }
}

TEST_F(FileEpochRecordStoreTest, TheNewerCopyWinsWhenOneIsLostOrRolledBack) {
  std::string older = epoch(3);
  std::string newer = epoch(4);
  {
    TrustedKeys trusted(keys(), files());
    ASSERT_TRUE(trusted.adopt(older));
  }
  std::string olderFile = testing::readFile(primary());
  {
    TrustedKeys trusted(keys(), files());
    EXPECT_EQ(trusted.adoptedEpochNumber(), 3);
    ASSERT_TRUE(trusted.adopt(newer));
  }
  // The data root's copy put back to the older epoch: the mirror's newer one wins.
  testing::writeFile(primary(), olderFile);
  EXPECT_EQ(TrustedKeys(keys(), files()).adoptedEpochNumber(), 4);
  // The data root's copy gone: the mirror alone restores.
  std::filesystem::remove(primary());
  EXPECT_EQ(TrustedKeys(keys(), files()).adoptedEpochNumber(), 4);
}

// Both copies put back to an older signed epoch: the floor kept in the keychain item refuses
// it at the next start, and a later adoption of it too.
TEST_F(FileEpochRecordStoreTest, BothCopiesPutBackNeverLowerTheAdoptedEpoch) {
  auto keychain = std::make_shared<MemoryDeviceKeychain>();
  const auto guarded = [&] {
    return std::make_shared<FileEpochRecordStore>(primary(), mirror(), AtomicWrite::Options{},
                                                  keychain);
  };
  {
    TrustedKeys trusted(keys(), guarded());
    ASSERT_TRUE(trusted.adopt(epoch(3)));
  }
  const std::string olderPrimary = testing::readFile(primary());
  const std::string olderMirror = testing::readFile(mirror());
  {
    TrustedKeys trusted(keys(), guarded());
    ASSERT_TRUE(trusted.adopt(epoch(4)));
  }
  EXPECT_EQ(guarded()->epochFloor(), 4);
  testing::writeFile(primary(), olderPrimary);
  testing::writeFile(mirror(), olderMirror);
  TrustedKeys restored(keys(epoch(3)), guarded());
  // Both files and the built-in epoch hold number 3, but the keychain says 4, so 4 is reported
  // without that epoch itself being there. awaitingFloorEpoch marks this state, and adopting 5
  // ends it.
  EXPECT_EQ(restored.adoptedEpochNumber(), 4);
  EXPECT_TRUE(restored.awaitingFloorEpoch());
  restored.adoptBuiltInEpoch();
  EXPECT_FALSE(restored.adopt(epoch(3)));
  EXPECT_EQ(restored.adoptedEpochNumber(), 4);
  EXPECT_TRUE(restored.adopt(epoch(5)));
  EXPECT_FALSE(restored.awaitingFloorEpoch());
  EXPECT_EQ(guarded()->epochFloor(), 5);
  // Without a keychain nothing is kept and the copies alone decide, as before.
  EXPECT_EQ(files()->epochFloor(), 0);
}

TEST_F(FileEpochRecordStoreTest, CopiesPutBackBelowTheFloorKeepEveryRevocationAndTheFeedFloor) {
  auto keychain = std::make_shared<MemoryDeviceKeychain>();
  const auto guarded = [&] {
    return std::make_shared<FileEpochRecordStore>(primary(), mirror(), AtomicWrite::Options{},
                                                  keychain);
  };
  {
    TrustedKeys trusted(keys(), guarded());
    ASSERT_TRUE(trusted.adopt(epoch(1)));
  }
  const std::string firstPrimary = testing::readFile(primary());
  const std::string firstMirror = testing::readFile(mirror());
  {
    TrustedKeys trusted(keys(), guarded());
    ASSERT_TRUE(trusted.adopt(epoch(2, R"({"1":"active","2":"compromised"})",
                                    R"("release":{"1":"compromised","2":"active"})")));
    ASSERT_TRUE(trusted.adopt(epoch(3, R"({"1":"active","2":"active"})",
                                    R"("release":{"1":"active","2":"active"},"floor":{"feed":1800000003})")));
  }
  ASSERT_EQ(guarded()->epochFloor(), 3);
  testing::writeFile(primary(), firstPrimary);
  testing::writeFile(mirror(), firstMirror);

  // The files now know nothing of epochs 2 and 3, so the number, the feed floor and the
  // revocations have to come from the keychain.
  TrustedKeys restored(keys(), guarded());
  EXPECT_EQ(restored.adoptedEpochNumber(), 3);
  EXPECT_EQ(restored.feedFloor(), 1800000003);
  EXPECT_TRUE(restored.awaitingFloorEpoch());
  // Neither the copies' epoch 1 nor the built-in keys alone are trusted below the floor.
  for (KeyFamily family : {KeyFamily::server, KeyFamily::release}) {
    const KeyRing ring = restored.ring(family);
    EXPECT_TRUE(ring.keys.empty()) << rawValue(family);
    EXPECT_FALSE(ring.accepts(1)) << rawValue(family);
    EXPECT_FALSE(ring.accepts(2)) << rawValue(family);
  }
  // The recovery keys have to stay, as they are what a newly fetched epoch is checked with;
  // without them this state could not be left.
  EXPECT_FALSE(restored.ring(KeyFamily::recovery).keys.empty());
  EXPECT_FALSE(restored.adopt(epoch(2)));
  EXPECT_EQ(restored.adoptedEpochNumber(), 3);

  // The epoch at the floor, fetched again, brings the keys back; what epoch 2 revoked stays
  // revoked, though epoch 3 calls it active.
  ASSERT_TRUE(restored.adopt(epoch(3, R"({"1":"active","2":"active"})",
                                   R"("release":{"1":"active","2":"active"},"floor":{"feed":1800000003})")));
  // An equal number is refused in the ordinary case; here 3 was adopted because only its number
  // was held, not its epoch.
  EXPECT_FALSE(restored.awaitingFloorEpoch());
  EXPECT_EQ(restored.feedFloor(), 1800000003);
  const TrustedKeys restarted(keys(), guarded());
  // restarted reads what that adoption saved, so the same answers from both show that the
  // revocations were written out too. The cast gives both pointers one type, which the braced list
  // needs.
  for (const TrustedKeys* trusted : {static_cast<const TrustedKeys*>(&restored), &restarted}) {
    EXPECT_TRUE(trusted->ring(KeyFamily::server).accepts(1));
    EXPECT_EQ(trusted->ring(KeyFamily::server).status(2), KidStatus::compromised);
    EXPECT_EQ(trusted->ring(KeyFamily::release).status(1), KidStatus::compromised);
    EXPECT_TRUE(trusted->ring(KeyFamily::release).accepts(2));
  }
}

TEST_F(FileEpochRecordStoreTest, AFailedSaveIsLoggedAndTheAdoptionHoldsInMemory) {
  AtomicWrite::Options failing;
  // Returns an errno value to fail a step, or 0 to let it run: writing the mirror meets a full
  // disk, while the primary goes through.
  failing.failStep = [this](AtomicWrite::Step step, const std::filesystem::path& path) {
    return step == AtomicWrite::Step::write && path == mirror() ? ENOSPC : 0;
  };
  TrustedKeys trusted(keys(), files(failing));
  ASSERT_TRUE(trusted.adopt(epoch(5)));
  EXPECT_EQ(trusted.adoptedEpochNumber(), 5);
  auto failures = testing::loggedEvents("keys", "epoch.save-failed");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0]["copy"], "mirror");
  EXPECT_EQ(failures[0]["n"], 5);
  EXPECT_EQ(failures[0]["lvl"], "error");
  // The copies fail apart: the primary stays, and the mirror is absent, not half written.
  EXPECT_TRUE(std::filesystem::exists(primary()));
  EXPECT_FALSE(std::filesystem::exists(mirror()));
}

TEST_F(FileEpochRecordStoreTest, DefaultCopiesAreTheDataRootAndTheStateFolder) {
  testing::ScopedEnv stateHome("XDG_STATE_HOME", state.path().string());
  FileEpochRecordStore standard;
  EXPECT_EQ(standard.primary(), root / "key-epoch.json");
  EXPECT_EQ(standard.mirror(), state / Brand::folderName / "key-epoch.json");
}

// How the stored copies were changed by hand after two adoptions.
struct StrippedCase {
  const char* name;
  // Which copies lose their history, and which their compromised keys as well.
  bool primaryHistory, mirrorHistory, primaryKeys, mirrorKeys;
};

class EpochRecordStripped : public FileEpochRecordStoreTest,
                            public ::testing::WithParamInterface<StrippedCase> {};

TEST_P(EpochRecordStripped, AKeyAnEarlierEpochCompromisedStaysCompromised) {
  const StrippedCase& c = GetParam();
  {
    TrustedKeys trusted(keys(), files());
    ASSERT_TRUE(trusted.adopt(epoch(5, R"({"1":"active","2":"compromised"})",
                                    R"("release":{"1":"compromised","2":"active"})")));
    // Epoch 6 calls the same keys active, so its own statuses no longer show that they were
    // compromised; the history and the compromised member are what remember it.
    ASSERT_TRUE(trusted.adopt(
        epoch(6, R"({"1":"active","2":"active"})", R"("release":{"1":"active","2":"active"})")));
  }
  const auto strip = [](const std::filesystem::path& copy, bool history, bool compromised) {
    nlohmann::json document = nlohmann::json::parse(testing::readFile(copy));
    // The history becomes an empty list, while the compromised member is removed altogether, as in
    // a record saved without it.
    if (history) document["history"] = nlohmann::json::array();
    if (compromised) document.erase("compromised");
    testing::writeFile(copy, document.dump());
  };
  strip(primary(), c.primaryHistory, c.primaryKeys);
  strip(mirror(), c.mirrorHistory, c.mirrorKeys);
  TrustedKeys restored(keys(), files());
  // Neither member is part of the signed text, so a stripped copy still checks and restores number
  // 6.
  EXPECT_EQ(restored.adoptedEpochNumber(), 6);
  // In each case at least one copy keeps its compromised member. Where the primary, the first of
  // two equal numbers, has lost it, the mirror's list must still count, so restoring cannot look
  // at the chosen copy alone.
  EXPECT_EQ(restored.ring(KeyFamily::server).status(2), KidStatus::compromised);
  EXPECT_EQ(restored.ring(KeyFamily::release).status(1), KidStatus::compromised);
  EXPECT_TRUE(restored.ring(KeyFamily::release).accepts(2));
  // A later adoption carries the compromised keys on.
  ASSERT_TRUE(restored.adopt(epoch(7, R"({"1":"active","2":"active"})")));
  EXPECT_EQ(TrustedKeys(keys(), files()).ring(KeyFamily::server).status(2), KidStatus::compromised);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EpochRecordStripped,
    ::testing::Values(StrippedCase{"HistoryOfBoth", true, true, false, false},
                      StrippedCase{"HistoryOfBothKeysOfThePrimary", true, true, true, false},
                      StrippedCase{"HistoryOfBothKeysOfTheMirror", true, true, false, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FileEpochRecordStoreTest, CompromisedKeysAreSavedByFamilyAndMayBeAbsent) {
  EpochRecord record{"a.b.c", 3, {}, std::nullopt, {{"server", {2, 7}}, {"release", {1}}}};
  files()->saveEpochRecord(record);
  auto document = nlohmann::json::parse(testing::readFile(primary()));
  EXPECT_EQ(document["compromised"],
            nlohmann::json::parse(R"({"release":[1],"server":[2,7]})"));
  EXPECT_EQ(files()->loadEpochRecords(), (std::vector<EpochRecord>{record, record}));
  // A record written before the keys were kept loads with none.
  testing::writeFile(primary(), R"({"text":"a.b.c","n":3,"added":{},"history":[]})");
  ASSERT_FALSE(files()->loadEpochRecords().empty());
  EXPECT_TRUE(files()->loadEpochRecords()[0].compromised.empty());
  for (const char* bad : {R"("compromised":[2])", R"("compromised":{"server":2})",
                          R"("compromised":{"server":["2"]})"}) {
    testing::writeFile(primary(), std::string(R"({"text":"a.b.c","n":3,"added":{},)") + bad + "}");
    // An absent member means no compromised keys, but one of the wrong shape drops the copy; the
    // one record left is the mirror's, saved at the start.
    EXPECT_EQ(files()->loadEpochRecords().size(), 1u) << bad;
  }
}

}  // namespace
}  // namespace ombrel
