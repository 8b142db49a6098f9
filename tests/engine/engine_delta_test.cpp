/*
 * Builds an engine out of an installed base and a delta archive through EngineDelta and checks
 * what a failure leaves behind. The fixture lays out engine 1.0, derives 2.0 from it, packs the
 * difference and fills in a request whose digests and sizes agree. An install checks the request
 * before it takes the lock, then unpacks and merges in a working folder, verifies the result,
 * swaps it in, records it in the feed state and last removes the archive. The index verifier is
 * process-wide, so the fixture sets it and clears it again.
 */
#include "engine/engine_delta.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine/feed_failure.h"
#include "engine/runtime_manifest.h"
#include "runtimes_fixture.h"
#include "support/data_root.h"
#include "support/fake_engine.h"
#include "support/folder_tree.h"
#include "support/test_archive.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TarMember;
using testing::writeFile;
using Kind = testing::TarMember::Kind;

// Turns a FeedFailureError into a value to compare, with no value for success. Other exceptions
// pass through and fail the test, so a different error isn't taken for a refusal.
std::optional<FeedFailure> feedFailure(const std::function<void()>& work) {
  try {
    work();
  } catch (const FeedFailureError& error) {
    return error.failure();
  }
  return std::nullopt;
}

// Counts the process's open descriptors of the file.
int openCount(const fs::path& file) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code linkError;
    // Compares the link's text with the path, so the path has to be absolute and free of links
    // itself. A descriptor closed meanwhile gives an empty path and isn't counted.
    if (fs::read_symlink(entry.path(), linkError) == file) ++count;
  }
  return count;
}

TEST(EngineDeltaResolve, RefusesPathsThatCouldLeaveTheRoot) {
  testing::TempDir dir;
  fs::create_directories(dir / "real/folder");
  // Gives the cases a parent that is a link: "linked/file" would be written into real although no
  // part of it is "..".
  fs::create_symlink("real", dir / "linked");
  struct Case {
    std::string path;
    bool accepted;
  } cases[] = {
      {"bin/wine", true},
      {"new/folder/file", true},
      {"real/folder/file", true},
      {"linked", true},  // the link itself may be replaced; only parents must not be links
      {"a..b/..c", true},
      {"", false},
      {"/etc/passwd", false},
      {"../escape", false},
      {"bin/../../escape", false},
      {"bin//wine", false},
      {"bin/", false},
      {"./bin", false},
      {"bin/./wine", false},
      {"bin\\wine", false},
      {"linked/file", false},
      {"real/../linked/file", false},
  };
  for (const Case& c : cases) {
    auto result = feedFailure([&] {
      EXPECT_EQ(EngineDelta::resolve(c.path, dir.path()), dir.path() / c.path) << c.path;
    });
    EXPECT_EQ(result, c.accepted ? std::nullopt : std::optional(FeedFailure::invalid)) << c.path;
  }
}

