/*
 * Checks two jobs done on a stored feed state: applying key trust to it and installing profile
 * packs into it. The trust tests build an in-memory state, pass it with a key ring and a sequence
 * floor to apply, then read back the sequence, tag and disabled flags. The pack tests write bytes
 * to a temporary folder, describe them in a matching or altered item and run install, which leaves
 * two files and a record or throws a failure.
 */
#include "feed/feed_trust.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/feed_failure.h"
#include "feed/sha256.h"
#include "feed_signer.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const testing::IndexSigner signer{7, {}};

std::string indexText(std::int64_t kid, std::int64_t seq) {
  return signer.sign({{"typ", "feed-index"}, {"kid", kid}, {"seq", seq}});
}

FeedState::Record record(std::string index, bool disabled = false) {
  FeedState::Record r;
  r.index = std::move(index);
  r.path = "engines/x";
  r.disabled = disabled;
  return r;
}

// The signer's one public key is entered under 8 as well as its own 7, so the ring knows both
// numbers and a test can give them different statuses.
KeyRing ringWith(std::map<std::int64_t, KidStatus> statuses) {
  KeyRing ring = testing::ringOf({&signer});
  ring.keys[8] = signer.key.publicKey();
  ring.statuses = KeyRing::Statuses(statuses.begin(), statuses.end());
  return ring;
}

struct StoredCase {
  const char* name;
  std::int64_t floor;
  std::int64_t seqAfter;
};

class FeedKeyTrustStored : public ::testing::TestWithParam<StoredCase> {};

