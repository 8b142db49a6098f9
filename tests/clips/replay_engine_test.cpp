#include "clips/replay_engine.h"

#include <gtest/gtest.h>

#include <future>

#include "capture_fakes.h"

namespace ombrel {
namespace {

using testing::FakeCapture;
using testing::FakeEncoders;
using testing::ManualScheduler;

// The engine's callbacks capture this fixture and use its clock, lock and event list, so the
// engine has to end before those members do. A test that needs a second engine calls TearDown
// itself and clears the events. The capture, the encoders and the scheduler live on with whatever
// they counted or still hold.
class ReplayEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_->shown.displays = {{1, {0, 0, 1920, 1080}}};
  }
  void TearDown() override { engine_.reset(); }

  // Replaces the whole window list, under the lock because the engine may be reading it from its
  // queue. The default process 42 is the one in the target that make() builds, so another number
  // is a stranger's window. The engine notices the change only on a look the test runs.
  void showWindow(ScreenRect frame, std::int32_t pid = 42) {
    std::scoped_lock guard(capture_->lock);
    capture_->shown.windows = {{7, pid, std::string("game.exe"), frame, 0, true, true}};
  }
  // After this the engine is started but has not looked for a window: that look waits in the
  // scheduler until run(0). Settings have to be put in the fakes before that run, not before this
  // call.
  void make(ClipQuality quality = ClipQuality::standard, int seconds = 30) {
    ReplayEngine::Dependencies dependencies;
    dependencies.capture = capture_;
    dependencies.makeEncoder = encoders_.factory();
    dependencies.after = scheduler_.scheduler();
    dependencies.hostTime = [this] { return now_.load(); };
    engine_ = std::make_unique<ReplayEngine>(
        ClipTarget{"g", "Game", {42}, {}, Date::fromUnixSeconds(1)}, ClipCaptureSettings(seconds, quality),
        [this](const ClipCaptureEvent& event) {
          // Events come from the engine's queue while the test reads the list from its own thread.
          std::scoped_lock guard(eventsLock_);
          events_.push_back(event);
        },
        std::move(dependencies));
    engine_->start();
    engine_->drain();
  }
  // Runs the scheduled work of that delay on the engine's queue and waits for it.
  int run(double delay) {
    // Work is picked by the delay it was scheduled with, not by time passed. run(5) does not move
    // now_, so a test in which elapsed time matters sets the clock first.
    const int ran = scheduler_.run(delay);
    settle();
    return ran;
  }
  // Work the queue's own work queued (the encoder's answers) has run too.
  void settle() {
    engine_->drain();
    engine_->drain();
  }
  void picture(double time, int width = 1920, int height = 1080) {
    // A fatal assertion in a helper leaves only the helper, so without a stream the test goes on
    // with no picture delivered. The time given is on the stream's clock, which need not agree
    // with now_.
    ASSERT_TRUE(capture_->current);
    capture_->current->handlers.picture(NV12Picture::make(width, height), time);
    settle();
  }
  std::vector<ClipCaptureEvent> events() {
    std::scoped_lock guard(eventsLock_);
    return events_;
  }
  // Blocks until the engine has answered, which is also what lets the callback hold the promise by
  // reference. An engine that never answered would hang the test here instead of failing it.
  ReplayEngine::Snapshot snapshot(int seconds) {
    std::promise<ReplayEngine::Snapshot> answer;
    engine_->snapshot(seconds, [&](ReplayEngine::Snapshot s) { answer.set_value(std::move(s)); });
    return answer.get_future().get();
  }

  std::shared_ptr<FakeCapture> capture_ = std::make_shared<FakeCapture>();
  FakeEncoders encoders_;
  ManualScheduler scheduler_;
  // Host time in seconds. Atomic because the engine can read it on its queue while a test sets it.
  std::atomic<double> now_{100};
  std::mutex eventsLock_;
  std::vector<ClipCaptureEvent> events_;
  std::unique_ptr<ReplayEngine> engine_;
};

