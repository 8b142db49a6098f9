/*
 * Runs EngineFeed::adopt on small engine folders in a temporary data root and checks when an
 * installed engine gets a feed record. The fixture builds the folder, derives a feed item from its
 * manifest and passes both on with an in-memory state. Results are read back from three places:
 * the returned bool, the record in the state and the events in the log. The item's digest comes
 * from runtime.json as it stands at that moment, so a test has to finish changing the manifest
 * before it makes the item.
 */
#include "engine/engine_adoption.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "base/log.h"
#include "engine/feed_failure.h"
#include "engine/runtime_manifest.h"
#include "runtimes_fixture.h"
#include "support/data_root.h"
#include "support/fake_engine.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::writeFile;

std::vector<json> events(const std::string& name) { return testing::loggedEvents("feed", name); }

class EngineAdoptionTest : public ::testing::Test {
 public:
  EngineAdoptionTest() : runtimes_(root_ / "runtimes") {
    fs::create_directories(root_ / "logs");
    makeEngine({});
    page_.text = "PAGE";
  }

  // runtimes/1.0 with a program, a Windows file and the manifest listing them, plus files
  // the manifest doesn't list.
  void makeEngine(const std::vector<std::string>& listedExtras,
                  const std::vector<std::string>& features = {}) {
    // The old folder goes first, so that no extra or changed file of an earlier case survives into
    // this one. The manifest is written last because it describes the files already there;
    // whatever a test adds afterwards counts as unlisted.
    fs::remove_all(engine());
    writeFile(engine() / "bin/wine", "#!/bin/sh\n");
    writeFile(engine() / "lib/wine/x86_64-windows/kernel32.dll", "MZ");
    // A path may repeat a standard file, as kernel32.dll does below; its content is then replaced
    // before the manifest records it.
    for (const std::string& path : listedExtras) writeFile(engine() / path, "listed");
    testing::FakeEngine::writeManifest(engine(), "1.0", features);
  }

  fs::path engine() const { return runtimes_ / "1.0"; }

  FeedItem item() const {
    FeedItem made;
    made.path = "engines/1.0.tar.gz";
    made.version = "1.0";
    made.title = "Engine 1.0";
    made.kind = "engine";
    // Taken from the manifest on disk at the time of the call. An item made before the manifest
    // changes keeps the old digest and no longer matches.
    made.runtimeSHA256 = sha256(RuntimeManifest::file(engine()));
    return made;
  }

  bool adopt(const FeedItem& feedItem) {
    return EngineFeed::adopt(feedItem, page_, state_, testing::runtimesAt(runtimes_),
                             [this](const FileHandle& folder) {
                               ++checks_;
                               if (checkError_) std::rethrow_exception(checkError_);
                               struct stat held {};
                               struct stat named {};
                               // The handle and the path must lead to the same folder: equal inode
                               // numbers show that the check was given the engine itself and not a
                               // copy.
                               ASSERT_EQ(::fstat(folder.fd(), &held), 0);
                               ASSERT_EQ(::stat(engine().c_str(), &named), 0);
                               EXPECT_EQ(held.st_ino, named.st_ino);
                             });
  }
  bool adopt() { return adopt(item()); }

  std::string lastRefusal() const {
    std::vector<json> refusals = events("engine.not-adopted");
    return refusals.empty() ? "<none>" : refusals.back().value("error", "");
  }

  testing::TempDataRoot root_;
  fs::path runtimes_;
  FeedIndex page_;
  InMemoryFeedState state_;
  int checks_ = 0;
  std::exception_ptr checkError_;
};

TEST_F(EngineAdoptionTest, AnExactEngineIsAdoptedOnce) {
  EXPECT_TRUE(adopt());
  EXPECT_EQ(checks_, 1);
  FeedState::State document = state_.current();
  ASSERT_TRUE(document.records.contains("engines/1.0.tar.gz"));
  const FeedState::Record& record = document.records.at("engines/1.0.tar.gz");
  EXPECT_EQ(record.index, "PAGE");
  EXPECT_EQ(record.path, "engines/1.0.tar.gz");
  EXPECT_EQ(record.installedAt, testing::runtimesAt(runtimes_).installed().at(0).date);
  EXPECT_EQ(record.receipt, std::nullopt);
  EXPECT_FALSE(record.disabled);
  EXPECT_EQ(record.health, EngineHealth{});
  ASSERT_EQ(events("engine.adopted").size(), 1u);
  EXPECT_EQ(events("engine.adopted")[0]["version"], "1.0");

  // The record now exists, so the second call answers false without running the check and without
  // logging a refusal.
  EXPECT_FALSE(adopt());
  EXPECT_EQ(checks_, 1);
  EXPECT_EQ(events("engine.adopted").size(), 1u);
  EXPECT_EQ(events("engine.not-adopted").size(), 0u);
}

