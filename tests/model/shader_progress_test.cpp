/*
 * Checks the counts behind the shader progress display. ShaderProgress::make turns the number
 * still to prepare and the number learned into ready-of-learned, or nothing; learnedIn reads the
 * learned number from pipelines/summary.json in a cache folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/shader_progress.h"
#include "support/test_support.h"

namespace ombrel::testing {
namespace {

TEST(ShaderProgress, ReadyOfLearnedOnlyWhileSomethingIsLeftToPrepare) {
  struct Case {
    std::int64_t gettingReady;
    std::int64_t learned;
    std::optional<ShaderProgress> made;
    double fraction;
  };
  // Ready is learned less what is left: 10 - 3 = 7, a fraction of 0.7. What is left must lie
  // between 1 and learned; when both are equal there is progress of 0, not none.
  for (const Case& c : std::vector<Case>{
           {3, 10, ShaderProgress{7, 10}, 0.7},
           {150, 2000, ShaderProgress{1850, 2000}, 0.925},
           {10, 10, ShaderProgress{0, 10}, 0},
           {1, 1, ShaderProgress{0, 1}, 0},
           // Nothing left, or more left than learned (the cache was cleared since).
           {0, 10, std::nullopt, 0},
           {-2, 10, std::nullopt, 0},
           {150, 100, std::nullopt, 0},
           {1, 0, std::nullopt, 0},
       }) {
    SCOPED_TRACE(std::to_string(c.gettingReady) + " of " + std::to_string(c.learned));
    const std::optional<ShaderProgress> made = ShaderProgress::make(c.gettingReady, c.learned);
    EXPECT_EQ(made, c.made);
    if (made) {
      EXPECT_DOUBLE_EQ(made->fraction(), c.fraction);
    }
  }
  // Built directly, past make's checks: a total of zero or less gives 0 and never a division by
  // it.
  EXPECT_EQ((ShaderProgress{0, 0}).fraction(), 0);
  EXPECT_EQ((ShaderProgress{3, -1}).fraction(), 0);
}

TEST(ShaderProgress, LearnedComesFromTheCachesPipelineSummary) {
  const TempDir cache;
  // An empty folder and a missing one both give no number.
  EXPECT_EQ(ShaderProgress::learnedIn(cache.path()), std::nullopt);
  EXPECT_EQ(ShaderProgress::learnedIn(cache / "missing"), std::nullopt);
  std::filesystem::create_directories(cache / "pipelines");
  struct Case {
    const char* summary;
    std::optional<std::int64_t> learned;
  };
  // A summary of the right format without "learned" counts as 0, which differs from no number:
  // another format, JSON cut short and an empty file give that.
  for (const Case& c : std::vector<Case>{
           {R"({"format": "ombrel-pipeline-cache", "learned": 2000, "ready": 1850})", 2000},
           {R"({"format": "ombrel-pipeline-cache", "ready": 4})", 0},
           {R"({"format": "another-cache", "learned": 2000})", std::nullopt},
           {R"({"format": "ombrel-pipeline-cache", "learned": 20)", std::nullopt},
           {"", std::nullopt},
       }) {
    SCOPED_TRACE(c.summary);
    writeFile(cache / "pipelines" / "summary.json", c.summary);
    EXPECT_EQ(ShaderProgress::learnedIn(cache.path()), c.learned);
  }
}

}  // namespace
}  // namespace ombrel::testing
