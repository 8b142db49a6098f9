// Frame capture over real plays: a 32-bit Direct3D 9 program (tests/fixtures/pe/frames32.exe,
// which clears its window to one colour and presents a frame every 20 ms) played from the
// library with Debian's Wine on an Xvfb of the test's own, with MangoHud as the frame logger
// and the overlay. The capture's chunks, its summary against the times the program itself
// measured, the last-run figure of the game page, the overlay drawn or not in screenshots
// (written to <build>/pictures), and a capture without MangoHud. Skipped where wine64,
// Wine's 32-bit half, 32-bit Mesa, MangoHud or Xvfb is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/bottle_environment.h"
#include "core/paths.h"
#include "engine/engine_features.h"
#include "graphics/graphics_services.h"
#include "model/frame_summary_folder.h"
#include "model/game_stop.h"
#include "model/live_frame_rates.h"
#include "model/menu_entries.h"
#include "model/play_fixture.h"
#include "model/windows_files.h"
#include "platform/mangohud.h"
#include "play/capture_recorder.h"
#include "play/frame_statistics.h"
#include "play/hud_lines.h"
#include "play/mangohud_log.h"
#include "play/tuning_environment.h"
#include "play/tuning_folders.h"
#include "stores/store_client_hooks.h"
#include "support/debian_wine.h"
#include "support/logged_events.h"
#include "support/test_support.h"
#include "support/x_screenshot.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
namespace Capture = PerformanceCapture;

// The colour frames32.exe clears its window to.
constexpr std::uint32_t clearColour = 0x20A060;