TEST_F(ReplayEngineTest, WithoutAWindowItWaitsOnceAndLooksEveryThreeSeconds) {
  make();
  run(0);
  EXPECT_EQ(events(), std::vector{ClipCaptureEvent::waitingForWindow()});
  // One look was waiting and it scheduled one successor, so the next run finds exactly one again.
  // A higher count would mean that looks pile up.
  EXPECT_EQ(run(3), 1);
  EXPECT_EQ(run(3), 1);
  EXPECT_EQ(events().size(), 1u) << "the same event is never said twice in a row";
  EXPECT_TRUE(capture_->starts.empty());
}

TEST_F(ReplayEngineTest, AGameWindowUnderTheLeastSizeIsSaidToBeTooSmall) {
  struct Case {
    const char* name;
    ScreenRect frame;
    std::int32_t pid;
    bool onScreen;
    ClipCaptureEvent said;
  };
  // Grown to a size that is recorded, the window is taken on the next look. (First: the
  // scheduler keeps the looks of the engines the cases below end.)
  showWindow({0, 0, 300, 100});
  make();
  run(0);
  // The smallest size taken: the width has to be above 400, while a height of 200 is enough. The
  // cases below miss one of the two by the least amount, with 400 wide and 199 high.
  showWindow({0, 0, 401, 200});
  run(3);
  EXPECT_EQ(events(), (std::vector{ClipCaptureEvent::windowTooSmall(), ClipCaptureEvent::recording()}));
  ReplayEngineTest::TearDown();
  events_.clear();
  capture_->starts.clear();

  // Size is judged only for a window that is on screen and belongs to the target's process. The
  // last two cases are as small as can be refused on size, yet they are reported as no window at
  // all.
  const Case cases[] = {
      {"exactly 400 wide", {0, 0, 400, 300}, 42, true, ClipCaptureEvent::windowTooSmall()},
      {"not 200 high", {0, 0, 640, 199}, 42, true, ClipCaptureEvent::windowTooSmall()},
      {"small and hidden", {0, 0, 300, 100}, 42, false, ClipCaptureEvent::waitingForWindow()},
      {"another program's", {0, 0, 300, 100}, 99, true, ClipCaptureEvent::waitingForWindow()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::scoped_lock guard(capture_->lock);
      capture_->shown.windows = {{7, c.pid, std::string("other.exe"), c.frame, 0, c.onScreen, true}};
    }
    // A new engine for each case, since one engine does not repeat the event it said last and two
    // cases in a row expect the same one.
    make();
    run(0);
    EXPECT_EQ(events(), std::vector{c.said});
    EXPECT_TRUE(capture_->starts.empty());
    ReplayEngineTest::TearDown();
    events_.clear();
  }
}

TEST_F(ReplayEngineTest, WithoutADisplayItSaysSoOnceAndLooksNoMore) {
  const ClipCaptureEvent said = ClipCaptureEvent::stopped(
      ClipStopReason::failed("Clips need an X11 display, and none can be reached."));
  // The fake raises this when the engine asks what is on the screen, so the failure comes before
  // there is any stream.
  capture_->contentError =
      std::make_exception_ptr(ScreenCaptureError::noDisplay("The X display can't be opened."));
  make();
  run(0);
  EXPECT_EQ(events(), std::vector{said});
  // The 0.5 second entry is the check that repeats a still picture. It is pending from the start,
  // with or without a stream, so it is what remains when no look is scheduled.
  EXPECT_EQ(scheduler_.delays(), std::vector<double>{0.5}) << "no look in 3 seconds, nor ever";

  // A stream whose display went away stops the same way, without the back-off.
  ReplayEngineTest::TearDown();
  events_.clear();
  capture_->contentError = nullptr;
  showWindow({0, 0, 1920, 1080});
  make();
  run(0);
  capture_->current->handlers.stopped(
      std::make_exception_ptr(ScreenCaptureError::noDisplay("The X display can't be opened.")));
  engine_->drain();
  EXPECT_EQ(events().back(), said);
  const auto delays = scheduler_.delays();
  // Counts the one-second entries instead of comparing the whole list, because the scheduler still
  // holds work of the engine that ended above.
  EXPECT_EQ(std::count(delays.begin(), delays.end(), 1.0), 0) << "no retry after a second";
}

