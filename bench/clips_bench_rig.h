// What the clips benches share: the X server they record on (the one DISPLAY names, or an
// Xvfb of their own at 1920x1080), processor time read from /proc, and FFmpeg's x11grab with
// libx264 recording the same display as the comparison.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "clips/replay_engine.h"
#include "platform/process.h"

namespace ombrel::bench {

// A small file's text; empty when it can't be read.
inline std::string readText(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

inline double ticksToSeconds(unsigned long long ticks) {
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// User and system time of a process or thread from its stat file; none once it is gone.
inline std::optional<double> cpuSeconds(const std::string& statFile) {
  const std::string text = readText(statFile);
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return ticksToSeconds(utime + stime);
}

inline std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", one);
  return text;
}

// The display the benches record: DISPLAY's when set, else an Xvfb of their own.
class XServer {
 public:
  XServer() {
    if (const char* given = std::getenv("DISPLAY"); given && *given) {
      display_ = given;
      given_ = true;
      return;
    }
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
  ~XServer() {
    if (server_) server_->kill();
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool up() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  bool given() const { return given_; }
  // The server's processor time, when it runs on this machine (its lock file names it).
  std::optional<double> cpu() const {
    if (server_) return cpuSeconds("/proc/" + std::to_string(server_->pid()) + "/stat");
    if (display_.empty() || display_.front() != ':') return std::nullopt;
    std::ifstream lock("/tmp/.X" + display_.substr(1, display_.find('.') - 1) + "-lock");
    long pid = 0;
    if (!(lock >> pid) || pid <= 0) return std::nullopt;
    return cpuSeconds("/proc/" + std::to_string(pid) + "/stat");
  }

 private:
  std::optional<Process> server_;
  std::string display_;
  bool given_ = false;
};

struct GrabFigures {
  double keptPerSecond = 0;
  long long dropped = 0;
  double cpuSeconds = 0;
  double seconds = 0;
  bool ran = false;
};

// FFmpeg's x11grab with libx264 on 4 threads, as a recorder would run it, for `seconds`
// seconds of an area at the display's origin (1920x1080 unless given): pictures kept a second, dropped, and
// its processor time.
inline GrabFigures ffmpegGrab(const std::string& display, int seconds, const std::filesystem::path& log,
                              int width = 1920, int height = 1080) {
  const std::string length = std::to_string(seconds);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::vector<std::string> arguments = {
      "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-stats", "-f", "x11grab",
      "-framerate", "60", "-video_size", size, "-draw_mouse", "0", "-i", display + "+0,0",
      "-t", length, "-pix_fmt", "nv12", "-c:v", "libx264", "-preset", "veryfast", "-tune",
      "zerolatency", "-b:v", "12M", "-threads", "4", "-f", "null", "-"};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  GrabFigures figures;
  const auto started = std::chrono::steady_clock::now();
  const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return figures;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  figures.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // The last progress line: "frame= 1200 fps= 60 ... dup=0 drop=3 speed=1x".
  const std::string text = readText(log.string());
  const auto frame = text.rfind("frame=");
  if (frame == std::string::npos) return figures;
  figures.keptPerSecond = std::atof(text.c_str() + frame + 6) / seconds;
  const auto drop = text.find("drop=", frame);
  if (drop != std::string::npos) figures.dropped = std::atoll(text.c_str() + drop + 5);
  figures.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return figures;
}

// libx264 on 4 threads as the recorder's encoder, counting the pictures every encoder it made
// dropped (a step down to 720p makes a new one).
class CountedEncoders {
 public:
  ReplayEngine::EncoderFactory factory() {
    return [this](int width, int height, ClipQuality quality, ClipVideoEncoder::Output output,
                  ClipVideoEncoder::Failed failed) -> std::unique_ptr<ClipEncoding> {
      ClipVideoEncoder::Options options;
      options.encoders = {"libx264"};
      options.threads = 4;
      return std::make_unique<Counted>(
          *this, std::make_unique<ClipVideoEncoder>(width, height, quality, std::move(output),
                                                    std::move(failed), options));
    };
  }
  std::int64_t dropped() const { return finished_.load() + current_.load(); }

 private:
  struct Counted final : ClipEncoding {
    Counted(CountedEncoders& owner, std::unique_ptr<ClipVideoEncoder> inner)
        : owner_(owner), inner_(std::move(inner)) {
      owner_.current_ = 0;
    }
    ~Counted() override {
      owner_.finished_ += inner_->droppedPictures();
      owner_.current_ = 0;
    }
    void encode(std::shared_ptr<const NV12Picture> picture, double time) override {
      inner_->encode(std::move(picture), time);
      owner_.current_ = inner_->droppedPictures();
    }
    void finish() override { inner_->finish(); }
    std::int64_t droppedPictures() const override { return inner_->droppedPictures(); }
    CountedEncoders& owner_;
    std::unique_ptr<ClipVideoEncoder> inner_;
  };
  std::atomic<std::int64_t> finished_{0};
  std::atomic<std::int64_t> current_{0};
};

template <class T>
struct Spread {
  T min{}, median{}, max{};
};

inline Spread<double> spread(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

}  // namespace ombrel::bench