fs::path picture(const std::string& name) {
  return builtPath("OMBREL_TEST_PICTURES_DIR") / (name + ".png");
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class FramesWineTest : public PlayTest {
 protected:
  void SetUp() override {
    FrameSummaries::sharedHolder().set(std::make_shared<const FrameSummaryFolder>());
  }
  void TearDown() override {
    FrameSummaries::sharedHolder().set(std::make_shared<const NoFrameSummaries>());
    MangoHud::setRoot(std::nullopt);
  }

  // Why this machine can't play the program; empty when it can.
  std::string unplayable() {
    if (!debianWine32Installed()) return "Wine's 32-bit half (wine32:i386) is not installed";
    if (!fs::exists("/usr/lib/i386-linux-gnu/libGL.so.1") ||
        !fs::exists("/usr/lib/i386-linux-gnu/dri/swrast_dri.so"))
      return "32-bit Mesa (libgl1:i386, libgl1-mesa-dri:i386) is not installed";
    if (!MangoHud::installed() || !fs::exists("/usr/lib/i386-linux-gnu/mangohud/libMangoHud.so"))
      return "MangoHud (mangohud, mangohud:i386) is not installed";
    return useRealPlay();
  }

  // The games bottle with frames32.exe in it, and the game that runs it for `seconds`,
  // writing its present times to times(); the play model with that game alone.
  std::optional<Game> framesModel(const std::string& id, int seconds, bool hud) {
    const Bottle bottle(BottleID::games());
    std::string why;
    if (!copyTemplateBottle(bottle.prefix(), why)) {
      ADD_FAILURE() << why;
      return std::nullopt;
    }
    bottle.markReady();
    fs::create_directories(Paths::tmp());
    const std::string inBottle = "drive_c/Games/Frames/frames32.exe";
    fs::create_directories((bottle.prefix() / inBottle).parent_path());
    fs::copy_file(sourceDir() / "tests/fixtures/pe/frames32.exe", bottle.prefix() / inBottle);
    Game game = gameWith({.id = GameID{id},
                          .title = std::string("Frame Probe"),
                          .bottle = bottle.id,
                          .launch = LaunchMethod::direct(DirectLaunch{
                              HostPath::inBottle(inBottle),
                              {std::to_string(seconds), "20", zDrivePath(times())}}),
                          .mainExe = std::string("frames32.exe"),
                          .processNames = {"frames32.exe"}});
    game.settings.performanceHUD = hud;
    makePlayModel();
    model->starters.pollEvery = std::chrono::milliseconds(200);
    model->engineReady.set(true);
    model->library.set(GameLibrary({game}));
    model->makeRecorder = Capture::recorders();
    return game;
  }

  fs::path times() const { return root.path() / "present-times.txt"; }

  // The HUD setting reaches the game's environment through the app's settings compiler.
  Shared<const EngineSettingsCompilerService>::Override compiler{
      EngineSettingsCompilerService::sharedHolder().override(
          std::make_shared<const GraphicsSettingsCompiler>())};
  // A stop closes the program through taskkill.exe, as in the app.
  Shared<const StoreClientHooks>::Override hooks{
      StoreClientHooks::sharedHolder().override(std::make_shared<const StoreClient::Hooks>())};

  std::string debugPage(const std::string& id) {
    std::string text = "frames folder:";
    std::error_code error;
    for (fs::directory_iterator it(FrameSummaryFiles::folder(), error), end; !error && it != end; it.increment(error))
      text += " " + it->path().filename().string() + "=" + readFile(it->path());
    const auto page = model->gamePages->find(id);
    if (page == model->gamePages->end()) return text + "; no page";
    if (!page->second.lastRun) return text + "; no last run";
    return text + "; last run " + std::to_string(page->second.lastRun->started.unixSeconds()) + " to " +
           std::to_string(page->second.lastRun->ended.unixSeconds());
  }

  // Polls until the program's window is drawn, then pictures the display.
  std::optional<Screenshot> drawnWindow(const std::string& name) {
    std::optional<Screenshot> shot;
    const bool drawn = pollUntil(
        [&] {
          shot = takeScreenshot(display->display());
          const std::optional<PixelBox> box = shot ? shot->boxOf(clearColour) : std::nullopt;
          return box && box->width() >= 300 && box->height() >= 220;
        },
        std::chrono::seconds(30));
    if (shot) {
      EXPECT_TRUE(shot->writePNG(picture(name)));
    }
    if (!drawn) return std::nullopt;
    return shot;
  }
};

TEST_F(FramesWineTest, ACapturedPlayKeepsItsFramesAndTheGamePageShowsTheRate) {
  if (const std::string skip = unplayable(); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(HasFailure());
  const std::string id = "user:frames";
  // Ten seconds of warm-up are left out of a summary; the player stops the game once a third
  // chunk of five seconds is kept, which quits it in the middle of a fourth: the stop ends the
  // logging first, so that running chunk is kept too, however short.
  const std::optional<Game> game = framesModel(id, 60, false);
  ASSERT_TRUE(game);
  model->setGameSetting(GameSettingKey::recordPerformance, GameSettingValue::boolean(true), id);
  ASSERT_TRUE(playUntilShown(*game));
  ASSERT_TRUE(model->captures.contains(id));
  const fs::path capture = model->captures.at(id)->folder();

  // A 32-bit Direct3D 9 program draws, and the capture alone draws no overlay over it.
  const std::optional<Screenshot> shot = drawnWindow("frames-capture");
  ASSERT_TRUE(shot) << "the program's cleared colour never showed";
  EXPECT_EQ(shot->otherThan(clearColour, *shot->boxOf(clearColour)), 0);
  ASSERT_TRUE(pollUntil(
      [&] { return Capture::lines(readFile(capture / "chunks.ndjson")).size() >= 3; },
      std::chrono::seconds(40)))
      << "no third chunk of the game's frames was kept";
  std::optional<StopResult> stopped;
  model->stopGame(id, [&](StopResult result) { stopped = result; });
  ASSERT_TRUE(pollUntilExited(id));

  EXPECT_FALSE(model->captures.contains(id));
  EXPECT_FALSE(fs::exists(capture / "recording.json"));
  std::vector<Capture::Chunk> chunks;
  const std::string list = readFile(capture / "chunks.ndjson");
  for (std::string_view line : Capture::lines(list))
    if (auto chunk = Capture::parseChunkLine(line)) chunks.push_back(*chunk);
  ASSERT_GE(chunks.size(), 3u) << "the chunks before the program quit are kept";
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    EXPECT_TRUE(fs::exists(capture / chunks[k].file));
    EXPECT_EQ(chunks[k].process, "frames32.exe");
    if (k > 0) {
      EXPECT_GT(chunks[k].start, chunks[k - 1].start);
    }
  }
  // The third chunk, kept whole while the program ran on, holds frames of it: MangoHud's
  // facts and column names, then a row a frame. How many a busy machine draws in its five
  // seconds is not this test's.
  const std::string thirdChunk = readFile(capture / chunks[2].file);
  EXPECT_GT(Capture::lines(thirdChunk).size(), 3u);

  const std::optional<Capture::Summary> summary = Capture::summary(capture);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->source, "mangohud");
  EXPECT_EQ(summary->process, "frames32.exe");
  ASSERT_GT(summary->frames, 0);
  // Each join between two chunks reads as a counter gap; a running chunk cut right after it
  // began may hold no row past its first, which a chunk leaves out.
  EXPECT_GE(summary->counterGaps, static_cast<std::int64_t>(chunks.size()) - 2);
  EXPECT_LE(summary->counterGaps, static_cast<std::int64_t>(chunks.size()) - 1);
  // What the program measured of its own presents over the span the summary counts: from
  // ten seconds after the first frame logged (the program's first present, or logging's
  // start when it presented before) to the end of the last chunk kept. Both time the same
  // presents, so they agree however fast this machine ran the program.
  const std::string presents = readFile(times());
  const std::vector<std::string_view> presented = Capture::lines(presents);
  ASSERT_FALSE(presented.empty()) << "the program wrote no times";
  const double from =
      std::max(chunks.front().start, std::stod(std::string(presented.front())) / 1000) + 10;
  const Capture::Input read = Capture::input(capture);
  const double to = read.batches.back().time;
  std::vector<double> own;
  double previous = 0;
  for (std::string_view line : presented) {
    const double at = std::stod(std::string(line)) / 1000;
    if (previous > 0 && at >= from && at <= to) own.push_back((at - previous) * 1000);
    previous = at;
  }
  ASSERT_GT(own.size(), 1u) << "the program's times don't cover the captured span " << std::fixed
                            << from << " to " << to << ", times from " << presents.substr(0, 20)
                            << " to "
                            << presents.substr(presents.size() > 20 ? presents.size() - 20 : 0);
  ASSERT_TRUE(summary->medianMS);
  EXPECT_NEAR(*summary->medianMS, median(own), 0.15 * median(own));
  // The program's own rate over that span, its pauses left out as the summary leaves them.
  double ownMilliseconds = 0;
  std::size_t ownFrames = 0;
  for (const double each : own) {
    if (each > Capture::pauseMS) continue;
    ownMilliseconds += each;
    ++ownFrames;
  }
  ASSERT_GT(ownFrames, 0u);
  const double ownRate = 1000 * static_cast<double>(ownFrames) / ownMilliseconds;

  // The game page's last run carries that frame rate.
  ASSERT_TRUE(drainUntil([&] {
    const auto page = model->gamePages->find(id);
    return page != model->gamePages->end() && page->second.lastRun &&
           page->second.lastRun->frames;
  }, std::chrono::seconds(10))) << debugPage(id);
  const FrameSummary& last = *model->gamePages->at(id).lastRun->frames;
  EXPECT_TRUE(last.hasFrameRate());
  EXPECT_EQ(last.frames, summary->frames);
  EXPECT_DOUBLE_EQ(*last.averageFPS, *summary->avgFPS);
  EXPECT_NEAR(*last.averageFPS, ownRate, 0.15 * ownRate);

  endSession(Bottle(BottleID::games()));
}

