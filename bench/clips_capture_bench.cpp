// Clips over a real X server (the one DISPLAY names, else an Xvfb of the bench's own): a
// window the size of a game's, repainted 60 times a second, recorded by the replay engine
// through the X11 capture and the software encoder (libx264 on 4 threads) for 20 s at
// 1280x720 and at 1920x1080, then a 30-second clip saved from the ring; in the same run
// FFmpeg's x11grab with libx264 records the same window for 20 s. Reports for each the
// frames kept a second, the pictures dropped (the recorder's split into the frames the window
// showed that no grab took and the grabs the encoder dropped) and the processor time (the recorder's without
// the painter's thread; the X server's beside when it runs here), the recorder's busy
// threads, the ring's bytes against its limit, the save's time and the machine's load.
//
//   DISPLAY=:77 build/release/bench/clips_capture_bench
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "clips_bench_rig.h"
#include "clips/clip_file_writer.h"
#include "clips/replay_engine.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// A window at the origin whose colour and a moving bar change every frame, as a game's do.
class Painter {
 public:
  Painter(int width, int height) : width_(width), height_(height) {
    thread_ = std::thread([this] { run(); });
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Painter() {
    running_ = false;
    thread_.join();
  }
  int pid() const { return ::getpid(); }
  pid_t thread() const { return tid_; }
  // Frames drawn so far.
  std::int64_t painted() const { return painted_; }

 private:
  void run() {
    tid_ = static_cast<pid_t>(::syscall(SYS_gettid));
    ::Display* display = XOpenDisplay(nullptr);
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = False;
    const ::Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0,
                                          static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                                          0, CopyFromParent, InputOutput, CopyFromParent, 0, &attributes);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    long pid = ::getpid();
    XChangeProperty(display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSync(display, False);
    ready_ = true;
    auto next = std::chrono::steady_clock::now();
    for (unsigned long frame = 0; running_; ++frame) {
      XSetForeground(display, gc, 0x203040 + (frame * 0x010203) % 0x404040);
      XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
      XSetForeground(display, gc, 0xE0E0E0);
      XFillRectangle(display, window, gc, static_cast<int>((frame * 7) % static_cast<unsigned long>(width_)), 0, 40,
                     static_cast<unsigned>(height_));
      XFlush(display);
      ++painted_;
      next += std::chrono::microseconds(16'667);
      std::this_thread::sleep_until(next);
    }
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }

  int width_;
  int height_;
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> ready_{false};
  std::atomic<bool> running_{true};
  std::atomic<std::int64_t> painted_{0};
  std::thread thread_;
};

// Processor seconds of each of this process's threads.
std::map<pid_t, double> threadTimes() {
  std::map<pid_t, double> times;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return times;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const pid_t tid = std::atoi(entry->d_name);
    if (auto seconds = bench::cpuSeconds(std::string("/proc/self/task/") + entry->d_name + "/stat")) {
      times[tid] = *seconds;
    }
  }
  ::closedir(tasks);
  return times;
}

constexpr int kSeconds = 20;

void recordAndSave(benchmark::State& state) {
  static bench::XServer server;
  if (!server.up()) {
    state.SkipWithError("no X server: DISPLAY unset and Xvfb didn't come up");
    return;
  }
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const ClipQuality quality = height <= 720 ? ClipQuality::light : ClipQuality::standard;
  const ClipCaptureSettings settings(ClipLength::s30, quality);
  const fs::path folder = fs::temp_directory_path() / ("clips-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (auto _ : state) {
    const std::string load = bench::loadAverage();
    Painter painter(width, height);
    bench::CountedEncoders encoders;
    ReplayEngine::Dependencies dependencies;
    dependencies.capture = std::make_shared<X11ScreenCapture>();
    dependencies.makeEncoder = encoders.factory();
    std::atomic<bool> recording{false};
    std::atomic<int> step{0};
    ReplayEngine engine(ClipTarget{"bench", "Bench", {painter.pid()}, {}, Date::now()}, settings,
                        [&](const ClipCaptureEvent& event) {
                          if (const auto* r = std::get_if<ClipCaptureEvent::Recording>(&event.value)) {
                            recording = true;
                            step = static_cast<int>(r->step);
                          }
                        },
                        dependencies);
    engine.start();
    while (!recording) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Past the encoder's start.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto before = engine.figures();
    const std::int64_t droppedBefore = encoders.dropped();
    const std::int64_t paintedBefore = painter.painted();
    const auto threadsBefore = threadTimes();
    const auto serverBefore = server.cpu();
    const auto started = std::chrono::steady_clock::now();
    std::int64_t peakBytes = 0;
    for (int second = 0; second < kSeconds; ++second) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      peakBytes = std::max(peakBytes, engine.figures().ringBytes);
    }
    const auto after = engine.figures();
    const auto threadsAfter = threadTimes();
    const auto serverAfter = server.cpu();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double kept = static_cast<double>(after.encoded - before.encoded) / seconds;
    const auto dropped = encoders.dropped() - droppedBefore;
    const std::int64_t painted = painter.painted() - paintedBefore;
    // What the window showed that reached no encoder: the grab's misses.
    const std::int64_t missed = std::max<std::int64_t>(0, painted - (after.encoded - before.encoded) - dropped);
    double cpu = 0;
    int busy = 0;
    for (const auto& [tid, time] : threadsAfter) {
      if (tid == painter.thread()) continue;
      const auto was = threadsBefore.find(tid);
      const double used = time - (was == threadsBefore.end() ? 0 : was->second);
      cpu += used;
      // A tenth of a core or more.
      if (used > 0.1 * seconds) ++busy;
    }
    const double serverCPU = serverBefore && serverAfter ? *serverAfter - *serverBefore : -1;

    std::promise<ReplayEngine::Snapshot> snapshot;
    const auto saveStarted = std::chrono::steady_clock::now();
    engine.snapshot(30, [&](ReplayEngine::Snapshot answer) { snapshot.set_value(std::move(answer)); });
    auto answer = snapshot.get_future().get();
    double saveSeconds = -1;
    if (auto* payload = std::get_if<ClipPayload>(&answer)) {
      ClipFileWriter::write(*payload, folder / "Bench" / ("clip-" + std::to_string(width) + ".mp4"));
      saveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - saveStarted).count();
    }
    engine.stop();
    engine.drain();