TEST_F(EngineAdoptionTest, TheItemsOwnIndexTextWinsOverThePage) {
  FeedItem withText = item();
  withText.indexText = "ITEM INDEX";
  EXPECT_TRUE(adopt(withText));
  EXPECT_EQ(state_.current().records.at("engines/1.0.tar.gz").index, "ITEM INDEX");
}

TEST_F(EngineAdoptionTest, ItemsThatCantBeAdoptedArePassedOverSilently) {
  FeedItem withdrawn = item();
  withdrawn.state = "withdrawn";
  FeedItem noDigest = item();
  noDigest.runtimeSHA256.reset();
  FeedItem noVersion = item();
  noVersion.version.reset();
  FeedItem notInstalled = item();
  notInstalled.version = "2.0";
  FeedItem outside = item();
  // Joined to the runtimes folder, this path leads back to the real engine 1.0, whose files are
  // all in order. It has to be turned down as a version that is no plain folder name.
  outside.version = "../runtimes/1.0";
  for (const FeedItem& candidate : {withdrawn, noDigest, noVersion, notInstalled, outside}) {
    EXPECT_FALSE(adopt(candidate));
  }
  EXPECT_EQ(checks_, 0);
  EXPECT_EQ(events("engine.not-adopted").size(), 0u);
  EXPECT_TRUE(state_.current().records.empty());
}

TEST_F(EngineAdoptionTest, ExtraFilesBlockAdoption) {
  struct Case {
    std::string name;
    std::vector<std::string> extras;
    std::vector<std::string> listed;
    std::string refusal;  // empty: adopted
  } cases[] = {
      {"a .DS_Store anywhere", {".DS_Store", "lib/wine/.DS_Store"}, {}, ""},
      {"a stray file at the top", {"stray.txt"}, {}, "unlisted: stray.txt"},
      {"a program folder's file",
       {"lib/wine/game-mode/Portal.app/Contents/MacOS/wine"},
       {},
       "unlisted: lib/wine/game-mode/Portal.app/Contents/MacOS/wine"},
      {"a hidden folder's file",
       {"lib/wine/.unfinished-X/Game.app/Contents/Info.plist"},
       {},
       "unlisted: lib/wine/.unfinished-X/Game.app/Contents/Info.plist"},
      {"an extra file in a folder the engine ships",
       {"lib/wine/x86_64-windows/extra"},
       {"lib/wine/x86_64-windows/kernel32.dll"},
       "unlisted: lib/wine/x86_64-windows/extra"},
  };
  for (const Case& c : cases) {
    makeEngine(c.listed);
    for (const std::string& path : c.extras) writeFile(engine() / path, "extra");
    // The first case is adopted and leaves a record, and a recorded engine is passed over without
    // a refusal. Without the clearing, later cases would find no reason in the log.
    state_.change(false, [](FeedState::State& document) { document.records.clear(); });
    bool adopted = adopt();
    EXPECT_EQ(adopted, c.refusal.empty()) << c.name;
    if (!c.refusal.empty()) {
      EXPECT_EQ(lastRefusal(), c.refusal) << c.name;
    }
  }
}

TEST_F(EngineAdoptionTest, AReasonNamesAtMostThreeFiles) {
  for (const char* name : {"a", "b", "c", "d", "e"}) writeFile(engine() / name, "x");
  EXPECT_FALSE(adopt());
  std::string reason = lastRefusal();
  ASSERT_TRUE(reason.starts_with("unlisted: ")) << reason;
  // Skips "unlisted: ", which is 10 characters long. The five stray files may be listed in any
  // order, so the test compares the length, 7 for "a, b, c", and the two commas.
  std::string names = reason.substr(10);
  EXPECT_EQ(names.size(), std::string("a, b, c").size()) << reason;
  EXPECT_EQ(std::count(names.begin(), names.end(), ','), 2) << reason;
}

