/*
 * Installs an engine from a downloaded archive and checks what is left on disk and in the feed
 * state after success, refusal or failure. The fixture builds one valid engine, packs it and fills
 * a request that matches it; tests then spoil a copy of that request or the fixture's answers. Two
 * callbacks steer the install: one says whether something is playing, the other judges the engine
 * through its open folder. Success is read from the runtimes folder, the record and the archive's
 * removal, while refusals must leave the archive and any installed engine in place.
 */
#include "engine/feed_engine_archive.h"

#include <gtest/gtest.h>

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
using testing::writeFile;

// The folder's names less the install lock.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names = testing::folderEntries(folder);
  std::erase(names, ".install.lock");
  return names;
}

// The unpacked source folder stays in staging beside the archive, so tests can copy it to pose as
// an engine that is already installed.
class FeedEngineArchiveTest : public ::testing::Test {
 public:
  FeedEngineArchiveTest() : runtimes_(root_ / "runtimes"), staging_(root_ / "downloads/feeds") {
    fs::create_directories(root_ / "logs");
    engineFolder_ = staging_ / "2.0";
    writeFile(engineFolder_ / "bin/wine", "wine 2.0");
    writeFile(engineFolder_ / "lib/kernel32.dll", "MZ");
    // The manifest has to be written before packing, and the digests and size below are taken
    // after it, so the request describes exactly these bytes.
    testing::FakeEngine::writeManifest(engineFolder_, "2.0", {});
    archive_ = staging_ / "2.0.tar.gz";
    testing::packFolder(engineFolder_, archive_);

    request_.item.path = "engines/2.0.tar.gz";
    request_.item.version = "2.0";
    request_.item.title = "Engine 2.0";
    request_.item.kind = "engine";
    request_.item.sha256 = sha256(archive_);
    request_.item.runtimeSHA256 = sha256(RuntimeManifest::file(engineFolder_));
    request_.size = static_cast<std::int64_t>(fs::file_size(archive_));
    request_.archive = archive_;
    request_.page.text = "PAGE";
    request_.receipt = "RECEIPT";
  }

  void install(const EngineDelta::ArchiveRequest& request) {
    EngineDelta::installArchive(
        request, state_, testing::runtimesAt(runtimes_),
        [this] {
          // Counting comes first, so the first question reads index 0. Questions past the end of
          // the list get false: with {false, true} the answers are no, yes, then no from there on,
          // and an empty list means never busy.
          ++busyAsked_;
          return busyAsked_ <= static_cast<int>(busyAnswers_.size()) &&
                 busyAnswers_[busyAsked_ - 1];
        },
        [this](const FileHandle& folder) {
          // The folder's identity is noted before any error is thrown, so a refused check still
          // counts as one that was reached.
          checked_.push_back(testing::identityOf(folder.fd()));
          if (checkError_) std::rethrow_exception(checkError_);
        });
  }
  void install() { install(request_); }