TEST_F(ReplayEngineTest, AWindowThatCoversItsDisplayRecordsTheWholeDisplay) {
  // Half a unit short on both sides still counts as covering the 1920 by 1080 display, so no
  // source rectangle is set. The light quality then scales by 720 / 1080, which turns a width of
  // 1920 into 1280.
  showWindow({0, 0, 1919.5, 1079.5});
  make(ClipQuality::light);
  run(0);
  ASSERT_EQ(capture_->starts.size(), 1u);
  const ScreenStreamConfig& config = capture_->starts[0];
  EXPECT_FALSE(config.source);
  EXPECT_EQ(config.width, 1280);
  EXPECT_EQ(config.height, 720);
  EXPECT_EQ(config.frameRate, 60);
  EXPECT_EQ(config.apps, std::set<std::int32_t>{42});
  EXPECT_EQ(events(), std::vector{ClipCaptureEvent::recording()});
  EXPECT_EQ(encoders_.made, 1);
  // While it records, the engine looks again after 5 seconds, not after the 3 it uses while
  // waiting for a window.
  EXPECT_EQ(scheduler_.delays(), (std::vector<double>{0.5, 5}));
}

TEST_F(ReplayEngineTest, ASizeChangeIsTakenOnTheSecondLookThatSeesIt) {
  showWindow({100, 100, 1280, 720});
  make();
  run(0);
  ASSERT_EQ(capture_->starts.size(), 1u);
  EXPECT_EQ(capture_->starts[0].source, (ScreenRect{100, 100, 1280, 720}));
  EXPECT_EQ(capture_->starts[0].width, 1280) << "never enlarged";
  // Two frames go into the ring so that the count of 0 further down can only come from the ring
  // starting over.
  picture(1.0, 1280, 720);
  picture(1.1, 1280, 720);

  showWindow({100, 100, 1300, 730});  // under 8 percent
  // 1300 against 1280 is 1.6 percent and 730 against 720 is 1.4. A change this small moves the
  // captured rectangle and leaves the encoder, and with it the ring, alone.
  run(5);
  EXPECT_EQ(encoders_.made, 1);
  ASSERT_EQ(capture_->current->updates.size(), 1u) << "the new rectangle, scaled into the old size";
  EXPECT_EQ(capture_->current->updates[0].width, 1280);

  // A quarter larger on both sides, well over the limit. The size becomes pending and has to be
  // seen again unchanged, so a window still being resized does not cost a new encoder and an
  // emptied ring on every look.
  showWindow({0, 0, 1600, 900});
  run(5);
  EXPECT_EQ(encoders_.made, 1) << "first sight only records the pending size";
  EXPECT_EQ(capture_->current->updates.back().width, 1280);
  showWindow({0, 0, 1700, 950});
  run(5);
  EXPECT_EQ(encoders_.made, 1) << "a different size replaces the pending one";
  run(5);
  EXPECT_EQ(encoders_.made, 2);
  EXPECT_EQ(capture_->current->updates.back().width, 1700);
  EXPECT_EQ(capture_->current->updates.back().height, 950);
  EXPECT_EQ(engine_->figures().ringFrames, 0) << "the ring starts over at the new size";
  // Pictures grabbed before the change can still arrive after it. The new encoder expects 1700 by
  // 950, so size decides here even though the time is newer than anything before.
  picture(2.0, 1280, 720);
  EXPECT_EQ(engine_->figures().ringFrames, 0) << "a picture of the old size is dropped";
  picture(2.1, 1700, 950);
  EXPECT_EQ(engine_->figures().ringFrames, 1);
}