    // FFmpeg on the same window, right after.
    const std::string ffmpegLoad = bench::loadAverage();
    const auto serverBeforeFFmpeg = server.cpu();
    const auto ffmpeg = bench::ffmpegGrab(server.display(), kSeconds, folder / "ffmpeg.log", width, height);
    const auto serverAfterFFmpeg = server.cpu();
    const double ffmpegServerCPU =
        serverBeforeFFmpeg && serverAfterFFmpeg ? *serverAfterFFmpeg - *serverBeforeFFmpeg : -1;

    state.counters["kept_per_s"] = kept;
    state.counters["dropped"] = static_cast<double>(dropped);
    state.counters["missed"] = static_cast<double>(missed);
    state.counters["lost_per_s"] = static_cast<double>(missed + dropped) / seconds;
    state.counters["cpu_core"] = cpu / seconds;
    state.counters["busy_threads"] = busy;
    state.counters["ffmpeg_kept_per_s"] = ffmpeg.keptPerSecond;
    state.counters["ffmpeg_cpu_core"] = ffmpeg.seconds > 0 ? ffmpeg.cpuSeconds / ffmpeg.seconds : -1;
    state.counters["cpu_vs_ffmpeg"] = ffmpeg.cpuSeconds > 0 ? (cpu / seconds) / (ffmpeg.cpuSeconds / ffmpeg.seconds) : -1;
    state.counters["ring_MB"] = static_cast<double>(peakBytes) / 1e6;
    state.counters["save_s"] = saveSeconds;
    std::printf("%dx%d on %s: recorder %.2f frames kept a second of %.2f painted, %lld lost (%lld "
                "never grabbed, %lld dropped by the encoder), %.1f %% of a core "
                "(%d busy threads, step %d), X server %.1f %%, load %s; ffmpeg %.2f kept a second, "
                "%lld dropped, %.1f %% of a core, X server %.1f %%, load %s; ring %.1f MB of %.1f MB, "
                "30-second save %.3f s\n",
                width, height, server.display().c_str(), kept, static_cast<double>(painted) / seconds,
                static_cast<long long>(missed + dropped), static_cast<long long>(missed),
                static_cast<long long>(dropped),
                100 * cpu / seconds, busy, step.load(), serverCPU < 0 ? -1 : 100 * serverCPU / seconds,
                load.c_str(), ffmpeg.keptPerSecond, ffmpeg.dropped,
                ffmpeg.seconds > 0 ? 100 * ffmpeg.cpuSeconds / ffmpeg.seconds : -1,
                ffmpegServerCPU < 0 ? -1 : 100 * ffmpegServerCPU / ffmpeg.seconds, ffmpegLoad.c_str(),
                static_cast<double>(peakBytes) / 1e6, static_cast<double>(settings.ringByteLimit()) / 1e6,
                saveSeconds);
    std::fflush(stdout);
  }
  fs::remove_all(folder);
}

BENCHMARK(recordAndSave)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace ombrel
