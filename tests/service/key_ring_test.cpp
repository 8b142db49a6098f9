/*
 * Checks what a ring answers for a key id: its status, whether it is accepted, and its public key.
 * Each ring is built from keys by id, optional statuses and the range of ids it may use. One key's
 * bytes serve under several ids, as only the id, the status and the size decide the outcome. An id
 * without a usable key has no status at all, which is not the same as being retired.
 */
#include "service/key_ring.h"

#include <gtest/gtest.h>

#include "support/signing_keys.h"

namespace ombrel {
namespace {

std::vector<std::uint8_t> key() { return testing::TestSigningKey().publicKey(); }

TEST(KidStatus, RawValuesAndAcceptance) {
  struct Row {
    KidStatus status;
    const char* raw;
    bool accepted;
  };
  for (const Row& row :
       {Row{KidStatus::active, "active", true}, Row{KidStatus::standby, "standby", true},
        Row{KidStatus::retired, "retired", false},
        Row{KidStatus::compromised, "compromised", false}}) {
    EXPECT_EQ(rawValue(row.status), row.raw);
    EXPECT_EQ(enumFromRaw<KidStatus>(row.raw), row.status);
    EXPECT_EQ(isAccepted(row.status), row.accepted) << row.raw;
  }
  EXPECT_EQ(enumFromRaw<KidStatus>("Active"), std::nullopt);
  EXPECT_EQ(rawValue(KeyFamily::recovery), "recovery");
  EXPECT_EQ(enumFromRaw<KeyFamily>("release"), KeyFamily::release);
}

TEST(KeyRing, ARingWithoutStatusesTreatsEveryKeyAsActive) {
  KeyRing ring{{{1, key()}, {2, key()}}, std::nullopt, KeyRing::kidRange};
  EXPECT_EQ(ring.status(1), KidStatus::active);
  EXPECT_TRUE(ring.accepts(2));
  EXPECT_EQ(ring.status(3), std::nullopt);
  EXPECT_FALSE(ring.accepts(3));
}

TEST(KeyRing, AnIdTheStatusesLeaveOutIsRetired) {
  // Id 2 has a key but no entry, so it is retired; id 4 has no key, so it has no status. Neither
  // is accepted.
  KeyRing ring{{{1, key()}, {2, key()}, {3, key()}},
               KeyRing::Statuses{{1, KidStatus::standby}, {3, KidStatus::compromised}},
               KeyRing::kidRange};
  struct Row {
    std::int64_t kid;
    std::optional<KidStatus> status;
    bool accepted;
  };
  for (const Row& row : {Row{1, KidStatus::standby, true}, Row{2, KidStatus::retired, false},
                         Row{3, KidStatus::compromised, false}, Row{4, std::nullopt, false}}) {
    EXPECT_EQ(ring.status(row.kid), row.status) << row.kid;
    EXPECT_EQ(ring.accepts(row.kid), row.accepted) << row.kid;
  }
}

TEST(KeyRing, KeysOutsideTheRangeOrOfTheWrongSizeAreNotUsed) {
  std::vector<std::uint8_t> good = key();
  std::vector<std::uint8_t> shorter(good.begin(), good.end() - 1);
  // Ids 1 and 99 are the range's ends, 0 and 100 the first ones outside. Id 2 is in range, but its
  // key is one byte short.
  KeyRing ring{{{0, good}, {1, good}, {2, shorter}, {99, good}, {100, good}},
               KeyRing::Statuses{{100, KidStatus::active}},
               KeyRing::kidRange};
  EXPECT_EQ(ring.publicKey(1), good);
  EXPECT_EQ(ring.publicKey(99), good);
  EXPECT_EQ(ring.publicKey(0), std::nullopt);
  EXPECT_EQ(ring.publicKey(100), std::nullopt);
  EXPECT_EQ(ring.publicKey(2), std::nullopt);
  // The entry for 100 in the statuses doesn't bring back a key the range leaves out.
  EXPECT_EQ(ring.status(100), std::nullopt);
  EXPECT_FALSE(ring.accepts(100));
}

TEST(KeyRing, RingsCompareByKeysStatusesAndRange) {
  std::vector<std::uint8_t> k = key();
  KeyRing a{{{1, k}}, std::nullopt, KeyRing::kidRange};
  KeyRing b = a;
  EXPECT_EQ(a, b);
  // An empty map must stay distinct from none: without a map every key is active, while a map
  // retires the ids it leaves out.
  b.statuses = KeyRing::Statuses{};
  EXPECT_NE(a, b);
  b = a;
  b.kids = KidRange{1, 98};
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace ombrel