class EngineDeltaTest : public ::testing::Test {
 public:
  // The base is written before the new engine, which starts as a copy of it, and the manifests
  // come after the files they list. The delta and the request are made last because they take
  // their digests and sizes from those files.
  EngineDeltaTest() : runtimes_(root_ / "runtimes"), staging_(root_ / "downloads/feeds") {
    fs::create_directories(root_ / "logs");
    // The base engine 1.0.
    fs::path base = runtimes_ / "1.0";
    writeFile(base / "bin/wine", "wine 1.0");
    writeFile(base / "lib/a.dll", "a 1.0");
    writeFile(base / "lib/old.dll", "old");
    writeFile(base / "share/keep.txt", "unchanged");
    fs::create_symlink("../share", base / "lib/shared");
    testing::FakeEngine::writeManifest(base, "1.0", {});

    // The new engine 2.0: a.dll changed, old.dll gone, new.dll added.
    fs::path next = staging_ / "2.0";
    fs::create_directories(staging_);
    // copy_symlinks keeps lib/shared a link. Without it the files behind the link would be copied
    // into 2.0 and the two engines would differ in more than the delta holds.
    fs::copy(base, next, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    writeFile(next / "lib/a.dll", "a 2.0");
    fs::remove(next / "lib/old.dll");
    writeFile(next / "lib/new.dll", "new");
    testing::FakeEngine::writeManifest(next, "2.0", {"shader-pack-v2"});
    newManifest_ = testing::readFile(RuntimeManifest::file(next));

    makeDelta({{"lib/a.dll", "a 2.0"}, {"lib/new.dll", "new"}});

    baseItem_.path = "engines/1.0.tar.gz";
    baseItem_.version = "1.0";
    baseItem_.runtimeSHA256 = sha256(RuntimeManifest::file(base));
    // Stands in for the verifying of an index and knows one text. baseItem_ is read when it is
    // called, so a test can change the base's entry after the fixture is built.
    EngineDelta::setIndexVerifier([this](std::string_view text) -> std::optional<FeedIndex> {
      if (text != "BASE INDEX") return std::nullopt;
      return FeedIndex{.text = std::string(text), .engines = {baseItem_}};
    });

    request_.item.path = "engines/2.0.tar.gz";
    request_.item.version = "2.0";
    request_.item.title = "Engine 2.0";
    request_.item.runtimeSHA256 = sha256(RuntimeManifest::file(next));
    request_.base.index = "BASE INDEX";
    request_.base.path = baseItem_.path;
    request_.page.text = "PAGE";
    request_.receipt = "RECEIPT";
  }

  // The verifier holds a pointer to this fixture, so it must be gone before the fixture is.
  ~EngineDeltaTest() override { EngineDelta::setIndexVerifier(nullptr); }

  // The delta archive: the new manifest and these files.
  void makeDelta(const std::vector<std::pair<std::string, std::string>>& files,
                 std::optional<std::string> manifest = std::nullopt) {
    std::vector<TarMember> members = {
        {"runtime.json", Kind::file, manifest.value_or(newManifest_)}};
    for (const auto& [path, content] : files) members.push_back({path, Kind::file, content});
    fs::create_directories(staging_);
    archive_ = staging_ / ("delta-" + std::to_string(++deltas_) + ".tar.gz");
    testing::writeTarGz(archive_, members);
    request_.archive = archive_;
    // Digest and size are taken from the finished archive. A test that rewrites the archive must
    // set both again, or the install stops there with a mismatch.
    request_.delta = {.from = "1.0",
                      .path = "engines/2.0-from-1.0.delta",
                      .sha256 = sha256(archive_),
                      .size = static_cast<std::int64_t>(fs::file_size(archive_)),
                      .installedBytes = std::nullopt};
  }

  void install(const EngineDelta::Request& request) {
    EngineDelta::install(
        request, state_, testing::runtimesAt(runtimes_),
        [this] {
          // Answers are used up in order: {false, true} lets the first question through and says
          // yes to the second. An empty list means no game is playing, and asking more often than
          // there are answers throws from at().
          ++playingAsked_;
          return playingAnswers_.empty() ? false : playingAnswers_.at(playingAsked_ - 1);
        },
        [this](const FileHandle& build) {
          checked_.push_back(testing::identityOf(build.fd()));
          if (checkError_) std::rethrow_exception(checkError_);
        });
  }
  void install() { install(request_); }

  std::optional<FeedFailure> failure(const EngineDelta::Request& request) {
    return feedFailure([&] { install(request); });
  }

  // Only the engines and the lock are left in the runtimes folder.
  void expectNoWork(const std::vector<std::string>& engines = {"1.0"}) {
    std::vector<std::string> left;
    for (const std::string& name : testing::folderEntries(runtimes_)) {
      if (name != ".install.lock") left.push_back(name);
    }
    EXPECT_EQ(left, engines);
    EXPECT_NO_THROW(RuntimeFolder::verify(runtimes_ / "1.0", "1.0", nullptr));
  }

  testing::TempDataRoot root_;
  fs::path runtimes_;
  fs::path staging_;
  fs::path archive_;
  std::string newManifest_;
  int deltas_ = 0;
  FeedItem baseItem_;
  EngineDelta::Request request_;
  InMemoryFeedState state_;
  std::vector<bool> playingAnswers_;
  int playingAsked_ = 0;
  std::vector<std::pair<dev_t, ino_t>> checked_;
  std::exception_ptr checkError_;
};

TEST_F(EngineDeltaTest, ABaseAndADeltaBecomeAVerifiedSwappedEngine) {
  install();

  fs::path engine = runtimes_ / "2.0";
  EXPECT_NO_THROW(RuntimeFolder::verify(engine, "2.0", nullptr));
  EXPECT_EQ(testing::readFile(engine / "lib/a.dll"), "a 2.0");
  EXPECT_EQ(testing::readFile(engine / "lib/new.dll"), "new");
  EXPECT_EQ(testing::readFile(engine / "share/keep.txt"), "unchanged");
  EXPECT_EQ(fs::read_symlink(engine / "lib/shared"), "../share");
  EXPECT_FALSE(fs::exists(engine / "lib/old.dll"));
  EXPECT_EQ(testing::readFile(RuntimeManifest::file(engine)), newManifest_);
  EXPECT_EQ(RuntimeFolder::extraFiles(engine, "2.0"), std::vector<std::string>{});

  // The build folder is checked through its held handle.
  ASSERT_EQ(checked_.size(), 1u);
  // The same folder that was checked is now runtimes/2.0. A rename keeps the inode, while a copy
  // made after the check would have another.
  EXPECT_EQ(checked_[0], testing::identityOf(engine));
  // Asked once before the work and once more before the swap, since a game may start in between.
  EXPECT_EQ(playingAsked_, 2);
  FeedState::State document = state_.current();
  ASSERT_TRUE(document.records.contains("engines/2.0.tar.gz"));
  EXPECT_EQ(document.records.at("engines/2.0.tar.gz").index, "PAGE");
  EXPECT_EQ(document.records.at("engines/2.0.tar.gz").receipt, "RECEIPT");
  EXPECT_FALSE(fs::exists(archive_));
  expectNoWork({"1.0", "2.0"});
}

TEST_F(EngineDeltaTest, ChecksBeforeTheLockRefuseAndTouchNothing) {
  struct Case {
    std::string name;
    std::function<void(EngineDelta::Request&, EngineDeltaTest&)> change;
  };
  // A case spoils one thing and leaves the rest valid. For the size case the stated number is
  // lowered by one, so the archive is one byte too long; the digest case flips the lowest bit of
  // the first character, which turns a "0" into a "1".
  std::vector<Case> cases = {
      {"a game is playing", [](auto&, EngineDeltaTest& test) { test.playingAnswers_ = {true}; }},
      {"no version", [](EngineDelta::Request& r, auto&) { r.item.version.reset(); }},
      {"a version that names no folder",
       [](EngineDelta::Request& r, auto&) { r.item.version = ".."; }},
      {"one byte longer than the delta's size",
       [](EngineDelta::Request& r, auto&) { --*r.delta.size; }},
      {"no size", [](EngineDelta::Request& r, auto&) { r.delta.size.reset(); }},
      {"another digest", [](EngineDelta::Request& r, auto&) { r.delta.sha256[0] ^= 1; }},
      {"the base's index doesn't verify",
       [](EngineDelta::Request& r, auto&) { r.base.index = "FORGED INDEX"; }},
      {"the base isn't listed", [](EngineDelta::Request& r, auto&) { r.delta.from = "0.9"; }},
      {"the base is another build",
       [](auto&, EngineDeltaTest& test) { test.baseItem_.runtimeSHA256 = std::string(64, 'e'); }},
      {"the base item has no digest",
       [](auto&, EngineDeltaTest& test) { test.baseItem_.runtimeSHA256.reset(); }},
  };
  FeedItem base = baseItem_;
  for (const Case& c : cases) {
    EngineDelta::Request request = request_;
    playingAnswers_.clear();
    playingAsked_ = 0;
    baseItem_ = base;
    c.change(request, *this);
    EXPECT_EQ(failure(request), FeedFailure::mismatch) << c.name;
    // The exact match leaves no room for .install.lock either, which shows that the refusal came
    // before the lock was taken.
    EXPECT_EQ(testing::folderEntries(runtimes_), std::vector<std::string>{"1.0"}) << c.name;
    EXPECT_TRUE(fs::exists(archive_)) << c.name;
  }
  EXPECT_TRUE(checked_.empty());

  // With no verifier set (no feed yet), no base can be proved.
  EngineDelta::setIndexVerifier(nullptr);
  EXPECT_EQ(failure(request_), FeedFailure::mismatch);
}

TEST_F(EngineDeltaTest, ADeltaWhoseBaseIsNotInstalledFailsReadingIt) {
  fs::remove_all(runtimes_ / "1.0");
  EXPECT_THROW(install(), fs::filesystem_error);
  EXPECT_EQ(testing::folderEntries(runtimes_), std::vector<std::string>{});
}

TEST_F(EngineDeltaTest, RefusedManifestPathsLeaveNoWorkingFolders) {
  json manifest = json::parse(newManifest_);
  for (std::string path : {"../escape", "/etc/passwd", "lib//a.dll", "lib\\a.dll", "./lib/a.dll",
                           "lib/./a.dll", "lib/shared/keep.txt"}) {
    json hostile = manifest;
    // Adds one bad path to an otherwise good manifest. The last one in the list has no odd parts
    // but runs through lib/shared, which is a link in the base.
    hostile["files"][path] = {{"sha256", std::string(64, '0')}};
    makeDelta({{"lib/a.dll", "a 2.0"}, {"lib/new.dll", "new"}}, hostile.dump());
    // A digest that can't match: if the digest of the result were looked at before the paths, the
    // failure would be a mismatch and not invalid.
    request_.item.runtimeSHA256 = sha256(archive_);  // never reached
    EXPECT_EQ(failure(request_), FeedFailure::invalid) << path;
    expectNoWork();
    EXPECT_FALSE(fs::exists(root_ / "escape"));
  }
  EXPECT_TRUE(checked_.empty());
}

TEST_F(EngineDeltaTest, AListedFileMissingFromTheDeltaKeepsTheBasesCopy) {
  // new.dll is in the archive; a.dll is not, so the base's "a 1.0" stays and fails the check
  // against the new manifest.
  makeDelta({{"lib/new.dll", "new"}});
  try {
    install();
    FAIL() << "an engine with a stale file was swapped in";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Engine file lib/a.dll is damaged.");
  }
  expectNoWork();
  EXPECT_TRUE(checked_.empty());
}

TEST_F(EngineDeltaTest, FailuresAfterUnpackingLeaveTheEnginesAsTheyWere) {
  struct Case {
    std::string name;
    std::function<void(EngineDeltaTest&)> change;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"the result is another build",
       [](EngineDeltaTest& test) { test.request_.item.runtimeSHA256 = std::string(64, 'c'); },
       FeedFailureError(FeedFailure::mismatch).what()},
      {"the feed entry gives no digest for the result",
       [](EngineDeltaTest& test) { test.request_.item.runtimeSHA256.reset(); },
       FeedFailureError(FeedFailure::mismatch).what()},
      {"the code check refuses",
       [](EngineDeltaTest& test) {
         test.checkError_ = std::make_exception_ptr(FeedFailureError(FeedFailure::invalid));
       },
       FeedFailureError(FeedFailure::invalid).what()},
      {"a game started meanwhile",
       [](EngineDeltaTest& test) {
         test.playingAnswers_ = {false, true};
       },
       FeedFailureError(FeedFailure::busy).what()},
      {"the base is damaged",
       [](EngineDeltaTest& test) { writeFile(test.runtimes_ / "1.0/share/keep.txt", "changed"); },
       "Engine file share/keep.txt is damaged."},
      {"tar fails",
       [](EngineDeltaTest& test) {
         writeFile(test.archive_, "not an archive");
         // The new digest and size match the broken archive, so it passes those checks and fails
         // at unpacking, with invalid instead of a mismatch.
         test.request_.delta.sha256 = sha256(test.archive_);
         test.request_.delta.size = static_cast<std::int64_t>(fs::file_size(test.archive_));
       },
       FeedFailureError(FeedFailure::invalid).what()},
  };
  EngineDelta::Request original = request_;
  for (const Case& c : cases) {
    request_ = original;
    makeDelta({{"lib/a.dll", "a 2.0"}, {"lib/new.dll", "new"}});
    checkError_ = nullptr;
    playingAnswers_.clear();
    playingAsked_ = 0;
    c.change(*this);
    std::string result = "no failure";
    try {
      install();
    } catch (const std::exception& error) {
      result = error.what();
    }
    EXPECT_EQ(result, c.expected) << c.name;
    std::vector<std::string> left;
    for (const std::string& name : testing::folderEntries(runtimes_)) {
      if (name != ".install.lock") left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{"1.0"}) << c.name;
    // The archive is removed at the end of a complete install, so after a failure it is still
    // there for another try.
    EXPECT_TRUE(fs::exists(archive_)) << c.name;
    EXPECT_TRUE(state_.current().records.empty()) << c.name;
    // Undoes the damaged-base case, which would otherwise make the cases after it fail for the
    // wrong reason.
    writeFile(runtimes_ / "1.0/share/keep.txt", "unchanged");
  }
}