  // Gives the error's text so that a table can compare it with the expected message; an install
  // that succeeds yields "no failure", which matches none of them.
  std::string failure(const EngineDelta::ArchiveRequest& request) {
    try {
      install(request);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no failure";
  }

  // The same engine, installed some other way (from the app's archive, say).
  void installedAlready() {
    fs::create_directories(runtimes_);
    fs::copy(engineFolder_, runtimes_ / "2.0",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  static std::string failed(FeedFailure failure) { return FeedFailureError(failure).what(); }

  // Declared first because the constructor builds the two paths after it from this root, and
  // members are initialised in declaration order.
  testing::TempDataRoot root_;
  fs::path runtimes_;
  fs::path staging_;
  fs::path engineFolder_;
  fs::path archive_;
  EngineDelta::ArchiveRequest request_;
  InMemoryFeedState state_;
  std::vector<bool> busyAnswers_;
  int busyAsked_ = 0;
  std::vector<std::pair<dev_t, ino_t>> checked_;
  std::exception_ptr checkError_;
};

TEST_F(FeedEngineArchiveTest, InstallsRecordsAndRemovesTheArchive) {
  install();
  EXPECT_NO_THROW(RuntimeFolder::verify(runtimes_ / "2.0", "2.0", nullptr));
  // The unpacked engine is checked through its held folder.
  ASSERT_EQ(checked_.size(), 1u);
  EXPECT_EQ(checked_[0], testing::identityOf(runtimes_ / "2.0"));
  // One question comes before the work and one after unpacking, as a game may start in between.
  EXPECT_EQ(busyAsked_, 2);
  FeedState::Record record = state_.current().records.at("engines/2.0.tar.gz");
  EXPECT_EQ(record.index, "PAGE");
  EXPECT_EQ(record.receipt, "RECEIPT");
  EXPECT_FALSE(record.disabled);
  EXPECT_FALSE(fs::exists(archive_));
  EXPECT_EQ(entries(runtimes_), std::vector<std::string>{"2.0"});
}

TEST_F(FeedEngineArchiveTest, RefusalsBeforeAnyWorkKeepTheArchive) {
  struct Case {
    std::string name;
    std::function<void(EngineDelta::ArchiveRequest&, FeedEngineArchiveTest&)> change;
    std::string expected;
  };
  // Each entry spoils one thing in an otherwise valid request. The size case asks for one byte
  // more than the file has; the digest case flips one bit of one character, so the size still
  // matches and only the digest can give it away.
  std::vector<Case> cases = {
      {"busy", [](auto&, FeedEngineArchiveTest& test) { test.busyAnswers_ = {true}; },
       failed(FeedFailure::busy)},
      {"withdrawn while nothing plays", [](auto& r, auto&) { r.item.state = "withdrawn"; },
       failed(FeedFailure::busy)},
      {"no version", [](auto& r, auto&) { r.item.version.reset(); }, failed(FeedFailure::busy)},
      {"another size", [](auto& r, auto&) { ++*r.size; }, failed(FeedFailure::mismatch)},
      {"unknown size", [](auto& r, auto&) { r.size.reset(); }, failed(FeedFailure::mismatch)},
      {"the right size but another digest", [](auto& r, auto&) { r.item.sha256[3] ^= 1; },
       failed(FeedFailure::mismatch)},
      {"no title", [](auto& r, auto&) { r.item.title.reset(); }, failed(FeedFailure::invalid)},
  };
  for (const Case& c : cases) {
    EngineDelta::ArchiveRequest request = request_;
    // A case may change the fixture as well as its copy of the request, so the answers and the
    // count start afresh; otherwise the first case's "busy" would decide the later ones.
    busyAnswers_.clear();
    busyAsked_ = 0;
    c.change(request, *this);
    EXPECT_EQ(failure(request), c.expected) << c.name;
    EXPECT_TRUE(fs::exists(archive_)) << c.name;
    EXPECT_EQ(entries(runtimes_), std::vector<std::string>{}) << c.name;
  }
  EXPECT_TRUE(checked_.empty());
  EXPECT_TRUE(state_.current().records.empty());
}

TEST_F(FeedEngineArchiveTest, AVersionThatHoldsAPathIsRefusedWithTheInstallsError) {
  // An engine where "../elsewhere" leads, so a version naming it would be adopted from there.
  fs::copy(engineFolder_, root_ / "elsewhere",
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::create_directories(runtimes_);
  for (const char* version : {"../elsewhere", "..", "2.0/../2.0", ".hidden", "a/b", ""}) {
    EngineDelta::ArchiveRequest request = request_;
    request.item.version = version;
    // The count isn't reset here: with no answers listed, every question gets false whatever the
    // count.
    busyAnswers_.clear();
    EXPECT_EQ(failure(request), "Couldn’t unpack the engine.") << version;
    EXPECT_TRUE(fs::exists(archive_)) << version;
    EXPECT_EQ(entries(runtimes_), std::vector<std::string>{}) << version;
  }
  EXPECT_TRUE(checked_.empty());
  EXPECT_TRUE(state_.current().records.empty());
  EXPECT_EQ(testing::folderEntries(root_ / "elsewhere"), testing::folderEntries(engineFolder_));
}

TEST_F(FeedEngineArchiveTest, AnInstalledVersionIsAdoptedInsteadOfUnpacked) {
  installedAlready();
  writeFile(runtimes_ / "2.0/stray.txt", "x");
  // This returns without an error although nothing is adopted: the stray file keeps the folder
  // from the check, no record is written and the folder stays as it was.
  install();
  EXPECT_EQ(checked_.size(), 0u) << "a folder with a stray file reached the check";
  EXPECT_TRUE(state_.current().records.empty());
  EXPECT_TRUE(fs::exists(runtimes_ / "2.0/stray.txt"));
  EXPECT_EQ(entries(runtimes_), std::vector<std::string>{"2.0"});

  fs::remove(runtimes_ / "2.0/stray.txt");
  install();
  ASSERT_EQ(checked_.size(), 1u);
  EXPECT_EQ(checked_[0], testing::identityOf(runtimes_ / "2.0"));
  EXPECT_TRUE(state_.current().records.contains("engines/2.0.tar.gz"));
  // An adopted engine is recorded without a receipt, even though the request carries one; an
  // engine unpacked from the archive keeps "RECEIPT".
  EXPECT_EQ(state_.current().records.at("engines/2.0.tar.gz").receipt, std::nullopt);

  // The version now has its record, so a second adoption reports false.
  EXPECT_TRUE(EngineDelta::adopt(request_.item, request_.page, state_,
                                 testing::runtimesAt(runtimes_), nullptr) == false)
      << "adopted twice";
}

TEST_F(FeedEngineArchiveTest, ForceInstallsAgainOverThePresentVersion) {
  installedAlready();
  writeFile(runtimes_ / "2.0/marker", "the old copy");
  request_.force = true;
  install();
  // The marker was only in the old copy, so its absence shows that the folder was replaced and not
  // merged or adopted.
  EXPECT_FALSE(fs::exists(runtimes_ / "2.0/marker"));
  EXPECT_NO_THROW(RuntimeFolder::verify(runtimes_ / "2.0", "2.0", nullptr));
  EXPECT_TRUE(state_.current().records.contains("engines/2.0.tar.gz"));
}

TEST_F(FeedEngineArchiveTest, RefusalsOfTheUnpackedEngineLeaveTheInstalledOne) {
  struct Case {
    std::string name;
    std::function<void(EngineDelta::ArchiveRequest&, FeedEngineArchiveTest&)> change;
    std::string expected;
  };
  // These refusals come after the first busy question. The last case answers no, then yes, so the
  // install gets past the start and is stopped by the second question.
  std::vector<Case> cases = {
      {"no digest of runtime.json", [](auto& r, auto&) { r.item.runtimeSHA256.reset(); },
       failed(FeedFailure::mismatch)},
      {"another runtime.json", [](auto& r, auto&) { r.item.runtimeSHA256 = std::string(64, '1'); },
       failed(FeedFailure::mismatch)},
      {"the code check refuses",
       [](auto&, FeedEngineArchiveTest& test) {
         test.checkError_ = std::make_exception_ptr(FeedFailureError(FeedFailure::invalid));
       },
       failed(FeedFailure::invalid)},
      {"a game started while unpacking",
       [](auto&, FeedEngineArchiveTest& test) {
         test.busyAnswers_ = {false, true};
       },
       failed(FeedFailure::busy)},
  };
  installedAlready();
  writeFile(runtimes_ / "2.0/marker", "in use");
  for (const Case& c : cases) {
    EngineDelta::ArchiveRequest request = request_;
    // Without force the version already present would be considered for adoption, and the
    // archive's engine wouldn't be unpacked.
    request.force = true;
    busyAnswers_.clear();
    busyAsked_ = 0;
    // An error left by the code check case would otherwise also refuse the case after it.
    checkError_ = nullptr;
    c.change(request, *this);
    EXPECT_EQ(failure(request), c.expected) << c.name;
    // The marker shows that the old folder itself is still there, and the listing below that no
    // half-installed folder was left beside it.
    EXPECT_EQ(testing::readFile(runtimes_ / "2.0/marker"), "in use") << c.name;
    EXPECT_EQ(entries(runtimes_), std::vector<std::string>{"2.0"}) << c.name;
    EXPECT_TRUE(fs::exists(archive_)) << c.name;
  }
  EXPECT_TRUE(state_.current().records.empty());
}

TEST_F(FeedEngineArchiveTest, AFailedRecordKeepsTheArchive) {
  state_.failWrites(std::make_exception_ptr(std::runtime_error("disk full")));
  EXPECT_EQ(failure(request_), "disk full");
  // The engine is in place before its record is written, so a failed write leaves a valid engine
  // without a record. The archive goes only after the record is stored, which is why it is still
  // here.
  EXPECT_NO_THROW(RuntimeFolder::verify(runtimes_ / "2.0", "2.0", nullptr));
  EXPECT_TRUE(fs::exists(archive_));
}

}  // namespace
}  // namespace ombrel
