/*
 * Checks that a memo computes its answer once and again only after its stamp has changed. The
 * stamp joins the stamps of fixed paths under a data root, one stamp for each engine folder, and a
 * generation that all memos share and invalidate() moves. The fixture hands the memo a computation
 * that counts its runs; the tests change something on disk, ask again and compare the count. The
 * last test turns to the process-wide memo and its tie to the data root.
 */
#include "engine/runtime_memo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// A memo of a temporary data root whose computation counts its runs.
class RuntimeMemoTest : public ::testing::Test {
 protected:
  // The computation reads answer when it runs, so changing answer between two calls shows whether
  // the second was remembered or computed.
  std::optional<std::string> ask() {
    return memo.value([this]() -> std::optional<std::string> {
      ++computations;
      return answer;
    });
  }
  fs::path path(const fs::path& relative) const { return root / relative; }

  // Must stay declared before memo, which is built from its path, and so it also outlives memo.
  TempDir root;
  RuntimeMemo memo{root.path()};
  int computations = 0;
  std::optional<std::string> answer = "1.0";
};

TEST_F(RuntimeMemoTest, NothingChangedComputesOnce) {
  EXPECT_EQ(ask(), "1.0");
  answer = "2.0";
  EXPECT_EQ(ask(), "1.0");
  EXPECT_EQ(computations, 1);
  // Of the two requests one was computed and one was answered from memory.
  EXPECT_EQ(memo.stats(), (RuntimeMemo::Stats{1, 1}));
}

// The memo has to tell "asked, and there is none" from "not asked yet"; otherwise an empty answer
// would be computed each time.
TEST_F(RuntimeMemoTest, AnAbsentAnswerIsRememberedToo) {
  answer = std::nullopt;
  EXPECT_EQ(ask(), std::nullopt);
  EXPECT_EQ(ask(), std::nullopt);
  EXPECT_EQ(computations, 1);
}