TEST_F(EngineDeltaTest, CancellationBeforeTheSwapLeavesNothing) {
  std::stop_source stop;
  // The stop is requested from the code check, after the build has been verified. The install has
  // to look at the token once more before the swap, or 2.0 would appear.
  EXPECT_THROW(EngineDelta::install(
                   request_, state_, testing::runtimesAt(runtimes_), nullptr,
                   [&](const FileHandle&) { stop.request_stop(); }, stop.get_token()),
               CancellationError);
  expectNoWork();
}

TEST_F(EngineDeltaTest, AFailedRecordKeepsTheEngineAndTheArchive) {
  state_.failWrites(std::make_exception_ptr(std::runtime_error("disk full")));
  // The record is written after the swap, so a failed write doesn't undo the engine: 2.0 stays and
  // verifies, and the archive stays because its removal comes after the record.
  EXPECT_THROW(install(), std::runtime_error);
  EXPECT_NO_THROW(RuntimeFolder::verify(runtimes_ / "2.0", "2.0", nullptr));
  EXPECT_TRUE(fs::exists(archive_));
  expectNoWork({"1.0", "2.0"});
}

TEST_F(EngineDeltaTest, AVersionInstalledMeanwhileIsSuccessWithoutUnpacking) {
  EngineDelta::Request second = request_;
  fs::path secondArchive = staging_ / "second.tar.gz";
  fs::copy_file(archive_, secondArchive);
  second.archive = secondArchive;

  // The first install holds the lock (in its check) until the second waits for it. The
  // second starts only once the first is in its check: the lock file being open is not yet
  // the lock being held.
  std::atomic<bool> firstChecking = false;
  std::thread first([&] {
    EngineDelta::install(
        request_, state_, testing::runtimesAt(runtimes_), nullptr, [&](const FileHandle&) {
          firstChecking = true;
          // One open descriptor is the first install's own; a second one means the other install
          // has reached the lock file. After 3000 waits of 10 ms, about 30 seconds, the loop gives
          // up, so it doesn't wait forever for an install that doesn't come.
          for (int i = 0; i < 3000 && openCount(runtimes_ / ".install.lock") < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        });
  });
  while (!firstChecking) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  bool checkedSecond = false;
  // Passes its own early checks while the first still holds the lock. Once it gets the lock it
  // finds 2.0 in place and returns without running its check.
  EngineDelta::install(second, state_, testing::runtimesAt(runtimes_), nullptr,
                       [&](const FileHandle&) { checkedSecond = true; });
  first.join();
  EXPECT_FALSE(checkedSecond);
  EXPECT_TRUE(fs::exists(secondArchive)) << "the second install unpacked or recorded";
  EXPECT_FALSE(fs::exists(archive_));
  expectNoWork({"1.0", "2.0"});
}

TEST_F(EngineDeltaTest, ApplyNeedsAFreshBuildFolderAndAManifestWithAVersion) {
  fs::path unpacked = staging_ / "unpacked";
  writeFile(RuntimeManifest::file(unpacked), newManifest_);
  fs::create_directories(staging_ / "taken");
  // An existing build folder is refused even when empty: merging into one could leave files in the
  // engine that came from neither side.
  EXPECT_THROW(EngineDelta::apply(runtimes_ / "1.0", unpacked, staging_ / "taken", "2.0"),
               fs::filesystem_error);

  writeFile(RuntimeManifest::file(staging_ / "versionless"), R"({"files":{}})");
  EXPECT_EQ(feedFailure([&] {
              EngineDelta::apply(staging_ / "versionless", unpacked, staging_ / "build", "2.0");
            }),
            FeedFailure::invalid);

  // A manifest of another version, or one nested too deep, is refused; the build goes.
  EXPECT_EQ(feedFailure([&] {
              EngineDelta::apply(runtimes_ / "1.0", unpacked, staging_ / "build", "3.0");
            }),
            FeedFailure::invalid);
  EXPECT_FALSE(fs::exists(staging_ / "build"));
  std::string deep =
      R"({"version":"2.0","files":{},"x":)" + std::string(20, '[') + std::string(20, ']') + "}";
  // A repeated key could give two readers two different manifests.
  std::string repeated = R"({"version":"1.0","files":{},"version":"2.0"})";
  for (const std::string& manifest : {deep, repeated}) {
    writeFile(RuntimeManifest::file(unpacked), manifest);
    EXPECT_EQ(feedFailure([&] {
                EngineDelta::apply(runtimes_ / "1.0", unpacked, staging_ / "build", "2.0");
              }),
              FeedFailure::invalid)
        << manifest;
    EXPECT_FALSE(fs::exists(staging_ / "build"));
  }
}

TEST_F(EngineDeltaTest, ABuildFolderSwappedForALinkMidCopyIsNeverWrittenThrough) {
  fs::path unpacked = staging_ / "unpacked";
  writeFile(RuntimeManifest::file(unpacked), newManifest_);
  writeFile(unpacked / "lib/a.dll", "a 2.0");
  writeFile(unpacked / "lib/new.dll", "new");
  testing::TempDir players;
  // These are names the build replaces or removes: a.dll changes, old.dll goes and runtime.json is
  // renewed. A write through the link would show in this folder.
  writeFile(players / "lib/a.dll", "the player's a");
  writeFile(players / "lib/old.dll", "the player's old");
  writeFile(players / "runtime.json", "the player's manifest");
  const auto before = testing::folderTree(players.path());
  const fs::path build = staging_ / "build";
  bool swapped = false;
  // The base is copied in; before the delta's new file follows, the build becomes a link.
  const auto swapOnce = [&](const fs::path& destination) {
    // The base has no new.dll, so the first destination with this name belongs to the delta's
    // files, after the base was copied.
    if (swapped || destination.filename() != "new.dll") return;
    fs::rename(build, staging_ / "moved-away");
    fs::create_directory_symlink(players.path(), build);
    swapped = true;
  };
  EngineDelta::apply(runtimes_ / "1.0", unpacked, build, "2.0", {}, swapOnce);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(testing::folderTree(players.path()), before);
  // The complete 2.0 is in the folder that was moved away. So the build went on in the folder it
  // had started in and didn't follow the path, which now leads to the player's files.
  EXPECT_NO_THROW(RuntimeFolder::verify(staging_ / "moved-away", "2.0", nullptr));
}

}  // namespace
}  // namespace ombrel
