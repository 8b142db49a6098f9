// A performance capture armed from the model, through a real play of a windowed Windows
// program with Debian's Wine under Xvfb: the capture folder is made when the game appears and
// finished when it ends. Debian's Wine has no overlay and no graphics layer writing frame
// lines, so the capture ends with no frames, and says so once in the event log. Skipped where
// wine64 or Xvfb is missing.
#include <gtest/gtest.h>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "model/play_fixture.h"
#include "play/capture_recorder.h"
#include "play/frame_statistics.h"
#include "support/logged_events.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

class CaptureWineTest : public PlayTest {};

TEST_F(CaptureWineTest, AnArmedCaptureRunsThroughAPlayAndEndsWithNoFrames) {
  if (const std::string skip = useRealPlay(); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(HasFailure());
  const std::string id = "user:probe";
  const std::optional<Game> probe = probeModel(id, "8");
  ASSERT_TRUE(probe);
  const Game game = *probe;
  model->makeRecorder = PerformanceCapture::recorders();

  model->setGameSetting(GameSettingKey::recordPerformance, GameSettingValue::boolean(true), id);
  ASSERT_TRUE(model->armedCaptures.contains(id));
  ASSERT_TRUE(playUntilShown(game));
  ASSERT_TRUE(model->captures.contains(id));
  const fs::path capture = model->captures.at(id)->folder();
  EXPECT_EQ(capture.parent_path(), PerformanceCapture::root());
  EXPECT_TRUE(fs::exists(capture / "recording.json"));
  ASSERT_TRUE(pollUntilExited(id));

  EXPECT_FALSE(model->captures.contains(id));
  EXPECT_EQ(model->performanceResult.get(), id);
  EXPECT_FALSE(fs::exists(capture / "recording.json"));
  EXPECT_EQ(PerformanceCapture::captures(id), std::vector<fs::path>{capture});
  const std::optional<PerformanceCapture::Summary> summary = PerformanceCapture::summary(capture);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->source, "none");
  EXPECT_EQ(summary->frames, 0);
  EXPECT_TRUE(fs::exists(capture / "frames.log"));
  EXPECT_EQ(PerformanceCapture::timeline(capture, {}), PerformanceCapture::Timeline{});
  EXPECT_EQ(loggedEvents("perf", "capture.no-frames").size(), 1u);

  endSession(Bottle(BottleID::games()));
}

}  // namespace
}  // namespace ombrel::testing
