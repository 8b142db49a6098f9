// What recording costs a game: the Direct3D 9 frames test program (tests/fixtures/pe/
// frames32.exe) played under Debian's Wine with MangoHud logging its frames, drawing a
// borderless 1920x1080 window (its back buffer that size) on the X server DISPLAY names (else
// an Xvfb of the bench's own), in rounds of three plays: clips off, the replay engine
// recording the game's window (libx264 on 4 threads), and FFmpeg's x11grab with libx264
// recording the same area. Reports each play's frame rate and 99th-percentile frame time
// from MangoHud's log with the machine's load and the window's size, and at the end per kind
// min / median / max over the rounds that held of the frame rate and of both figures against
// the play without clips in the same round. A round fails, and counts in no figure, when a
// play's window wasn't 1920x1080 all through, MangoHud logged too little, or the recorder
// kept nothing.
//
//   DISPLAY=:77 build/release/bench/clips_game_bench [--benchmark_repetitions=5]
// OMBREL_BENCH_FRAME_INTERVAL sets the program's milliseconds between frames (16: paced at
// about 60 a second; 1: as fast as it goes).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clips_bench_rig.h"
#include "clips/replay_engine.h"
#include "platform/mangohud.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr int kLoggedSeconds = 15;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// MangoHud starts logging this long after the game started: past Wine's start, the resize
// and the recorder's first picture.
constexpr int kLogDelay = 6;

const fs::path kWine = "/usr/lib/wine/wine";

fs::path scratch() { return fs::temp_directory_path() / "ombrel-clips-game-bench"; }

std::map<std::string, std::string> wineEnvironment(const fs::path& prefix) {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  environment["WINEPREFIX"] = prefix.string();
  environment["WINEDEBUG"] = "-all";
  environment["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
  return environment;
}

// A bottle of the bench's own, made once and kept for later runs.
bool prepareBottle(const fs::path& prefix) {
  if (fs::exists(prefix / "system.reg")) return true;
  fs::create_directories(prefix);
  auto boot = Process::start({.executable = "/usr/lib/wine/wine64",
                              .arguments = {"wineboot", "-i"},
                              .environment = wineEnvironment(prefix)});
  (void)boot.wait();
  auto server = Process::start({.executable = "/usr/lib/wine/wineserver",
                                .arguments = {"-w"},
                                .environment = wineEnvironment(prefix)});
  (void)server.wait();
  return fs::exists(prefix / "system.reg");
}

// The program's top-level window, found by its title.
::Window findProbe(::Display* display) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  ::Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && children) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) && name) {
        if (std::string(name) == "Frame probe") found = children[i];
        XFree(name);
      }
    }
    XFree(children);
  }
  return found;
}

struct Frames {
  double perSecond = 0;
  double p99 = 0;
  std::size_t count = 0;
};

// The game's frames from MangoHud's logs in the folder: the log with the most rows (Wine's
// helper processes log nothing).
Frames readFrames(const fs::path& folder) {
  std::vector<double> best;
  double bestSpan = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.find("_summary") != std::string::npos || entry.path().extension() != ".csv") continue;
    std::ifstream in(entry.path());
    std::string line;
    bool rows = false;
    std::vector<double> times;
    double first = -1, last = -1;
    while (std::getline(in, line)) {
      if (line.rfind("fps,frametime", 0) == 0) {
        rows = true;
        continue;
      }
      if (!rows) continue;
      std::vector<std::string> fields;
      std::size_t start = 0;
      for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
        fields.push_back(line.substr(start, comma - start));
      }
      fields.push_back(line.substr(start));
      if (fields.size() < 12) continue;
      times.push_back(std::atof(fields[1].c_str()) / 1000.0);
      const double elapsed = std::atof(fields[11].c_str()) / 1e9;
      if (first < 0) first = elapsed;
      last = elapsed;
    }
    if (times.size() > best.size()) {
      best = std::move(times);
      bestSpan = last - first;
    }
  }
  Frames frames;
  frames.count = best.size();
  if (best.size() < 2 || bestSpan <= 0) return frames;
  frames.perSecond = static_cast<double>(best.size() - 1) / bestSpan;
  std::sort(best.begin(), best.end());
  frames.p99 = best[std::min(best.size() - 1, static_cast<std::size_t>(std::ceil(0.99 * best.size())) - 1)];
  return frames;
}