// On the engine a newcomer gets (Debian's Wine as the engine archive tool packs it, which
// reads no per-game environment files), the settings sheet still offers the capture for a game
// started directly, and the armed play is recorded and shown as the last run's frame rate.
TEST_F(FramesWineTest, OnDebiansWineTheSheetOffersTheCaptureAndTheLastRunShowsItsRate) {
  if (const std::string skip = unplayable(); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(HasFailure());
  const std::string id = "user:debian-frames";
  // Ten seconds of warm-up are left out of a summary; the program presents for 20, cut in
  // chunks of five.
  const std::optional<Game> game = framesModel(id, 20, false);
  ASSERT_TRUE(game);
  const EngineFeatures features = EngineFeatures::read(*Paths::runtime("debian-wine"));
  EXPECT_FALSE(features.contains(EngineFeature::gameEnv));
  EngineInfo info;
  info.features = features;
  model->engineInfo.set(info);

  // The sheet's Graphics tab shows the switch when the snapshot offers the key.
  const GameSettingsSnapshot offered = model->settingsFacts(id);
  ASSERT_TRUE(offered.values.contains(GameSettingKey::recordPerformance))
      << "no capture can be armed on this engine";
  EXPECT_EQ(offered.values.at(GameSettingKey::recordPerformance), GameSettingValue::boolean(false));
  model->setGameSetting(GameSettingKey::recordPerformance, GameSettingValue::boolean(true), id);
  EXPECT_EQ(model->settingsFacts(id).values.at(GameSettingKey::recordPerformance),
            GameSettingValue::boolean(true));

  ASSERT_TRUE(playUntilShown(*game));
  ASSERT_TRUE(model->captures.contains(id));
  const fs::path capture = model->captures.at(id)->folder();
  ASSERT_TRUE(pollUntilExited(id));
  EXPECT_EQ(model->performanceResult.get(), id) << "the Performance Summary comes up";
  const std::optional<Capture::Summary> summary = Capture::summary(capture);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->source, "mangohud");
  EXPECT_GT(summary->frames, 0);
  ASSERT_TRUE(drainUntil(
      [&] {
        const auto page = model->gamePages->find(id);
        return page != model->gamePages->end() && page->second.lastRun &&
               page->second.lastRun->frames;
      },
      std::chrono::seconds(10)))
      << debugPage(id);
  const FrameSummary& last = *model->gamePages->at(id).lastRun->frames;
  EXPECT_TRUE(last.hasFrameRate());
  EXPECT_EQ(last.frames, summary->frames);
  endSession(Bottle(BottleID::games()));
}

