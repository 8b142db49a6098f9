/*
 * These tests pin down how a change to a file is noticed without reading it, and how work is
 * reused until then. A stamp taken from a file's metadata serves as the key of a cache that holds
 * one entry, and a folder listing hands out names together with such stamps. The tests make real
 * changes in a temporary folder by writing, renaming or changing permissions, then take a new
 * stamp and compare. Where a change can show up in the times alone, the test must first wait for
 * the file clock to move on. The threaded tests share one object, count wrong answers in an atomic
 * and judge it after the join.
 */
#include "base/file_stamp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// File times come from a coarse kernel clock: two changes within one tick can carry the
// same times. Waiting for the tick to pass lets a test change a file "later".
void waitForTimestampTick(const FileStamp& stamp) {
  // Either time can be the later one, so the wait must pass both. Pairs compare seconds first:
  // (10, 5) is later than (9, 999).
  auto latest = std::max(std::pair(stamp.seconds, stamp.nanoseconds),
                         std::pair(stamp.changedSeconds, stamp.changedNanoseconds));
  // At 1 ms or more a round this gives up after roughly five seconds instead of hanging.
  for (int i = 0; i < 5000; ++i) {
    timespec now{};
    // The precise clock runs ahead of the last tick. Reading it here would end the wait while a
    // new change could still get the old time.
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // An equal time is still the same tick, so the comparison is strict.
    if (std::pair<std::int64_t, std::int64_t>(now.tv_sec, now.tv_nsec) > latest) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FAIL() << "the file clock did not advance";
}

void setModificationTime(const fs::path& path, std::int64_t seconds, std::int64_t nanoseconds) {
  // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
  // modification time. The kernel sets the change time itself on this call, so that one can't be
  // copied from another file.
  timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FileStamp, DescribesTheFileAndFollowsLinks) {
  TempDir dir;
  writeFile(dir / "a.json", "12345");
  auto stamp = FileStamp::of(dir / "a.json");
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, 5);
  struct stat info {};
  ASSERT_EQ(stat((dir / "a.json").c_str(), &info), 0);
  EXPECT_EQ(stamp->file, info.st_ino);
  EXPECT_EQ(stamp->seconds, info.st_mtim.tv_sec);
  EXPECT_EQ(stamp->nanoseconds, info.st_mtim.tv_nsec);

  fs::create_symlink(dir / "a.json", dir / "link");
  // A link gives the stamp of its target, so replacing the target is noticed through the link too.
  EXPECT_EQ(FileStamp::of(dir / "link"), stamp);
  fs::create_symlink(dir / "gone", dir / "dangling");
  // A link to nothing counts as a missing file, not as an error.
  EXPECT_EQ(FileStamp::of(dir / "dangling"), std::nullopt);
  EXPECT_EQ(FileStamp::of(dir / "missing"), std::nullopt);
}

TEST(FileStamp, FileReplacedByRenameDiffersEvenWithSameSizeAndTime) {
  TempDir dir;
  writeFile(dir / "state.json", "{\"a\":1}");
  // Both files exist at the same time here, so they can't share an inode number. Each holds 7
  // bytes, which leaves size no way to tell them apart.
  writeFile(dir / "state.json.tmp", "{\"a\":2}");
  auto before = FileStamp::of(dir / "state.json");
  ASSERT_TRUE(before);
  setModificationTime(dir / "state.json.tmp", before->seconds, before->nanoseconds);
  fs::rename(dir / "state.json.tmp", dir / "state.json");

  auto after = FileStamp::of(dir / "state.json");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size, before->size);
  EXPECT_EQ(after->seconds, before->seconds);
  EXPECT_EQ(after->nanoseconds, before->nanoseconds);
  EXPECT_NE(after->file, before->file);
  EXPECT_NE(after, before);
}

TEST(FileStamp, PermissionChangeAloneChangesTheStamp) {
  TempDir dir;
  writeFile(dir / "f", "x");
  auto before = FileStamp::of(dir / "f");
  ASSERT_TRUE(before);
  // A permission change moves just the change time. Without the wait it could land in the same
  // tick and leave the stamp equal.
  waitForTimestampTick(*before);
  fs::permissions(dir / "f", fs::perms::owner_read);

  auto after = FileStamp::of(dir / "f");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->seconds, before->seconds);
  EXPECT_EQ(after->nanoseconds, before->nanoseconds);
  EXPECT_NE(after, before);
}