enum class Kind { off, clips, ffmpeg };
const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::off:
      return "clips off";
    case Kind::clips:
      return "clips on";
    case Kind::ffmpeg:
      return "ffmpeg x11grab";
  }
  return "";
}

// A round's figures against the play without clips, kept for the summary at the end.
struct Round {
  bool failed = false;
  double offFPS = 0, clipsFPS = 0, clipsP99 = 0, ffmpegFPS = 0, ffmpegP99 = 0;
  std::string load;
};

// Prints min / median / max over the rounds that held once every round has run.
struct Rounds : std::vector<Round> {
  ~Rounds() {
    if (empty()) return;
    std::vector<double> off, clips, clipsP99, ffmpeg, ffmpegP99;
    std::vector<std::string> loads;
    int failed = 0;
    for (const Round& round : *this) {
      if (round.failed) {
        ++failed;
        continue;
      }
      off.push_back(round.offFPS);
      clips.push_back(round.clipsFPS);
      clipsP99.push_back(round.clipsP99);
      ffmpeg.push_back(round.ffmpegFPS);
      ffmpegP99.push_back(round.ffmpegP99);
      loads.push_back(round.load);
    }
    const auto show = [](const char* what, const std::vector<double>& values) {
      const auto s = bench::spread(values);
      std::printf("  %s: %.2f / %.2f / %.2f\n", what, s.min, s.median, s.max);
    };
    std::printf("%zu rounds, %d failed; over the %zu that held (min / median / max), load", size(), failed,
                off.size());
    for (const auto& load : loads) std::printf(" %s", load.c_str());
    std::printf(":\n");
    if (!off.empty()) {
      show("clips off, frames a second", off);
      show("clips on, frame rate against clips off", clips);
      show("clips on, 99th-percentile frame time against clips off", clipsP99);
      show("ffmpeg x11grab, frame rate against clips off", ffmpeg);
      show("ffmpeg x11grab, 99th-percentile frame time against clips off", ffmpegP99);
    }
    std::printf("%s: %d of %zu rounds failed\n", failed == 0 ? "PASS" : "FAIL", failed, size());
    std::fflush(stdout);
  }
};
Rounds& rounds() {
  static Rounds all;
  return all;
}

struct Play {
  Frames frames;
  std::string load;
  double recorderKept = 0;
  std::int64_t recorderDropped = 0;
  std::optional<ClipSize> recorderSize;
  int step = 0;
  // The window's size as first seen, at the start of the logged span and at its end; zero
  // where it wasn't there.
  std::vector<std::pair<int, int>> sizes;
  bool windowHeld() const {
    return sizes.size() == 3 && std::all_of(sizes.begin(), sizes.end(), [](const auto& size) {
             return size == std::pair{kWidth, kHeight};
           });
  }
};

std::pair<int, int> windowSize(::Display* display, ::Window window) {
  XWindowAttributes attributes{};
  if (!window || !XGetWindowAttributes(display, window, &attributes)) return {0, 0};
  return {attributes.width, attributes.height};
}