struct Change {
  const char* name;
  // Makes one change under the given root, which already holds settings.json and the engine 1.0
  // with its manifest.
  std::function<void(const fs::path& root)> apply;
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

// Uses WithParamInterface because the fixture already derives from Test; TestWithParam would bring
// in a second Test base.
class RuntimeMemoChange : public RuntimeMemoTest, public ::testing::WithParamInterface<Change> {};

TEST_P(RuntimeMemoChange, MakesTheNextRequestComputeOnce) {
  fs::create_directories(path("runtimes/1.0"));
  writeFile(path("runtimes/1.0/runtime.json"), "{}");
  writeFile(path("settings.json"), "{}");
  // Run one. The request after the change is run two, and the third finds nothing new, which gives
  // 2.
  ask();
  GetParam().apply(root.path());
  ask();
  ask();
  EXPECT_EQ(computations, 2);
}

// Rewrites go from "{}" to "{ }", so the size changes from 2 to 3 bytes and the change shows even
// where file times are coarse. An engine folder counts as soon as it exists, without a
// runtime.json.
INSTANTIATE_TEST_SUITE_P(
    Files, RuntimeMemoChange,
    ::testing::Values(
        Change{"settingsSaved", [](const fs::path& r) { writeFile(r / "settings.json", "{ }"); }},
        Change{"settingsRemoved", [](const fs::path& r) { fs::remove(r / "settings.json"); }},
        Change{"backupOnly", [](const fs::path& r) { writeFile(r / "settings.json.bak", "{}"); }},
        Change{"feedIndex", [](const fs::path& r) { writeFile(r / "feeds/index.fix1", "x"); }},
        Change{"historyFolder",
               [](const fs::path& r) { fs::create_directories(r / "feeds/feeds/v1/history"); }},
        Change{"emptyEngineFolder",
               [](const fs::path& r) { fs::create_directories(r / "runtimes/2.0"); }},
        Change{"engineFolderRemoved",
               [](const fs::path& r) { fs::remove_all(r / "runtimes/1.0"); }},
        Change{"manifestTouched",
               [](const fs::path& r) { writeFile(r / "runtimes/1.0/runtime.json", "{ }"); }},
        Change{"invalidated", [](const fs::path&) { RuntimeMemo::invalidate(); }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(RuntimeMemoTest, FilesItDoesNotStampChangeNothing) {
  // Made before the first request, since a new engine folder would itself change the stamp.
  fs::create_directories(path("runtimes/1.0/bin"));
  ask();
  writeFile(path("feeds/state.json"), "{}");
  writeFile(path("runtimes/1.0/bin/wine"), "x");
  writeFile(path("library.json"), "{}");
  ask();
  EXPECT_EQ(computations, 1);
}

TEST_F(RuntimeMemoTest, InvalidateMovesTheGenerationEveryMemoShares) {
  TempDir otherRoot;
  RuntimeMemo other(otherRoot.path());
  // Other tests in the same process may have moved the counter, so only differences are compared.
  std::int64_t before = RuntimeMemo::generation();
  RuntimeMemo::Stamp stamp = other.stamp();
  RuntimeMemo::invalidate();
  EXPECT_EQ(RuntimeMemo::generation(), before + 1);
  EXPECT_EQ(other.stamp().generation, stamp.generation + 1);
  EXPECT_EQ(memo.stamp().generation, before + 1);
}

TEST_F(RuntimeMemoTest, StampsTheFilesOfItsOwnRoot) {
  writeFile(path("settings.json"), "{}");
  fs::create_directories(path("runtimes/1.0"));
  fs::create_directories(path("runtimes/2.0"));
  writeFile(path("runtimes/1.0/runtime.json"), "{}");
  RuntimeMemo::Stamp stamp = memo.stamp();
  // The five fixed paths keep their places whether or not they exist; an absent one is an empty
  // value, as at index 1.
  ASSERT_EQ(stamp.files.size(), 5u);
  EXPECT_EQ(stamp.files[0], FileStamp::of(path("settings.json")));
  EXPECT_EQ(stamp.files[1], std::nullopt);
  EXPECT_EQ(stamp.files[4], FileStamp::of(path("runtimes")));
  EXPECT_EQ(stamp.engines.size(), 2u);
  EXPECT_EQ(stamp.engines.at("1.0"), FileStamp::of(path("runtimes/1.0/runtime.json")));
  // An engine folder without a manifest keeps its key with an empty value, which sets it apart
  // from a folder that is not there.
  EXPECT_EQ(stamp.engines.at("2.0"), std::nullopt);
}

TEST_F(RuntimeMemoTest, EngineVersionUsesTheComputationSet) {
  // Without a computation there is no answer, and this emptiness does not stand in the way of the
  // one set below.
  EXPECT_EQ(memo.engineVersion(), std::nullopt);
  EXPECT_EQ(memo.engineFolder(), std::nullopt);
  memo.setComputation([this]() -> std::optional<std::string> {
    ++computations;
    return answer;
  });
  EXPECT_EQ(memo.engineVersion(), "1.0");
  // The path is formed from the version alone: no such folder was made under this root.
  EXPECT_EQ(memo.engineFolder(), root.path() / "runtimes" / "1.0");
  EXPECT_EQ(computations, 1);
  // engineVersion and value share the one remembered answer.
  EXPECT_EQ(ask(), "1.0");
  EXPECT_EQ(computations, 1);
}

// The first run moves the generation while it computes, so its answer is already out of date and
// the second request runs again. That run invalidates nothing, so the third is answered from
// memory: 2 runs.
TEST_F(RuntimeMemoTest, AComputationThatInvalidatesSettlesAfterOneMoreRun) {
  bool record = true;
  auto compute = [&]() -> std::optional<std::string> {
    ++computations;
    if (record) {
      record = false;
      RuntimeMemo::invalidate();
    }
    return answer;
  };
  memo.value(compute);
  memo.value(compute);
  memo.value(compute);
  EXPECT_EQ(computations, 2);
}

TEST(RuntimeMemoShared, AResetMemoIsOfTheDataRootOfThatMoment) {
  testing::TempDataRoot first;
  // Starts the test with no shared memo, so that shared() has to make one for the root of this
  // moment.
  auto scope = RuntimeMemo::sharedHolder().override(nullptr);
  const std::shared_ptr<RuntimeMemo> before = RuntimeMemo::shared();
  EXPECT_EQ(before->root(), first.path());
  {
    testing::TempDataRoot second;
    // The memo made first stays bound to its root until it is reset.
    EXPECT_EQ(RuntimeMemo::shared(), before);
    // With the holder emptied, the next shared() makes a new memo, this time for the second root.
    RuntimeMemo::sharedHolder().set(nullptr);
    EXPECT_EQ(RuntimeMemo::shared()->root(), second.path());
  }
}

}  // namespace
}  // namespace ombrel
