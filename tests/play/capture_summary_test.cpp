/*
 * Checks the JSON form of a capture summary: what an empty one writes, what reading tolerates, and
 * that a summary computed from fixture logs survives encoding and decoding unchanged.
 */
#include "play/capture_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "play/frame_statistics.h"
#include "play/hud_lines.h"
#include "support/test_support.h"

namespace ombrel::PerformanceCapture {
namespace {

TEST(CaptureSummary, EmptySummaryWritesEveryKey) {
  const std::optional<std::string> text = Summary::empty().encoded();
  ASSERT_TRUE(text);
  const nlohmann::json written = nlohmann::json::parse(*text);
  // Unknown values are written as null, not left out, so the key count holds even with nothing
  // captured.
  EXPECT_EQ(written.size(), 35u);
  int nulls = 0;
  for (const auto& [key, value] : written.items()) nulls += value.is_null() ? 1 : 0;
  EXPECT_EQ(nulls, 20);
  EXPECT_EQ(written["source"], "none");
  EXPECT_EQ(written["schema"], 1);
  // Pretty-printed with the keys in their text order.
  EXPECT_EQ(text->substr(0, 22), "{\n  \"avg_fps\": null,\n ");
}

TEST(CaptureSummary, ReadsLeniently) {
  struct Case {
    const char* text;
    std::optional<Summary> expected;
  };
  // A value of the wrong type falls back to the empty summary's, while the valid schema beside it
  // is kept.
  Summary schema2 = Summary::empty();
  schema2.schema = 2;
  // Extra keys and a null pid change nothing; only text that isn't a JSON object gives no summary.
  Summary keptFrames = Summary::empty();
  keptFrames.frames = 40;
  keptFrames.avgFPS = 59.5;
  const Case cases[] = {
      {"{}", Summary::empty()},
      {R"({"schema": 2, "frames": "many"})", schema2},
      {R"({"frames": 40, "avg_fps": 59.5, "processes": [{"pid": 1, "process": "a"}]})",
       keptFrames},
      {R"({"frames": 40, "avg_fps": 59.5, "pid": null, "unknown": [1]})", keptFrames},
      {"[]", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Summary::decoded(c.text), c.expected) << c.text;
}

TEST(CaptureSummary, RoundTripsARecordedCapture) {
  Options options;
  // Without a skipped warm-up, all twelve frames of the short fixture count.
  options.skipSeconds = 0;
  const Summary made =
      summary(testing::sourceDir() / "tests/fixtures/capture/per-frame", options);
  ASSERT_EQ(made.frames, 12);
  const std::optional<std::string> text = made.encoded();
  ASSERT_TRUE(text);
  EXPECT_EQ(Summary::decoded(*text), made);

  Summary broken = made;
  // JSON has no NaN or infinity, so encoding the whole summary must fail.
  broken.avgFPS = std::nan("");
  EXPECT_FALSE(broken.encoded());
  // Finite again, so the infinite seconds alone cause the second refusal.
  broken.avgFPS = 60;
  broken.seconds = HUGE_VAL;
  EXPECT_FALSE(broken.encoded());
}

}  // namespace
}  // namespace ombrel::PerformanceCapture