TEST(FileStamp, HashAgreesWithEquality) {
  FileStamp a{1, 2, 3, 4, 5, 6};
  FileStamp b = a;
  EXPECT_EQ(std::hash<FileStamp>{}(a), std::hash<FileStamp>{}(b));
  // Unequal stamps may still share a hash, so the test claims inequality of the stamps and nothing
  // about their hashes.
  b.changedNanoseconds = 7;
  EXPECT_NE(a, b);
}

TEST(StampedCache, EqualKeysComputeOnceAndNewKeysReplaceTheValue) {
  StampedCache<std::string, int> cache;
  int computed = 0;
  // The result is the number of the run, so a returned value tells which computation produced it.
  auto compute = [&] { return ++computed; };

  EXPECT_EQ(cache.value("A", compute), 1);
  EXPECT_EQ(cache.value("A", compute), 1);
  // Hits come first, then misses.
  EXPECT_EQ(cache.stats(), (StampedCache<std::string, int>::Stats{1, 1}));

  // One entry only: coming back to A after B works A out again.
  EXPECT_EQ(cache.value("B", compute), 2);
  EXPECT_EQ(cache.value("A", compute), 3);
  EXPECT_EQ(cache.stats(), (StampedCache<std::string, int>::Stats{1, 3}));
}

TEST(StampedCache, FailingComputationKeepsTheOlderValueAndCountsAMiss) {
  StampedCache<int, std::string> cache;
  EXPECT_EQ(cache.value(1, [] { return std::string("one"); }), "one");
  // The return type is spelled out because a lambda that only throws would be deduced as returning
  // void.
  EXPECT_THROW(cache.value(2, []() -> std::string { throw std::runtime_error("unreadable"); }),
               std::runtime_error);
  // Getting "one" rather than "recomputed" shows that the failed key 2 did not push out the entry
  // for key 1.
  EXPECT_EQ(cache.value(1, [] { return std::string("recomputed"); }), "one");
  EXPECT_EQ(cache.stats(), (StampedCache<int, std::string>::Stats{1, 2}));
}

TEST(StampedCache, KeyedByFileStampsRecomputesOnlyWhenTheFileChanges) {
  TempDir dir;
  fs::path file = dir / "index.json";
  writeFile(file, "first");
  // The key is optional so that a missing file is a key like another and its result can be reused.
  StampedCache<std::optional<FileStamp>, std::string> cache;
  auto read = [&] { return testing::readFile(file); };

  EXPECT_EQ(cache.value(FileStamp::of(file), read), "first");
  EXPECT_EQ(cache.value(FileStamp::of(file), read), "first");

  // "other" is as long as "first", so the size stays 5 and the replaced file has to be noticed by
  // the rest of the stamp.
  writeFile(dir / "index.json.tmp", "other");
  fs::rename(dir / "index.json.tmp", file);
  EXPECT_EQ(cache.value(FileStamp::of(file), read), "other");

  fs::remove(file);
  EXPECT_EQ(cache.value(FileStamp::of(file), read), "");
  EXPECT_EQ(cache.value(FileStamp::of(file), read), "");
  // The second and the fifth call are the hits; "first", "other" and the missing file were each
  // computed once.
  EXPECT_EQ(cache.stats(), (StampedCache<std::optional<FileStamp>, std::string>::Stats{2, 3}));
}

TEST(StampedCache, ComputesOutsideTheLockAndServesManyThreads) {
  StampedCache<int, int> cache;
  // A computation that reads the cache would deadlock if the lock were held across it.
  EXPECT_EQ(cache.value(-1, [&] { return static_cast<int>(cache.stats().misses) * 100; }), 100);

  constexpr int kThreads = 8;
  constexpr int kCalls = 500;
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        // A thread keeps a key for 50 calls while its neighbours use others: at i = 0 threads 0, 1
        // and 2 ask for 0, 1 and 2. That mixes hits with constant replacement of the single entry.
        int key = (i / 50 + t) % 3;
        if (cache.value(key, [key] { return key * 7; }) != key * 7) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  auto stats = cache.stats();
  // How the calls split depends on timing, but each counts once: 1 + 8 * 500 = 4001.
  EXPECT_EQ(stats.hits + stats.misses, 1 + kThreads * kCalls);
}

