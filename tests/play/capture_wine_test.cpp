// A performance capture armed from the model, through a real play of a windowed Windows
// program with Debian's Wine under Xvfb: the capture folder is made when the game appears and
// finished when it ends. Debian's Wine has no overlay and no graphics layer writing frame
// lines, so the capture ends with no frames, and says so once in the event log. Skipped where
// wine64 or Xvfb is missing.
#include <gtest/gtest.h>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "model/play_fixture.h"
#include "platform/process.h"
#include "play/capture_recorder.h"
#include "play/frame_statistics.h"
#include "support/debian_wine.h"
#include "support/logged_events.h"
#include "support/xvfb.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

class CaptureWineTest : public PlayTest {};

TEST_F(CaptureWineTest, AnArmedCaptureRunsThroughAPlayAndEndsWithNoFrames) {
  std::string why;
  auto shared = sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  XvfbSession server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  useTheMachine();
  ASSERT_TRUE(useEngine(shared->folder));
  const std::string id = "user:probe";
  const fs::path folder = *Paths::runtime("debian-wine");
  const Bottle bottle(BottleID::games());
  const std::optional<Game> probe = windowProbe(bottle, id, "8", why);
  ASSERT_TRUE(probe) << why;
  const Game game = *probe;
  makePlayModel();
  model->makeRecorder = PerformanceCapture::recorders();
  model->starters.pollEvery = std::chrono::milliseconds(200);
  model->engineReady.set(true);
  model->library.set(GameLibrary({game}));

  model->setGameSetting(GameSettingKey::recordPerformance, GameSettingValue::boolean(true), id);
  ASSERT_TRUE(model->armedCaptures.contains(id));
  model->start(game);
  ASSERT_TRUE(pollUntil([&] { return model->playingSince->contains(id); }, std::chrono::minutes(2)))
      << "the program never showed up in the snapshot";
  ASSERT_TRUE(model->captures.contains(id));
  const fs::path capture = model->captures.at(id)->folder();
  EXPECT_EQ(capture.parent_path(), PerformanceCapture::root());
  EXPECT_TRUE(fs::exists(capture / "recording.json"));
  ASSERT_TRUE(settleLaunch(id, nullptr, false, std::chrono::seconds(30)));
  ASSERT_TRUE(
      pollUntil([&] { return !model->playingSince->contains(id); }, std::chrono::minutes(1)))
      << "the program's exit was never seen";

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

  Process::start(
      {.executable = folder / "bin/wineserver",
       .arguments = {"-k"},
       .environment = bottle.environment(folder, Preferences{}, BottleServices::fromShared())})
      .wait();
}

}  // namespace
}  // namespace ombrel::testing