Play play(Kind kind, const bench::XServer& server, const fs::path& prefix, int interval) {
  Play result;
  result.load = bench::loadAverage();
  const fs::path hud = scratch() / "hud";
  fs::remove_all(hud);
  fs::create_directories(hud);
  auto environment = wineEnvironment(prefix);
  environment["MANGOHUD"] = "1";
  environment["LD_PRELOAD"] = MangoHud::preload();
  environment["MANGOHUD_CONFIG"] = "no_display,log_interval=0,output_folder=" + hud.string() +
                                   ",autostart_log=" + std::to_string(kLogDelay) +
                                   ",log_duration=" + std::to_string(kLoggedSeconds);
  const fs::path program = OMBREL_BENCH_FRAMES_EXE;
  auto game = Process::start(
      {.executable = kWine,
       .arguments = {program.string(), std::to_string(kLogDelay + kLoggedSeconds + 3),
                     std::to_string(interval), "-", std::to_string(kWidth) + "x" + std::to_string(kHeight)},
       .environment = environment});

  ::Display* display = XOpenDisplay(nullptr);
  ::Window probe = 0;
  for (int i = 0; i < 300 && !(probe = findProbe(display)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  result.sizes.push_back(windowSize(display, probe));

  std::unique_ptr<ReplayEngine> engine;
  bench::CountedEncoders encoders;
  std::atomic<int> step{0};
  std::future<bench::GrabFigures> ffmpeg;
  ReplayEngine::Figures before;
  if (kind == Kind::clips) {
    ReplayEngine::Dependencies dependencies;
    dependencies.capture = std::make_shared<X11ScreenCapture>();
    dependencies.makeEncoder = encoders.factory();
    engine = std::make_unique<ReplayEngine>(
        ClipTarget{"bench", "Frame probe", {}, {"frames32.exe"}, Date::now()},
        ClipCaptureSettings(ClipLength::s30, ClipQuality::standard),
        [&](const ClipCaptureEvent& event) {
          if (const auto* r = std::get_if<ClipCaptureEvent::Recording>(&event.value)) {
            step = static_cast<int>(r->step);
          } else if (const auto* stopped = std::get_if<ClipCaptureEvent::Stopped>(&event.value)) {
            const auto* failed = std::get_if<ClipStopReason::Failed>(&stopped->reason.value);
            std::fprintf(stderr, "The recorder stopped: %s\n", failed ? failed->message.c_str() : "access");
          } else {
            std::fprintf(stderr, "The recorder waits for the window.\n");
          }
        },
        dependencies);
    engine->start();
  } else if (kind == Kind::ffmpeg) {
    ffmpeg = std::async(std::launch::async, [&server] {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      return bench::ffmpegGrab(server.display(), kLogDelay + kLoggedSeconds - 1, scratch() / "ffmpeg.log");
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(kLogDelay));
  result.sizes.push_back(windowSize(display, probe));
  if (engine) before = engine->figures();
  std::this_thread::sleep_for(std::chrono::seconds(kLoggedSeconds));
  result.sizes.push_back(windowSize(display, probe));
  if (engine) {
    const auto after = engine->figures();
    result.recorderKept = static_cast<double>(after.encoded - before.encoded) / kLoggedSeconds;
    result.recorderSize = after.outputSize;
    result.recorderDropped = encoders.dropped();
    result.step = step.load();
    engine->stop();
    engine.reset();
  }
  (void)game.wait();
  // Every process of the bottle gone, so the next play's window is the only one.
  auto settled = Process::start({.executable = "/usr/lib/wine/wineserver",
                                 .arguments = {"-w"},
                                 .environment = wineEnvironment(prefix)});
  (void)settled.wait();
  if (ffmpeg.valid()) ffmpeg.get();
  XCloseDisplay(display);
  result.frames = readFrames(hud);
  return result;
}

void gameFrameRate(benchmark::State& state) {
  static bench::XServer server;
  if (!server.up()) {
    state.SkipWithError("no X server: DISPLAY unset and Xvfb didn't come up");
    return;
  }
  const fs::path prefix = scratch() / "prefix";
  if (!fs::exists(kWine) || !MangoHud::installed32() || !prepareBottle(prefix)) {
    state.SkipWithError("needs Debian's wine, wine32:i386 and mangohud:i386");
    return;
  }
  const char* given = std::getenv("OMBREL_BENCH_FRAME_INTERVAL");
  const int interval = given ? std::max(1, std::atoi(given)) : 16;
  for (auto _ : state) {
    std::map<Kind, Play> round;
    std::vector<std::string> faults;
    for (const Kind kind : {Kind::off, Kind::clips, Kind::ffmpeg}) {
      round[kind] = play(kind, server, prefix, interval);
      const Play& p = round[kind];
      std::printf("%s on %s, %d ms between frames: %.1f frames a second, 99th percentile %.1f ms "
                  "(%zu frames), window",
                  kindName(kind), server.display().c_str(), interval, p.frames.perSecond, p.frames.p99,
                  p.frames.count);
      for (const auto& [width, height] : p.sizes) std::printf(" %dx%d", width, height);
      std::printf(", load %s", p.load.c_str());
      if (kind == Kind::clips) {
        std::printf("; recorder kept %.1f a second at %dx%d, %lld dropped, step %d", p.recorderKept,
                    p.recorderSize ? p.recorderSize->width : 0, p.recorderSize ? p.recorderSize->height : 0,
                    static_cast<long long>(p.recorderDropped), p.step);
      }
      std::printf("\n");
      std::fflush(stdout);
      if (!p.windowHeld()) faults.push_back(std::string(kindName(kind)) + ": the window wasn't 1920x1080");
      // MangoHud logs a frame rate over at least half the logged span, or the play didn't run.
      if (p.frames.count < 2 || p.frames.perSecond * kLoggedSeconds / 2 > static_cast<double>(p.frames.count)) {
        faults.push_back(std::string(kindName(kind)) + ": MangoHud logged too few frames");
      }
      if (kind == Kind::clips && p.recorderKept <= 0) faults.push_back("clips on: the recorder kept nothing");
    }
    const Frames& off = round[Kind::off].frames;
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : -1; };
    Round summary;
    summary.failed = !faults.empty();
    for (const auto& fault : faults) std::printf("round failed: %s\n", fault.c_str());
    if (faults.empty()) {
      summary.offFPS = off.perSecond;
      summary.clipsFPS = ratio(round[Kind::clips].frames.perSecond, off.perSecond);
      summary.clipsP99 = ratio(round[Kind::clips].frames.p99, off.p99);
      summary.ffmpegFPS = ratio(round[Kind::ffmpeg].frames.perSecond, off.perSecond);
      summary.ffmpegP99 = ratio(round[Kind::ffmpeg].frames.p99, off.p99);
      summary.load = round[Kind::off].load;
      std::printf("round held\n");
    } else {
      state.counters["failed"] = 1;
    }
    std::fflush(stdout);
    rounds().push_back(summary);
    state.counters["off_fps"] = off.perSecond;
    state.counters["clips_fps"] = round[Kind::clips].frames.perSecond;
    state.counters["ffmpeg_fps"] = round[Kind::ffmpeg].frames.perSecond;
    state.counters["clips_fps_ratio"] = ratio(round[Kind::clips].frames.perSecond, off.perSecond);
    state.counters["clips_p99_ratio"] = ratio(round[Kind::clips].frames.p99, off.p99);
    state.counters["ffmpeg_fps_ratio"] = ratio(round[Kind::ffmpeg].frames.perSecond, off.perSecond);
    state.counters["ffmpeg_p99_ratio"] = ratio(round[Kind::ffmpeg].frames.p99, off.p99);
    state.counters["off_p99_ms"] = off.p99;
    state.counters["clips_p99_ms"] = round[Kind::clips].frames.p99;
    state.counters["ffmpeg_p99_ms"] = round[Kind::ffmpeg].frames.p99;
  }
}

BENCHMARK(gameFrameRate)->Iterations(1)->Repetitions(5)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace ombrel
