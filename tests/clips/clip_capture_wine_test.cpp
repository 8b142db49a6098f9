// A real Windows program paints a known picture in a bottle on an X server of the test's
// own; the live capture service records its window and saves a clip that ffprobe and ffmpeg
// read back. Skipped where Debian's Wine or Xvfb is missing.
#include <gtest/gtest.h>

#include <thread>

#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "clip_media.h"
#include "clips/screen_clip_capture.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "platform/process.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

struct PaintingGame {
  fs::path engine;
  std::unique_ptr<Bottle> bottle;
  std::optional<Process> program;
  std::map<std::string, std::string> environment;

  ~PaintingGame() {
    if (program) {
      program->kill();
      (void)program->wait();
    }
    if (bottle) {
      Process::start({.executable = engine / "bin/wineserver", .arguments = {"-k"},
                      .environment = environment})
          .wait();
    }
  }
};

// Waits on the main queue until `done` holds or the time runs out.
template <class Done>
bool drainUntil(ManualMainQueue& main, Done done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    main.waitForWork(std::chrono::milliseconds(100));
    main.drain();
  }
  return true;
}

TEST(RealWineClipCapture, ThePaintersWindowIsRecordedAndSavedAsAClip) {
  std::string why;
  auto shared = testing::sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  testing::XvfbSession x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb didn't come up";
  testing::TempDataRoot root;

  PaintingGame game;
  game.engine = *Paths::runtime("debian-wine");
  ASSERT_TRUE(testing::placeEngine(shared->folder, game.engine));
  game.bottle = std::make_unique<Bottle>(BottleID::games());
  ASSERT_TRUE(testing::copyTemplateBottle(game.bottle->prefix(), why)) << why;
  game.bottle->markReady();
  fs::create_directories(Paths::tmp());
  const fs::path program = game.bottle->prefix() / "drive_c/Games/Painter/painter.exe";
  fs::create_directories(program.parent_path());
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/painter.exe", program);
  game.environment = game.bottle->environment(game.engine, Preferences{}, BottleServices::fromShared());
  game.program = Process::start({.executable = game.engine / "bin/wine",
                                 .arguments = {"C:\\Games\\Painter\\painter.exe", "60"},
                                 .environment = game.environment});

  auto main = std::make_shared<ManualMainQueue>();
  ScreenClipCapture capture({main, {}, {}, {}});
  std::vector<ClipCaptureEvent> events;
  const ClipTarget target{"user:painter", "Painter", {game.program->pid()}, {"painter.exe"},
                          Date::now()};
  capture.start(target, ClipCaptureSettings(ClipLength::s15, ClipQuality::light),
                [&](const ClipCaptureEvent& event) { events.push_back(event); });
  ASSERT_TRUE(drainUntil(*main, [&] {
    return !events.empty() && events.back() == ClipCaptureEvent::recording();
  }, std::chrono::seconds(90))) << "the painter's window was never recorded";
  std::this_thread::sleep_for(std::chrono::seconds(5));

  const fs::path clip = root / "Clips" / "Painter" / "Painter clip.mp4";
  std::optional<ClipSaveResult> result;
  capture.save(3, clip, [&](ClipSaveResult r) { result = std::move(r); });
  ASSERT_TRUE(drainUntil(*main, [&] { return result.has_value(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(std::holds_alternative<double>(*result)) << std::get<ClipSaveError>(*result).message();
  const double seconds = std::get<double>(*result);
  // The span starts at the keyframe at or just before three seconds back.
  EXPECT_GE(seconds, 3.0 - 1.0 / 60);
  EXPECT_LE(seconds, 4.0 + 2.0 / 60);
  capture.stop();

  const auto streams = testing::probe(clip);
  ASSERT_FALSE(streams.empty());
  EXPECT_EQ(streams[0].type, "video");
  EXPECT_EQ(streams[0].codec, "h264");
  EXPECT_EQ(streams[0].width, 1280);
  EXPECT_EQ(streams[0].height, 720);
  EXPECT_NEAR(streams[0].duration, seconds, 1.0 / 60 + 1e-3);
  // Pictures come at up to 60 a second; how many a busy machine drops is not this test's
  // (the pace's steps are pinned with a fake clock), so the clip holds pictures, no more
  // than 60 a second.
  const auto slash = streams[0].frameRate.find('/');
  ASSERT_NE(slash, std::string::npos);
  const double rate = std::stod(streams[0].frameRate.substr(0, slash)) /
                      std::stod(streams[0].frameRate.substr(slash + 1));
  EXPECT_GT(rate, 0);
  EXPECT_LE(rate, 60.5);
  for (const auto& stream : streams) {
    if (stream.type == "audio") {
      EXPECT_EQ(stream.sampleRate, 48000);
    }
  }
  EXPECT_TRUE(testing::indexBeforeData(clip));
  const auto colour = testing::middleColour(clip);
  ASSERT_TRUE(colour);
  EXPECT_NEAR(colour->red, 200, 16) << "the painter's colour, not black";
  EXPECT_NEAR(colour->green, 40, 16);
  EXPECT_NEAR(colour->blue, 60, 16);
}

}  // namespace
}  // namespace ombrel