// The sequence ends as the lower of itself and the floor: 120 with floor 100 becomes 100, while
// floor 150 leaves 120. The tag goes in both cases, even when the sequence stays put.
TEST_P(FeedKeyTrustStored, ACompromisedStoredKeyWindsBackToTheFloorAndDropsTheTag) {
  FeedState::State start;
  start.kid = 7;
  start.seq = 120;
  start.etag = "\"abc\"";
  InMemoryFeedState state(start);
  FeedKeyTrust::apply(ringWith({{7, KidStatus::compromised}}), GetParam().floor, state);
  EXPECT_EQ(state.current().seq, GetParam().seqAfter);
  EXPECT_EQ(state.current().etag, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, FeedKeyTrustStored,
                         ::testing::Values(StoredCase{"FloorBelow", 100, 100},
                                           StoredCase{"FloorAbove", 150, 120}),
                         [](const auto& test) { return std::string(test.param.name); });

// Key 8 is compromised here, but the state was stored under 7, and it is the stored key's status
// that counts.
TEST(FeedKeyTrust, AHealthyStoredKeyKeepsSequenceAndTag) {
  FeedState::State start;
  start.kid = 7;
  start.seq = 120;
  start.etag = "\"abc\"";
  InMemoryFeedState state(start);
  FeedKeyTrust::apply(ringWith({{7, KidStatus::active}, {8, KidStatus::compromised}}), 100, state);
  EXPECT_EQ(state.current().seq, 120);
  EXPECT_EQ(state.current().etag, "\"abc\"");
}

// The verdict follows the kid and seq inside the record's own index text. With the floor at 100,
// compromised key 8 loses 101 but keeps 100. A text without a whole-number seq is disabled even
// under active key 7, and a record already disabled is not revived.
TEST(FeedKeyTrust, RecordsAreDisabledByWhatSignedThem) {
  struct Case {
    const char* name;
    FeedState::Record record;
    bool disabled;
  };
  const std::vector<Case> table{
      {"CompromisedAboveFloor", record(indexText(8, 101)), true},
      {"CompromisedAtFloor", record(indexText(8, 100)), false},
      {"UnknownKey", record(indexText(99, 500)), false},
      {"ActiveKey", record(indexText(7, 500)), false},
      {"NotAToken", record("plain text"), true},
      {"NoSeq", record(signer.sign({{"kid", 8}})), true},
      {"SeqWithFraction", record(signer.sign({{"kid", 7}, {"seq", 5.5}})), true},
      {"AlreadyDisabled", record(indexText(7, 500), true), true},
  };
  FeedState::State start;
  for (const Case& c : table) {
    FeedState::Record r = c.record;
    r.path = c.name;
    start.records[c.name] = r;
  }
  InMemoryFeedState state(start);
  FeedKeyTrust::apply(ringWith({{7, KidStatus::active}, {8, KidStatus::compromised}}), 100, state);
  for (const Case& c : table) EXPECT_EQ(state.current().records.at(c.name).disabled, c.disabled) << c.name;
}

// Nothing needs changing here, so the state ends equal to its start, yet each call still counts as
// a write. A write is therefore no sign of a change.
TEST(FeedKeyTrust, AppliesByWritingEveryTime) {
  FeedState::State start;
  start.records["engines/x"] = record(indexText(7, 5));
  InMemoryFeedState state(start);
  const KeyRing ring = ringWith({{7, KidStatus::active}});
  FeedKeyTrust::apply(ring, 0, state);
  FeedKeyTrust::apply(ring, 0, state);
  EXPECT_EQ(state.writes(), 2);
  EXPECT_EQ(state.current(), start);
}

// ---------------------------------------------------------------- profile packs

class ProfileFeedTest : public ::testing::Test {
 protected:
  std::string packText(std::int64_t revision, std::int64_t minimumApp = 0) const {
    return json{{"schema", 1}, {"revision", revision}, {"minimumApp", minimumApp},
                {"games", json::array()}}
        .dump();
  }

  fs::path download(const std::string& bytes) const {
    const fs::path file = root / "download.json";
    // The stream is a temporary that closes at the end of this statement, so the bytes can be read
    // back at once. Binary mode prevents newline translation, which would upset the size and
    // digest.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  FeedItem item(const std::string& bytes, std::optional<std::int64_t> revision) const {
    FeedItem i;
    i.path = "catalog/profiles-2026030100.json";
    i.sha256 = sha256Hex(bytes);
    i.size = static_cast<std::int64_t>(bytes.size());
    i.revision = revision;
    return i;
  }

  void install(const FeedItem& i, const fs::path& file) {
    ProfileFeed::install(i, file, index, "receipt", state, 100, Date{500}, "en");
  }

  FeedFailure failureOf(const FeedItem& i, const fs::path& file) {
    try {
      install(i, file);
    } catch (const FeedFailureError& error) {
      return error.failure();
    }
    // Reached when nothing was thrown. The value returned below is one that no caller expects, so
    // the caller's comparison fails as well.
    ADD_FAILURE() << "the pack was installed";
    return FeedFailure::expired;
  }

  testing::TempDataRoot root;
  // The initialiser reads root, so root has to be declared before state.
  InMemoryFeedState state{{}, root / "feeds"};
  FeedIndex index{.seq = 3, .kid = 7, .text = "the index", .engines = {}};
};

TEST_F(ProfileFeedTest, InstallKeepsTwoIdenticalFilesAndAFreshRecord) {
  const std::string bytes = packText(2026030100);
  const FeedItem pack = item(bytes, 2026030100);
  // Seeds a disabled record with four failures under the pack's path, to show that install
  // replaces the record and does not carry its health or flag over.
  state.change(false, [&](FeedState::State& s) {
    FeedState::Record old = record("old");
    old.path = pack.path;
    old.health.failures = 4;
    old.disabled = true;
    s.records[pack.path] = old;
  });
  install(pack, download(bytes));
  const fs::path profiles = root / "feeds" / "profiles";
  EXPECT_EQ(testing::readFile(profiles / "2026030100.json"), bytes);
  EXPECT_EQ(testing::readFile(profiles / "current.json"), bytes);
  const FeedState::Record installed = state.current().records.at(pack.path);
  EXPECT_EQ(installed.index, "the index");
  EXPECT_EQ(installed.receipt, "receipt");
  EXPECT_EQ(installed.installedAt, Date{500});
  EXPECT_FALSE(installed.disabled);
  EXPECT_EQ(installed.health, EngineHealth{});
}

TEST_F(ProfileFeedTest, ThePackMustBeWhatItsItemPromises) {
  const std::string bytes = packText(2026030101);
  struct Case {
    const char* name;
    FeedItem item;
    FeedFailure failure;
  };
  // Each altered item breaks one promise and keeps the rest, so a failing case points at a single
  // check.
  FeedItem wrongDigest = item(bytes, 2026030101);
  wrongDigest.sha256 = std::string(64, '0');
  FeedItem shorter = item(bytes, 2026030101);
  shorter.size -= 1;
  FeedItem otherMinimum = item(bytes, 2026030101);
  otherMinimum.minimumApp = 5;
  const std::vector<Case> table{
      {"OwnRevisionOneMore", item(bytes, 2026030100), FeedFailure::mismatch},
      {"NoRevision", item(bytes, std::nullopt), FeedFailure::mismatch},
      {"WrongDigest", wrongDigest, FeedFailure::mismatch},
      {"FileLargerThanPromised", shorter, FeedFailure::mismatch},
      {"OtherMinimumApp", otherMinimum, FeedFailure::mismatch},
  };
  const fs::path file = download(bytes);
  for (const Case& c : table) EXPECT_EQ(failureOf(c.item, file), c.failure) << c.name;
  EXPECT_FALSE(fs::exists(root / "feeds" / "profiles"));
  EXPECT_TRUE(state.current().records.empty());
}

TEST_F(ProfileFeedTest, APackTheReaderRefusesIsInvalid) {
  const std::string tooNew = packText(2026030100, 101);
  FeedItem pack = item(tooNew, 2026030100);
  // The item repeats the pack's 101; otherwise the install would fail as a mismatch, not because
  // 101 exceeds the 100 passed to install.
  pack.minimumApp = 101;
  EXPECT_EQ(failureOf(pack, download(tooNew)), FeedFailure::invalid);
  const std::string garbage = "{not json";
  // Size and digest do match these bytes, so the failure comes from reading them.
  EXPECT_EQ(failureOf(item(garbage, 1), download(garbage)), FeedFailure::invalid);
  EXPECT_FALSE(fs::exists(root / "feeds" / "profiles"));
}

}  // namespace
}  // namespace ombrel