TEST_F(ReplayEngineTest, TheGrabWatchesTheGamesWindow) {
  showWindow({100, 100, 1280, 720});
  make();
  run(0);
  ASSERT_EQ(capture_->starts.size(), 1u);
  EXPECT_EQ(capture_->starts[0].window, 7u);
  {
    std::scoped_lock guard(capture_->lock);
    // Only the id changes, the frame stays the same, so the update below can have no other cause.
    capture_->shown.windows[0].id = 9;
  }
  run(5);
  ASSERT_EQ(capture_->current->updates.size(), 1u) << "the game's new window is watched instead";
  EXPECT_EQ(capture_->current->updates[0].window, 9u);
}

TEST_F(ReplayEngineTest, DroppedFramesStepDownToThirtyASecondThenTo720p) {
  showWindow({0, 0, 1920, 1080});
  make();
  run(0);
  ASSERT_EQ(capture_->starts.size(), 1u);
  EXPECT_EQ(capture_->starts[0].frameRate, 60);
  picture(100.0);
  picture(100.1);
  // Without this look there would be no earlier count to compare with, and the drops set below
  // would have no span to be measured over.
  run(5);  // the first look after the start only counts from here

  // 5 seconds at 60: 300 pictures; 20 refused by the encoder and 11 missed by the grab is
  // more than one in ten.
  now_ = 105;
  // The two counts come from different places, the encoder and the stream, and are added: 20 + 11
  // = 31, just over the 30 that a tenth of 300 allows. Neither would be enough alone.
  encoders_.dropped = 20;
  capture_->current->missed = 11;
  run(5);
  ASSERT_EQ(capture_->current->updates.size(), 1u);
  EXPECT_EQ(capture_->current->updates[0].frameRate, 30);
  EXPECT_EQ(capture_->current->updates[0].width, 1920) << "same size";
  EXPECT_EQ(encoders_.made, 1);
  EXPECT_EQ(events().back(), ClipCaptureEvent::recording(ClipStep::halfRate));
  // Halving the rate keeps the picture size, so the encoder and its frames stay usable. The next
  // step changes the size and therefore needs a second encoder.
  EXPECT_EQ(engine_->figures().ringFrames, 2) << "the replay so far is kept";

  // A quiet span changes nothing; the counts are taken since the last look.
  now_ = 110;
  run(5);
  EXPECT_EQ(capture_->current->updates.size(), 1u);

  now_ = 115;
  // The count is a running total: 36 less the 20 already seen is 16 new drops. At 30 a second, 5
  // seconds hold 150 pictures, so the limit is 15 and 16 is the first whole number over it.
  encoders_.dropped = 36;
  run(5);
  ASSERT_EQ(capture_->current->updates.size(), 2u);
  EXPECT_EQ(capture_->current->updates[1].frameRate, 30);
  EXPECT_EQ(capture_->current->updates[1].width, 1280);
  EXPECT_EQ(capture_->current->updates[1].height, 720);
  EXPECT_EQ(encoders_.made, 2);
  EXPECT_EQ(encoders_.sizes.back(), (std::pair{1280, 720}));
  EXPECT_EQ(events().back(), ClipCaptureEvent::recording(ClipStep::smaller));
  EXPECT_EQ(engine_->figures().step, ClipStep::smaller);

  // At the bottom step more drops change nothing.
  now_ = 120;
  encoders_.dropped = 100;
  run(5);
  EXPECT_EQ(capture_->current->updates.size(), 2u);
  EXPECT_EQ(encoders_.made, 2);
}

TEST_F(ReplayEngineTest, OnlyNewerPicturesAreEncodedAndAStillPictureRepeats) {
  showWindow({0, 0, 1920, 1080});
  make();
  run(0);
  picture(10.0);
  // The same time again and then an older one: both are dropped, so the times given to the encoder
  // strictly rise.
  picture(10.0);
  picture(9.9);
  picture(10.1);
  EXPECT_EQ(encoders_.encodedTimes, (std::vector<double>{10.0, 10.1}));
  // The stream's clock ran 89.9 s behind the host clock at the last picture.
  now_ = 100.3;
  run(0.5);
  EXPECT_EQ(encoders_.encodedTimes.size(), 2u) << "less than half a second since the last";
  // Now 0.6 seconds have passed since the last picture, so it is encoded again. Its time is put on
  // the stream's clock, 100.6 - 89.9 = 10.7, which keeps it after 10.1 and comparable with the
  // pictures that follow.
  now_ = 100.6;
  run(0.5);
  ASSERT_EQ(encoders_.encodedTimes.size(), 3u);
  EXPECT_NEAR(encoders_.encodedTimes.back(), 10.7, 1e-9);
}

