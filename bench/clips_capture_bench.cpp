// Clips over a real X server: a window the size of a game's, repainted 60 times a second,
// recorded by the replay engine through the X11 capture and the software encoder (libx264 on
// at most 4 threads) for 30 s at 1280x720 and at 1920x1080; then a 30-second clip saved from
// the ring. Reports the frames kept a second, the pictures dropped, the ring's bytes against
// its limit and the save's time. Needs Xvfb.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "clips/clip_file_writer.h"
#include "clips/replay_engine.h"
#include "platform/process.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// An X server of the bench's own, as large as the largest size.
class Server {
 public:
  Server() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    server_.emplace(Process::start({.executable = "/usr/bin/Xvfb",
                                    .arguments = {"-displayfd", "1", "-nolisten", "tcp", "-screen",
                                                  "0", "1920x1080x24"},
                                    .standardOutput = fds[1],
                                    .standardError = -1}));
    ::close(fds[1]);
    char number[16] = {};
    const auto got = ::read(fds[0], number, sizeof number - 1);
    ::close(fds[0]);
    if (got > 0) {
      display_ = ":" + std::string(number, static_cast<std::size_t>(got - 1));
      ::setenv("DISPLAY", display_.c_str(), 1);
    }
  }
  ~Server() {
    if (server_) server_->kill();
  }
  bool up() const { return !display_.empty(); }

 private:
  std::optional<Process> server_;
  std::string display_;
};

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

 private:
  void run() {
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
      next += std::chrono::microseconds(16'667);
      std::this_thread::sleep_until(next);
    }
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }

  int width_;
  int height_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> running_{true};
  std::thread thread_;
};

void recordAndSave(benchmark::State& state) {
  static Server server;
  if (!server.up()) {
    state.SkipWithError("Xvfb didn't come up");
    return;
  }
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const ClipQuality quality = height <= 720 ? ClipQuality::light : ClipQuality::standard;
  const ClipCaptureSettings settings(ClipLength::s30, quality);
  const fs::path folder = fs::temp_directory_path() / ("clips-bench-" + std::to_string(::getpid()));
  for (auto _ : state) {
    Painter painter(width, height);
    std::atomic<ClipVideoEncoder*> encoder{nullptr};
    ReplayEngine::Dependencies dependencies;
    dependencies.capture = std::make_shared<X11ScreenCapture>();
    dependencies.makeEncoder = [&encoder](int w, int h, ClipQuality q, ClipVideoEncoder::Output output,
                                          ClipVideoEncoder::Failed failed) -> std::unique_ptr<ClipEncoding> {
      ClipVideoEncoder::Options options;
      options.encoders = {"libx264"};
      options.threads = 4;
      auto made = std::make_unique<ClipVideoEncoder>(w, h, q, std::move(output), std::move(failed), options);
      encoder = made.get();
      return made;
    };
    std::atomic<bool> recording{false};
    ReplayEngine engine(ClipTarget{"bench", "Bench", {painter.pid()}, {}, Date::now()}, settings,
                        [&](const ClipCaptureEvent& event) {
                          if (std::holds_alternative<ClipCaptureEvent::Recording>(event.value)) recording = true;
                        },
                        dependencies);
    engine.start();
    while (!recording) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto before = engine.figures();
    const auto started = std::chrono::steady_clock::now();
    std::int64_t peakBytes = 0;
    for (int second = 0; second < 30; ++second) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      peakBytes = std::max(peakBytes, engine.figures().ringBytes);
    }
    const auto after = engine.figures();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double kept = static_cast<double>(after.encoded - before.encoded) / seconds;
    const auto dropped = encoder.load() ? encoder.load()->droppedPictures() : -1;

    std::promise<ReplayEngine::Snapshot> snapshot;
    const auto saveStarted = std::chrono::steady_clock::now();
    engine.snapshot(30, [&](ReplayEngine::Snapshot answer) { snapshot.set_value(std::move(answer)); });
    auto answer = snapshot.get_future().get();
    double saveSeconds = -1;
    if (auto* payload = std::get_if<ClipPayload>(&answer)) {
      ClipFileWriter::write(*payload, folder / "Bench" / ("clip-" + std::to_string(width) + ".mp4"));
      saveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - saveStarted).count();
    }
    state.counters["kept_per_s"] = kept;
    state.counters["dropped"] = static_cast<double>(dropped);
    state.counters["ring_MB"] = static_cast<double>(peakBytes) / 1e6;
    state.counters["limit_MB"] = static_cast<double>(settings.ringByteLimit()) / 1e6;
    state.counters["save_s"] = saveSeconds;
    std::printf("%dx%d: %.2f frames kept a second, %lld pictures dropped, ring %.1f MB of %.1f MB, "
                "30-second save %.3f s\n",
                width, height, kept, static_cast<long long>(dropped), static_cast<double>(peakBytes) / 1e6,
                static_cast<double>(settings.ringByteLimit()) / 1e6, saveSeconds);
    std::fflush(stdout);
    fs::remove_all(folder);
  }
}

BENCHMARK(recordAndSave)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace ombrel
