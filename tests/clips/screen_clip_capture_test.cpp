/*
 * Checks the service around the replay engine: it makes an engine when a recording starts, ends
 * the previous one first, brings events and save results to the main queue and clears unfinished
 * files from the clips folder. Engines are made by a factory the test supplies, over the same kind
 * of fakes as the engine's own tests. The main queue is drained by hand, which shows that nothing
 * is delivered before that.
 */
#include "clips/screen_clip_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "capture_fakes.h"

namespace ombrel {
namespace {

// The service is the last member and so is destroyed first, while the fakes its engine factory
// refers to still exist.
struct Service {
  std::shared_ptr<testing::FakeCapture> capture = std::make_shared<testing::FakeCapture>();
  testing::FakeEncoders encoders;
  testing::ManualScheduler scheduler;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  int enginesMade = 0;
  // For each engine made, whether another engine's stream was still recording then.
  std::vector<bool> streamLiveAtMake;
  ScreenClipCapture service{{main,
                             [this](const ClipTarget& target, const ClipCaptureSettings& settings,
                                    ReplayEngine::Emit emit) {
                               ++enginesMade;
                               {
                                 // Runs while the service is making an engine. A stream still
                                 // current at this moment would mean that two engines overlap.
                                 std::scoped_lock guard(capture->lock);
                                 streamLiveAtMake.push_back(capture->current != nullptr);
                               }
                               ReplayEngine::Dependencies dependencies;
                               dependencies.capture = capture;
                               dependencies.makeEncoder = encoders.factory();
                               dependencies.after = scheduler.scheduler();
                               return std::make_unique<ReplayEngine>(target, settings,
                                                                     std::move(emit), dependencies);
                             },
                             {},
                             {}}};

  ClipSaveResult save(int seconds) {
    std::optional<ClipSaveResult> result;
    // The saves in these tests end in an error before a file matters, so the path need not exist.
    service.save(seconds, "/nonexistent/clip.mp4", [&](ClipSaveResult r) { result = std::move(r); });
    // The answer arrives through the main queue, so this thread has to drain it. Waiting stops
    // after 200 rounds of at most 50 milliseconds, about 10 seconds.
    for (int i = 0; i < 200 && !result; ++i) {
      main->waitForWork(std::chrono::milliseconds(50));
      main->drain();
    }
    EXPECT_TRUE(result);
    return result ? *result : ClipSaveResult(0.0);
  }
};

ClipSaveError::Kind kindOf(const ClipSaveResult& result) {
  EXPECT_TRUE(std::holds_alternative<ClipSaveError>(result));
  return std::get<ClipSaveError>(result).kind();
}

TEST(ScreenClipCapture, ItRemovesWhatKilledSavesLeftInTheClipsFolder) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("clips-leftovers-" + std::to_string(::getpid()));
  const fs::path game = root / "clips" / "Game";
  fs::create_directories(game);
  std::ofstream(game / ".Game 2026-12-07 at 20.31.05.mp4.partial") << "half a clip";
  std::ofstream(game / "Game 2026-12-07 at 20.30.00.mp4") << "a whole clip";
  {
    // Nothing is started on this service: making it with a folder is enough to set off the
    // clearing.
    ScreenClipCapture service{{nullptr, {}, {}, root / "clips"}};
    // The removal may still be going on when the constructor returns, so the test polls, for about
    // 10 seconds at most.
    for (int i = 0; i < 200 && fs::exists(game / ".Game 2026-12-07 at 20.31.05.mp4.partial"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  EXPECT_FALSE(fs::exists(game / ".Game 2026-12-07 at 20.31.05.mp4.partial"));
  EXPECT_TRUE(fs::exists(game / "Game 2026-12-07 at 20.30.00.mp4"));
  fs::remove_all(root);
}

TEST(ScreenClipCapture, IdleItSavesNothingAndRemembersNothing) {
  Service s;
  EXPECT_EQ(kindOf(s.save(30)), ClipSaveError::Kind::notRecording);
  // Without an engine, new settings, a new target and a stop have nothing to act on and must not
  // create one.
  s.service.update(ClipCaptureSettings(ClipLength::s120, ClipQuality::high));
  s.service.update(ClipTarget{});
  s.service.stop();
  EXPECT_EQ(s.enginesMade, 0);
  EXPECT_EQ(s.service.engine(), nullptr);
}

TEST(ScreenClipCapture, AStartReplacesTheEngineAndEventsArriveOnTheMainQueue) {
  Service s;
  s.capture->shown.displays = {{1, {0, 0, 1920, 1080}}};
  s.capture->shown.windows = {{7, 1, std::string("a.exe"), {0, 0, 1920, 1080}, 0, true, true}};
  std::vector<std::string> heard;
  s.service.start(ClipTarget{"a", "A", {1}, {}, {}}, {}, [&](const ClipCaptureEvent&) { heard.push_back("a"); });
  // The order matters: the first drain lets the engine schedule its look, the scheduler runs it,
  // and the second drain lets the event be said.
  s.service.engine()->drain();
  s.scheduler.run(0);
  s.service.engine()->drain();
  EXPECT_TRUE(heard.empty()) << "nothing reaches the controller off the main thread";
  s.main->drain();
  EXPECT_EQ(heard, std::vector<std::string>{"a"});
  ASSERT_NE(s.capture->current, nullptr) << "the first engine records";
  // The only window belongs to process 1, so the second target has nothing to record. Its engine
  // exists with an empty ring, which is why a save then says nothingYet, while after the stop it
  // says notRecording.
  s.service.start(ClipTarget{"b", "B", {2}, {}, {}}, {}, [&](const ClipCaptureEvent&) { heard.push_back("b"); });
  EXPECT_EQ(s.enginesMade, 2);
  // The old engine ended, its stream stopped, before the new one was made.
  EXPECT_EQ(s.streamLiveAtMake, (std::vector<bool>{false, false}));
  EXPECT_EQ(s.capture->stops, 1);
  EXPECT_EQ(kindOf(s.save(30)), ClipSaveError::Kind::nothingYet);
  s.service.stop();
  EXPECT_EQ(kindOf(s.save(30)), ClipSaveError::Kind::notRecording);
}

}  // namespace
}  // namespace ombrel