TEST_F(ReplayEngineTest, StreamFailuresRetryWithBackOffThenStop) {
  showWindow({0, 0, 1920, 1080});
  // More failures than the engine has attempts, so it is the engine that gives up: one start and
  // four retries make the five starts checked below.
  capture_->startFailures = 10;
  make();
  run(0);
  for (const double delay : {1.0, 2.0, 4.0, 8.0}) {
    EXPECT_EQ(scheduler_.delays().back(), delay);
    run(delay);
  }
  EXPECT_EQ(capture_->starts.size(), 5u);
  EXPECT_EQ(events(), std::vector{ClipCaptureEvent::stopped(
                          ClipStopReason::failed("The game’s window couldn’t be recorded."))});
  EXPECT_EQ(scheduler_.delays(), std::vector<double>{0.5}) << "no further look";
}

TEST_F(ReplayEngineTest, AccessTakenAwayStopsWithoutRetry) {
  showWindow({0, 0, 1920, 1080});
  make();
  run(0);
  // The error that ends the stream says nothing about access. The engine has to ask the capture to
  // tell a refusal, which is final, from a failure worth a retry.
  capture_->allowed = false;
  capture_->current->handlers.stopped(std::make_exception_ptr(ScreenCaptureError("gone")));
  engine_->drain();
  EXPECT_EQ(events().back(), ClipCaptureEvent::stopped(ClipStopReason::accessDenied()));

  ReplayEngineTest::TearDown();
  events_.clear();
  // Here the refusal meets the first look, so the engine is stopped without ever having said that
  // it records.
  capture_->contentError = std::make_exception_ptr(ScreenCaptureError("refused", true));
  make();
  run(0);
  EXPECT_EQ(events(), std::vector{ClipCaptureEvent::stopped(ClipStopReason::accessDenied())});
}

TEST_F(ReplayEngineTest, EncoderFailuresMakeANewEncoderUntilTheFifth) {
  showWindow({0, 0, 1920, 1080});
  make();
  run(0);
  encoders_.failing = true;
  // Each failed picture costs one encoder: the first plus three replacements makes four.
  for (int i = 0; i < 3; ++i) picture(1 + i * 0.1);
  EXPECT_EQ(encoders_.made, 4);
  encoders_.failing = false;
  picture(2);  // an encoded frame ends the count
  encoders_.failing = true;
  // Four failures in a row give four more encoders, 4 + 4 = 8. Had the good picture not cleared
  // the count, the second of these would already have been the fifth and ended the recording.
  for (int i = 0; i < 4; ++i) picture(3 + i * 0.1);
  EXPECT_EQ(encoders_.made, 8);
  // Replacing an encoder is not announced, so the recording event is still the only one.
  EXPECT_EQ(events().size(), 1u);
  picture(4);
  EXPECT_EQ(encoders_.made, 8);
  EXPECT_EQ(events().back(),
            ClipCaptureEvent::stopped(ClipStopReason::failed(
                "This computer’s video encoder couldn’t start. Try another quality.")));
}

TEST_F(ReplayEngineTest, APictureOfAReplacedEncoderStaysOutOfTheRing) {
  showWindow({0, 0, 1920, 1080});
  make();
  run(0);
  // Every frame is a keyframe, so the ring has no reason to refuse one for lacking a keyframe
  // before it. The late frame below is also newer than 1.2, which leaves its encoder as the one
  // ground for keeping it out.
  encoders_.keyEvery = 1;
  picture(1.0);
  encoders_.failing = true;
  picture(1.1);  // the first encoder fails and a second replaces it
  encoders_.failing = false;
  ASSERT_EQ(encoders_.made, 2);
  picture(1.2);
  // The first encoder answers late, with a picture newer than any in the ring.
  EncodedFrame late;
  late.time = 1.25;
  late.isKeyframe = true;
  late.byteCount = encoders_.bytes;
  late.format = encoders_.format;
  encoders_.outputs.front()(std::move(late));
  settle();
  picture(1.3);
  const auto answer = snapshot(10);
  ASSERT_TRUE(std::holds_alternative<ClipPayload>(answer));
  for (const auto& frame : std::get<ClipPayload>(answer).video) {
    EXPECT_NE(frame.time, 1.25) << "a picture of the replaced encoder was kept";
  }
}