// On Debian's Wine, which writes no frame summaries of its own, a captured game's MangoHud log
// gives the tray its live line: once a few chunks are kept, while the program still presents,
// the tray's read of the frames folder finds the session's summary and the menu says its rate.
TEST_F(FramesWineTest, WhileACapturedGamePlaysTheTraySaysItsRateSoFar) {
  if (const std::string skip = unplayable(); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(HasFailure());
  const std::string id = "user:live-frames";
  const std::optional<Game> game = framesModel(id, 60, false);
  ASSERT_TRUE(game);
  model->setGameSetting(GameSettingKey::recordPerformance, GameSettingValue::boolean(true), id);
  ASSERT_TRUE(playUntilShown(*game));
  ASSERT_TRUE(model->captures.contains(id));

  // The tray's reader, its reads run at once and its minute kept by the test.
  MenuBarLive::Inputs inputs;
  inputs.main = main.get();
  inputs.timer = std::make_shared<LiveFrames::ManualTimer>();
  inputs.background = [](std::function<void()> work) { work(); };
  inputs.folder = FrameSummaryFiles::folder();
  inputs.summaries = std::make_shared<const FrameSummaryFolder>();
  const std::shared_ptr<MenuBarLive> live = MenuBarLive::make(std::move(inputs));
  live->watch(model->liveFrameSessions(), true);
  // Ten seconds of warm-up count for nothing; the third chunk of five seconds counts.
  ASSERT_TRUE(pollUntil(
      [&] {
        live->readNow();
        main->drain();
        return live->frames().contains(id);
      },
      std::chrono::seconds(60)))
      << "no frame summary of the session while the game plays; " << debugPage(id);
  EXPECT_TRUE(model->playingSince->contains(id)) << "the game still plays";
  const FrameSummary& playing = live->frames().at(id);
  EXPECT_EQ(playing.exe, "frames32.exe");
  ASSERT_TRUE(playing.averageFPS);
  // How fast this machine ran the program is not this test's (the recorder's counting is
  // pinned on fixed logs); the figure is the session's own frames over their seconds.
  EXPECT_GT(playing.frames, 0);
  EXPECT_GT(playing.seconds, 0);
  EXPECT_TRUE(std::isfinite(*playing.averageFPS));
  EXPECT_NEAR(*playing.averageFPS, static_cast<double>(playing.frames) / playing.seconds,
              1e-6 * *playing.averageFPS);

  std::vector<std::string> lines;
  for (const MenuBarEntry& entry :
       MenuBarEntries::menuBar(*model->currentView(), Date::now(), live->frames()))
    if (entry.is<MenuBarEntry::Status>()) lines.push_back(entry.title());
  const std::string said = MenuBarEntries::frameRateLine(playing).value_or("(none)");
  EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end()) << said;
  EXPECT_TRUE(said.ends_with(" FPS on average so far")) << said;

  model->stopGame(id, [](StopResult) {});
  ASSERT_TRUE(pollUntilExited(id));
  endSession(Bottle(BottleID::games()));
}

