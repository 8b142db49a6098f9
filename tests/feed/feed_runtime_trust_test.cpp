/*
 * Checks which key ring and trust floor a process works with, depending on the trust store
 * registered in it. Registration is process-wide, so a test sets it first and then asks for the
 * ring and the floor. The ring is cached, and two running counters, ring computations and the memo
 * generation, show when it is worked out again; they are compared with earlier readings, not with
 * fixed numbers.
 */
#include "feed/feed_runtime_trust.h"

#include <gtest/gtest.h>

#include "engine/runtime_memo.h"
#include "service/trusted_keys.h"
#include "support/signing_keys.h"

namespace ombrel {
namespace {

class NoRecords final : public EpochRecordStore {
 public:
  std::vector<EpochRecord> loadEpochRecords() override { return {}; }
  void saveEpochRecord(const EpochRecord&) override {}
};

// The key bytes are copied into the callback, so the store does not depend on the test key's
// lifetime.
std::shared_ptr<TrustedKeys> storeWithReleaseKey(std::int64_t kid, const testing::TestSigningKey& key) {
  TrustedKeys::Keys keys;
  keys.release = [kid, bytes = key.publicKey()] { return KeyRingKeys{{kid, bytes}}; };
  return std::make_shared<TrustedKeys>(keys, std::make_shared<NoRecords>());
}

// Leaves the process without a registered store, as it starts.
class FeedRuntimeTrustTest : public ::testing::Test {
 protected:
  ~FeedRuntimeTrustTest() override { FeedRuntimeTrust::registerTrust(nullptr); }
};

TEST_F(FeedRuntimeTrustTest, WithoutAStoreTheBuiltInRingAndFloorZero) {
  FeedRuntimeTrust::registerTrust(nullptr);
  EXPECT_EQ(FeedRuntimeTrust::keyRing(), VerifiedFeedMemo::builtInTrust().ring);
  EXPECT_EQ(FeedRuntimeTrust::adoptedTrust(), 0);
}

TEST_F(FeedRuntimeTrustTest, ARegisteredStoreGivesItsReleaseRing) {
  testing::TestSigningKey key;
  auto store = storeWithReleaseKey(5, key);
  FeedRuntimeTrust::registerTrust(store);
  EXPECT_EQ(FeedRuntimeTrust::keyRing(), store->ring(KeyFamily::release));
  EXPECT_EQ(FeedRuntimeTrust::adoptedTrust(), store->feedFloor());
}

TEST_F(FeedRuntimeTrustTest, TheRingIsReusedUntilInvalidatedOrRegisteredAgain) {
  testing::TestSigningKey key;
  auto store = storeWithReleaseKey(5, key);
  FeedRuntimeTrust::registerTrust(store);
  FeedRuntimeTrust::keyRing();
  const std::int64_t computed = FeedRuntimeTrust::ringComputations();
  FeedRuntimeTrust::keyRing();
  EXPECT_EQ(FeedRuntimeTrust::ringComputations(), computed);
  // Registering even the same store moves the generation on and drops the cached ring, as a plain
  // invalidate does. Each costs one new computation at the next keyRing call.
  const std::int64_t generation = RuntimeMemo::generation();
  FeedRuntimeTrust::registerTrust(store);
  EXPECT_GT(RuntimeMemo::generation(), generation);
  FeedRuntimeTrust::keyRing();
  EXPECT_EQ(FeedRuntimeTrust::ringComputations(), computed + 1);
  RuntimeMemo::invalidate();
  FeedRuntimeTrust::keyRing();
  EXPECT_EQ(FeedRuntimeTrust::ringComputations(), computed + 2);
}

}  // namespace
}  // namespace ombrel