TEST_F(ReplayEngineTest, SnapshotsStartAtAKeyframeAndTakeTheOverlappingSound) {
  showWindow({0, 0, 1920, 1080});
  make();
  run(0);
  EXPECT_TRUE(std::holds_alternative<ClipSaveError>(snapshot(10)));
  picture(1.0);
  EXPECT_TRUE(std::holds_alternative<ClipSaveError>(snapshot(10))) << "one frame is not a clip";
  encoders_.keyEvery = 30;
  // Frames run from 1.0 to 1.0 + 119/60, about 2.983, with a keyframe every 30 frames, or half a
  // second. One second back from the newest is 1.983, and the last keyframe not after that is at
  // 1.5.
  for (int i = 1; i < 120; ++i) picture(1.0 + i / 60.0);
  for (int i = 0; i < 200; ++i) {
    // 0.02 seconds at 48,000 a second in two channels is 1920 samples. The 200 chunks run from 0.5
    // to 4.5 and so stick out of the clip at both ends.
    auto samples = std::make_shared<std::vector<float>>(1920);
    capture_->current->handlers.sound(CapturedSound{samples, 48'000, 2, 0.5 + i * 0.02, 0.02});
  }
  engine_->drain();
  const auto answer = snapshot(1);
  ASSERT_TRUE(std::holds_alternative<ClipPayload>(answer));
  const auto& payload = std::get<ClipPayload>(answer);
  EXPECT_TRUE(payload.video.front().isKeyframe);
  EXPECT_NEAR(payload.start, 1.5, 1e-9) << "a keyframe at most two seconds before the span";
  // The end includes how long the last frame is shown, one sixtieth of a second, which makes it
  // 3.0.
  EXPECT_NEAR(payload.end, 1.0 + 119 / 60.0 + 1 / 60.0, 1e-9);
  ASSERT_FALSE(payload.audio.empty());
  // Chunks are taken whole when they overlap the clip, so the first may begin before the start and
  // the last may run past the end.
  EXPECT_GT(payload.audio.front().time + payload.audio.front().duration, payload.start);
  EXPECT_LE(payload.audio.back().time, payload.end);
}

TEST_F(ReplayEngineTest, NothingChangesAfterStop) {
  showWindow({0, 0, 1920, 1080});
  make();
  run(0);
  picture(1.0);
  picture(1.1);
  // Copied because stopping clears the current stream. The copy plays a grab that still delivers
  // after the stop.
  auto handlers = capture_->current->handlers;
  engine_->stop();
  engine_->drain();
  EXPECT_EQ(capture_->stops, 1);
  EXPECT_EQ(capture_->current, nullptr);
  const auto said = events().size();
  handlers.picture(NV12Picture::make(1920, 1080), 2.0);
  handlers.stopped(std::make_exception_ptr(ScreenCaptureError("late")));
  // The look and the still-picture check were scheduled before the stop and are still in the
  // scheduler. They have to find the engine stopped and do nothing.
  run(5);
  run(0.5);
  EXPECT_EQ(events().size(), said);
  EXPECT_EQ(encoders_.encodedTimes.size(), 2u);
  // A stopped engine still answers, with an error, so a caller waiting for a clip is not left
  // hanging.
  EXPECT_TRUE(std::holds_alternative<ClipSaveError>(snapshot(10)));
  EXPECT_EQ(capture_->starts.size(), 1u);
}

}  // namespace
}  // namespace ombrel
