/*
 * Runs CompatFeed::install against a temporary data root and checks what it leaves on disk and in
 * the feed state. The tests put bytes at the download path, build an item that describes them, and
 * install it. A refused file must leave neither a compat folder nor a record, while a good one
 * becomes a snapshot named after its revision plus a record under the item's path. Two more cases
 * cover errors that reach the caller as they are instead of as a FeedFailure: a failing state
 * write and a missing download.
 */
#include "feed/compat_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/feed_failure.h"
#include "feed/sha256.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using testing::readFile;
using testing::writeFile;

// Has to stay equal to the revision written inside goodList, because the two are compared on
// install and the snapshot's name, 20260301.json, is built from it.
constexpr std::int64_t revision = 20'260'301;

const std::string goodList =
    R"({"revision": 20260301, "games": [{"steamAppID": 10, "title": "Ten", "verdict": "wontRun"}]})";

class CompatFeedTest : public ::testing::Test {
 protected:
  testing::TempDataRoot root_;
  std::filesystem::path feeds_ = root_ / "feeds";
  InMemoryFeedState state_{{}, feeds_};
  FeedIndex index_{.seq = 1'770'000'000, .kid = 1, .text = "signed index text"};
  std::filesystem::path download_ = root_ / "downloads" / "feeds" / "list.part";

  // Digest and size are computed from the bytes passed in, so an untouched item always fits its
  // file and a test can spoil exactly the one field it is about.
  FeedItem itemFor(const std::string& bytes) const {
    FeedItem item;
    item.path = "feeds/v1/compat/compat-20260301.json";
    item.sha256 = sha256Hex(bytes);
    item.size = static_cast<std::int64_t>(bytes.size());
    item.revision = revision;
    item.indexText = "the item's own index text";
    return item;
  }

  // Turns only a FeedFailureError into a value; any other exception passes through and fails the
  // test. ADD_FAILURE does not end the test, so the value returned after it merely completes the
  // function.
  FeedFailure failureOf(const FeedItem& item) {
    try {
      CompatFeed::install(item, download_, index_, state_);
    } catch (const FeedFailureError& error) {
      return error.failure();
    }
    ADD_FAILURE() << "installed";
    return FeedFailure::invalid;
  }
};

struct Refusal {
  std::string name;
  std::string bytes;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class CompatFeedRefusal : public CompatFeedTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CompatFeedRefusal, WritesNothing) {
  writeFile(download_, GetParam().bytes);
  // The item is made from the very bytes on disk, so size and digest agree and only the content
  // can be the cause of the mismatch.
  EXPECT_EQ(failureOf(itemFor(GetParam().bytes)), FeedFailure::mismatch);
  EXPECT_FALSE(std::filesystem::exists(feeds_ / "compat"));
  EXPECT_TRUE(state_.current().records.empty());
}

// Each case breaks one demand on the content. 20260301.0 equals the revision as a number but is
// not an integer, and the repeated key holds the right value twice, which a parser that keeps the
// last one would let pass.
INSTANTIATE_TEST_SUITE_P(
    CompatFeed, CompatFeedRefusal,
    ::testing::Values(Refusal{"OtherRevision", R"({"revision": 20260302, "games": []})"},
                      Refusal{"RevisionAsText", R"({"revision": "20260301", "games": []})"},
                      Refusal{"RevisionAsFraction", R"({"revision": 20260301.0, "games": []})"},
                      Refusal{"RevisionMissing", R"({"games": []})"},
                      Refusal{"TopLevelArray", R"([{"revision": 20260301, "games": []}])"},
                      Refusal{"GamesAsObject", R"({"revision": 20260301, "games": {}})"},
                      Refusal{"GamesMissing", R"({"revision": 20260301})"},
                      Refusal{"RepeatedKey",
                              R"({"revision": 20260301, "revision": 20260301, "games": []})"},
                      Refusal{"NotJSON", "revision 20260301"}),
    [](const auto& param) { return param.param.name; });

TEST_F(CompatFeedTest, FileThatIsNotWhatTheItemPromisesWritesNothing) {
  writeFile(download_, goodList);
  FeedItem shorter = itemFor(goodList);
  // The names tell how the file compares with the item: here the item claims one byte more than
  // the file has, below one byte less.
  shorter.size += 1;
  EXPECT_EQ(failureOf(shorter), FeedFailure::mismatch);
  FeedItem longer = itemFor(goodList);
  longer.size -= 1;
  EXPECT_EQ(failureOf(longer), FeedFailure::mismatch);
  FeedItem wrongDigest = itemFor(goodList);
  wrongDigest.sha256 = std::string(64, '0');
  EXPECT_EQ(failureOf(wrongDigest), FeedFailure::mismatch);
  FeedItem upperDigest = itemFor(goodList);
  for (char& c : upperDigest.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(failureOf(upperDigest), FeedFailure::mismatch);
  FeedItem noRevision = itemFor(goodList);
  noRevision.revision.reset();
  EXPECT_EQ(failureOf(noRevision), FeedFailure::mismatch);
  EXPECT_FALSE(std::filesystem::exists(feeds_ / "compat"));
  EXPECT_TRUE(state_.current().records.empty());
}

TEST_F(CompatFeedTest, GoodFileIsWrittenByteForByteAndRecorded) {
  writeFile(download_, goodList);
  const FeedItem item = itemFor(goodList);
  const Date first = Date::fromUnixSeconds(1'800'000'000);
  CompatFeed::install(item, download_, index_, state_, first);
  const std::filesystem::path snapshot = feeds_ / "compat" / "20260301.json";
  EXPECT_EQ(CompatFeed::snapshot(feeds_, revision), snapshot);
  EXPECT_EQ(readFile(snapshot), goodList);
  FeedState::State current = state_.current();
  ASSERT_EQ(current.records.count(item.path), 1u);
  EXPECT_EQ(current.records.at(item.path).index, "the item's own index text");
  EXPECT_EQ(current.records.at(item.path).installedAt, first);
  EXPECT_FALSE(current.records.at(item.path).receipt);

  // Again: one snapshot, one record with the later time.
  const Date second = Date::fromUnixSeconds(1'800'000'100);
  CompatFeed::install(item, download_, index_, state_, second);
  EXPECT_EQ(testing::folderNames(feeds_ / "compat"), std::vector<std::string>{"20260301.json"});
  EXPECT_EQ(readFile(snapshot), goodList);
  current = state_.current();
  EXPECT_EQ(current.records.size(), 1u);
  EXPECT_EQ(current.records.at(item.path).installedAt, second);
}

TEST_F(CompatFeedTest, ItemWithoutItsOwnTextIsRecordedUnderTheIndexText) {
  writeFile(download_, goodList);
  FeedItem item = itemFor(goodList);
  item.indexText.reset();
  CompatFeed::install(item, download_, index_, state_);
  EXPECT_EQ(state_.current().records.at(item.path).index, "signed index text");
}

TEST_F(CompatFeedTest, FailedRecordKeepsTheSnapshotAndPassesTheErrorOn) {
  writeFile(download_, goodList);
  state_.failWrites(std::make_exception_ptr(std::runtime_error("disk")));
  // The snapshot is in place before the record is attempted, so a failing state write leaves the
  // file behind without a record.
  EXPECT_THROW(CompatFeed::install(itemFor(goodList), download_, index_, state_), std::runtime_error);
  EXPECT_EQ(readFile(feeds_ / "compat" / "20260301.json"), goodList);
  EXPECT_TRUE(state_.current().records.empty());
}

// No test step creates download_ here, so reading it fails with the file system's own error, not
// with a mismatch.
TEST_F(CompatFeedTest, MissingDownloadIsAFileError) {
  EXPECT_THROW(CompatFeed::install(itemFor(goodList), download_, index_, state_),
               std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace ombrel