// A tuning session on Debian's Wine: the game's programs run with Wine's debug channels for the
// session and Mesa's shader cache in the game's cache folder, each read by what it is for
// (Wine's frame-rate lines in the game's output, Mesa's cache files in the folder), and the
// saved session keeps Wine's lines and the capture's frame summary.
TEST_F(FramesWineTest, ATuningSessionRunsWithWinesChannelsAndMesasCacheAndKeepsTheirOutput) {
  if (const std::string skip = unplayable(); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(HasFailure());
  const std::string id = "user:tuned-frames";
  Shared<const TuningSessionService>::Override tuning{TuningSessionService::sharedHolder().override(
      std::make_shared<const LiveTuningSessionService>())};
  const std::optional<Game> game = framesModel(id, 20, false);
  ASSERT_TRUE(game);
  model->tuningWriter = std::make_shared<LiveTuningSessionWriter>("0.1.0", "1");
  model->setTuning(true, id);
  ASSERT_TRUE(playUntilShown(*game));
  ASSERT_TRUE(model->tuningSessions.contains(id));
  ASSERT_TRUE(model->captures.contains(id)) << "a session records frames as a capture does";

  // What the program was started with.
  std::map<std::string, std::string> environment;
  ASSERT_TRUE(pollUntil(
      [&] {
        const auto pids = model->running->gamePIDs.find(id);
        if (pids == model->running->gamePIDs.end() || pids->second.empty()) return false;
        const std::string text =
            readFile("/proc/" + std::to_string(pids->second.front()) + "/environ");
        std::size_t at = 0;
        while (at < text.size()) {
          const std::size_t end = std::min(text.find('\0', at), text.size());
          const std::string entry = text.substr(at, end - at);
          if (const std::size_t equals = entry.find('='); equals != std::string::npos)
            environment[entry.substr(0, equals)] = entry.substr(equals + 1);
          at = end + 1;
        }
        return !environment.empty();
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(environment["WINEDEBUG"], LiveTuningSessionService::wineDebug);
  const fs::path shaders = Paths::game(id) / "cache" / "shaders";
  EXPECT_EQ(environment["MESA_SHADER_CACHE_DIR"], shaders.string());
  EXPECT_TRUE(environment["MESA_SHADER_CACHE_MAX_SIZE"].ends_with("M"));

  ASSERT_TRUE(pollUntilExited(id));
  ASSERT_TRUE(
      drainUntil([&] { return model->tuningSaved.get().has_value(); }, std::chrono::seconds(60)));
  const std::optional<fs::path> saved = model->tuningSaved.get()->folder;
  ASSERT_TRUE(saved) << "the session's folder was not written";

  // Wine read its channels: its frame-rate lines are in the program's output.
  const std::string launch = readFile(WindowsFiles::launchLog(*game));
  EXPECT_NE(launch.find(":trace:fps:"), std::string::npos) << launch.substr(0, 2000);
  // Mesa read its folder: the program's compiled shaders are kept there.
  std::size_t cached = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(shaders, error), end; !error && it != end;
       it.increment(error))
    cached += it->is_regular_file() ? 1 : 0;
  EXPECT_GT(cached, 0u) << "nothing in " << shaders;

  // The saved session keeps Wine's lines and the capture's summary of the game's frames.
  const std::string engineLog = readFile(*saved / "engine.log");
  EXPECT_NE(engineLog.find(":trace:fps:"), std::string::npos) << engineLog.substr(0, 2000);
  EXPECT_TRUE(fs::exists(*saved / "frame-summary.json"));
  const std::string manifest = readFile(*saved / "manifest.json");
  EXPECT_EQ(manifest.find("frame-summary.json: "), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("shaders.csv: Wine writes no such log"), std::string::npos) << manifest;
  endSession(Bottle(BottleID::games()));
}

TEST_F(FramesWineTest, ThePerformanceHUDSettingDrawsTheOverlay) {
  if (const std::string skip = unplayable(); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(HasFailure());
  const std::string id = "user:overlay";
  const std::optional<Game> game = framesModel(id, 8, true);
  ASSERT_TRUE(game);
  ASSERT_TRUE(playUntilShown(*game));
  EXPECT_FALSE(model->captures.contains(id)) << "the overlay alone records nothing";
  std::optional<Screenshot> shot = drawnWindow("frames-overlay");
  ASSERT_TRUE(shot) << "the program's cleared colour never showed";
  // MangoHud draws its panel in the window's top-left corner, over the cleared colour.
  bool covered = false;
  pollUntil(
      [&] {
        shot = takeScreenshot(display->display());
        const std::optional<PixelBox> box = shot ? shot->boxOf(clearColour) : std::nullopt;
        if (!box) return false;
        const PixelBox corner{box->left, box->top, box->left + 100, box->top + 40};
        covered = shot->otherThan(clearColour, corner) > 400;
        return covered;
      },
      std::chrono::seconds(5));
  if (shot) {
    EXPECT_TRUE(shot->writePNG(picture("frames-overlay")));
  }
  std::string config = "(no program)";
  if (auto pids = model->running->gamePIDs.find(id); pids != model->running->gamePIDs.end() &&
                                                      !pids->second.empty()) {
    const std::string environ = readFile("/proc/" + std::to_string(pids->second.front()) + "/environ");
    const std::size_t at = environ.find("MANGOHUD_CONFIG=");
    config = at == std::string::npos ? "(none)" : environ.substr(at, environ.find('\0', at) - at);
  }
  EXPECT_TRUE(covered) << "no overlay over the program's corner; " << config;
  ASSERT_TRUE(pollUntilExited(id));
  endSession(Bottle(BottleID::games()));
}

TEST_F(FramesWineTest, WithoutMangoHudACaptureEndsWithNoFrames) {
  if (const std::string skip = unplayable(); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(HasFailure());
  TempDir nowhere;
  MangoHud::setRoot(nowhere.path());
  const std::string id = "user:hidden";
  const std::optional<Game> game = framesModel(id, 3, false);
  ASSERT_TRUE(game);
  model->setGameSetting(GameSettingKey::recordPerformance, GameSettingValue::boolean(true), id);
  ASSERT_TRUE(playUntilShown(*game));
  ASSERT_TRUE(model->captures.contains(id));
  const fs::path capture = model->captures.at(id)->folder();
  ASSERT_TRUE(pollUntilExited(id));

  EXPECT_EQ(model->performanceResult.get(), id);
  const std::optional<Capture::Summary> summary = Capture::summary(capture);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->source, "none");
  EXPECT_EQ(summary->frames, 0);
  EXPECT_FALSE(fs::exists(capture / "recording.json"));
  EXPECT_FALSE(fs::exists(capture / "chunks.ndjson"));
  EXPECT_EQ(Capture::captures(id), std::vector<fs::path>{capture});
  const auto told = loggedEvents("perf", "capture.no-frames");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].value("reason", ""), "MangoHud isn't installed");
  // The program still ran and drew: nothing of MangoHud was asked of it.
  EXPECT_TRUE(fs::exists(times()));
  endSession(Bottle(BottleID::games()));
}

}  // namespace
}  // namespace ombrel::testing