TEST_F(EngineAdoptionTest, EveryRefusalNamesItsReason) {
  struct Case {
    std::string name;
    std::function<void(EngineAdoptionTest&, FeedItem&)> setUp;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"another build",
       [](EngineAdoptionTest&, FeedItem& candidate) {
         // Well formed but not the digest of runtime.json, so the refusal names the manifest file.
         candidate.runtimeSHA256 = std::string(64, 'a');
       },
       "runtime.json"},
      {"another version in the manifest",
       [](EngineAdoptionTest& test, FeedItem& candidate) {
         writeFile(RuntimeManifest::file(test.engine()), R"({"version":"2.0","files":{}})");
         // The digest is taken again, so the manifest passes as the right build and the refusal
         // comes from its version, 2.0 in a folder named 1.0.
         candidate.runtimeSHA256 = sha256(RuntimeManifest::file(test.engine()));
       },
       "file list"},
      {"a damaged file",
       [](EngineAdoptionTest& test, FeedItem&) {
         writeFile(test.engine() / "bin/wine", "changed");
       },
       "Engine file bin/wine is damaged."},
      {"the check refuses",
       [](EngineAdoptionTest& test, FeedItem&) {
         test.checkError_ = std::make_exception_ptr(FeedFailureError(FeedFailure::invalid));
       },
       FeedFailureError(FeedFailure::invalid).what()},
  };
  for (const Case& c : cases) {
    makeEngine({});
    checkError_ = nullptr;
    FeedItem candidate = item();
    c.setUp(*this, candidate);
    EXPECT_FALSE(adopt(candidate)) << c.name;
    EXPECT_EQ(lastRefusal(), c.reason) << c.name;
    EXPECT_EQ(events("engine.not-adopted").back()["version"], "1.0");
  }
  EXPECT_TRUE(state_.current().records.empty());
}

TEST_F(EngineAdoptionTest, AnUnchangedRefusedFolderIsNotJudgedAgain) {
  writeFile(engine() / "stray.txt", "x");
  EXPECT_FALSE(adopt());
  // Same folder and same digest as the call before: the answer comes from the memo, so the log
  // still has one refusal.
  EXPECT_FALSE(adopt());
  EXPECT_EQ(events("engine.not-adopted").size(), 1u);

  // A forgotten memo judges it again.
  EngineFeed::resetAdoptionMemoForTesting();
  EXPECT_FALSE(adopt());
  EXPECT_EQ(events("engine.not-adopted").size(), 2u);

  // Another digest for the version is another question.
  FeedItem other = item();
  other.runtimeSHA256 = std::string(64, 'b');
  EXPECT_FALSE(adopt(other));
  EXPECT_EQ(events("engine.not-adopted").size(), 3u);

  // Touching runtime.json (same bytes, new stamp) makes it judged again.
  std::string manifest = testing::readFile(RuntimeManifest::file(engine()));
  fs::remove(RuntimeManifest::file(engine()));
  writeFile(RuntimeManifest::file(engine()), manifest);
  EXPECT_FALSE(adopt());
  EXPECT_EQ(events("engine.not-adopted").size(), 4u);

  // Once the folder is right, it is adopted.
  fs::remove(engine() / "stray.txt");
  // runtime.json hasn't been touched since the last refusal, so the memo has to notice the change
  // in the folder itself.
  EXPECT_TRUE(adopt());
}

TEST_F(EngineAdoptionTest, AFailedStateWriteAnswersNoAndIsTriedAgain) {
  state_.failWrites(std::make_exception_ptr(std::runtime_error("disk full")));
  EXPECT_FALSE(adopt());
  ASSERT_EQ(events("state.save-failed").size(), 1u);
  EXPECT_EQ(events("state.save-failed")[0]["what"], "adopt");
  EXPECT_EQ(events("state.save-failed")[0]["error"], "disk full");
  EXPECT_EQ(events("engine.adopted").size(), 0u);

  state_.failWrites(nullptr);
  EXPECT_TRUE(adopt());
  // The check ran again on the second call: a failed write is not remembered as a refusal of the
  // folder.
  EXPECT_EQ(checks_, 2);
}

TEST_F(EngineAdoptionTest, CancellationIsPassedOn) {
  checkError_ = std::make_exception_ptr(CancellationError());
  // Cancelling says nothing about the engine, so it must leave as an exception; treated as a
  // refusal it would show up in the log.
  EXPECT_THROW(adopt(), CancellationError);
  EXPECT_EQ(events("engine.not-adopted").size(), 0u);

  std::stop_source stop;
  stop.request_stop();
  // The stop is requested before the call, and no check is given, so the exception must come from
  // the token being looked at inside adopt().
  EXPECT_THROW(EngineFeed::adopt(item(), page_, state_, testing::runtimesAt(runtimes_), nullptr,
                                 stop.get_token()),
               CancellationError);
  EXPECT_TRUE(state_.current().records.empty());
}

}  // namespace
}  // namespace ombrel