TEST(FolderListing, SortsNamesByScalarValueOfTheirCanonicalForm) {
  TempDir dir;
  // "e" + combining acute is canonically "é" (U+00E9), which sorts after "f".
  for (const char* name : {"b", "a", "Z", ".hidden", "f", "e\xcc\x81x"}) {
    writeFile(dir / name, "");
  }
  FolderListing listing;
  auto result = listing.listing(dir.path());
  EXPECT_EQ(result.stamp, FileStamp::of(dir.path()));
  // By raw bytes the last name would come before "f", since it starts with a plain "e". The name
  // itself comes back as stored, not in its composed form.
  EXPECT_EQ(result.names, (std::vector<std::string>{".hidden", "Z", "a", "b", "f", "e\xcc\x81x"}));
}

TEST(FolderListing, MissingFolderListsNothingUntilItIsCreated) {
  TempDir dir;
  fs::path folder = dir / "runtimes";
  FolderListing listing;
  EXPECT_EQ(listing.listing(folder), (FolderListing::Listing{std::nullopt, {}}));
  EXPECT_EQ(listing.listing(folder), (FolderListing::Listing{std::nullopt, {}}));

  fs::create_directory(folder);
  writeFile(folder / "1.0", "");
  auto result = listing.listing(folder);
  EXPECT_TRUE(result.stamp);
  EXPECT_EQ(result.names, std::vector<std::string>{"1.0"});
}

TEST(FolderListing, NamesAreReusedWhileOnlyContentsChangeButEntryStampsAreFresh) {
  TempDir dir;
  fs::create_directories(dir / "runtimes" / "a");
  fs::create_directories(dir / "runtimes" / "b");
  writeFile(dir / "runtimes" / "a" / "runtime.json", "{}");
  FolderListing listing;

  auto first = listing.stamps(dir / "runtimes", "runtime.json");
  ASSERT_EQ(first.entries.size(), 2u);
  EXPECT_TRUE(first.entries.at("a"));
  // An entry without the file stays in the map with an empty stamp, so the file's later arrival
  // shows as a change.
  EXPECT_EQ(first.entries.at("b"), std::nullopt);

  // A file inside an entry changes that entry's stamp, not the folder's.
  writeFile(dir / "runtimes" / "b" / "runtime.json", "{\"v\":2}");
  auto second = listing.stamps(dir / "runtimes", "runtime.json");
  EXPECT_EQ(second.stamp, first.stamp);
  EXPECT_EQ(second.entries.at("b"), FileStamp::of(dir / "runtimes" / "b" / "runtime.json"));

  // Without a sub-path the entries themselves are stamped.
  auto plain = listing.stamps(dir / "runtimes");
  EXPECT_EQ(plain.entries.at("a"), FileStamp::of(dir / "runtimes" / "a"));

  ASSERT_TRUE(first.stamp);
  // The rename leaves the folder the same inode, so its times have to tell the difference.
  waitForTimestampTick(*first.stamp);
  fs::rename(dir / "runtimes" / "b", dir / "runtimes" / "c");
  auto renamed = listing.listing(dir / "runtimes");
  EXPECT_NE(renamed.stamp, first.stamp);
  EXPECT_EQ(renamed.names, (std::vector<std::string>{"a", "c"}));
}

TEST(FolderListing, ServesManyThreadsWithOneConsistentAnswer) {
  TempDir dir;
  for (const char* name : {"a", "b", "c"}) writeFile(dir / name / "runtime.json", name);
  FolderListing listing;
  // Nothing changes the folder after this, so all 8 * 200 answers must equal this one.
  const FolderListing::Stamps expected = listing.stamps(dir.path(), "runtime.json");
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (listing.stamps(dir.path(), "runtime.json") != expected) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace ombrel
