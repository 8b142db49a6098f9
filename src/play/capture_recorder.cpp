#include "play/capture_recorder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "base/log.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "model/tuning_sessions.h"
#include "platform/atomic_write.h"
#include "platform/own_file.h"

namespace ombrel::PerformanceCapture {

namespace fs = std::filesystem;

namespace {

// Said once a run: Linux's Wine has no overlay and, without the graphics layer, writes no
// frame lines, so every capture there ends empty.
std::atomic<bool> toldNoFrames{false};

void tellIfEmpty(const fs::path& folder, const Summary& summary) {
  if (summary.source != "none" || toldNoFrames.exchange(true)) return;
  Log::info("perf", "capture.no-frames",
            {{"capture", folder.filename().string()},
             {"reason", std::string("the engine wrote no frame lines for this play")}});
}

}  // namespace

fs::path root() { return Paths::logs() / "perf"; }

std::string folderSlug(std::string_view text) { return TuningSession::slug(text); }

fs::path folder(std::string_view game, const Date& date) {
  return TuningSession::rawFolder(game, date, root());
}

std::vector<fs::path> captures(std::string_view game) {
  const std::string prefix = folderSlug(game) + "-";
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(root(), error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && name.size() == prefix.size() + 15)
      names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), std::greater<>());
  std::vector<fs::path> found;
  for (const std::string& name : names) {
    std::error_code missing;
    if (fs::exists(root() / name / "summary.json", missing)) found.push_back(root() / name);
  }
  return found;
}

std::optional<Summary> summary(const fs::path& folder) {
  std::error_code error;
  const std::optional<std::string> text =
      OwnFile::readText(folder / "summary.json", 16 * 1024 * 1024, error);
  if (!text) return std::nullopt;
  return Summary::decoded(*text);
}

std::optional<std::string> engine(const fs::path& folder) {
  std::error_code error;
  const std::optional<FileHandle> file = OwnFile::open(folder / "engine.txt", {}, error);
  if (!file) return std::nullopt;
  char head[256];
  const ssize_t got = ::read(file->fd(), head, sizeof head);
  if (got < 0) return std::nullopt;
  std::string text = Unicode::trimmedWhitespace(
      lossyUTF8(std::string_view(head, static_cast<std::size_t>(got))));
  if (text.empty()) return std::nullopt;
  return text;
}

Recorder::Recorder(fs::path folder, std::optional<fs::path> clientLog,
                   std::optional<std::string> engineText)
    : folder_(std::move(folder)), clientLog_(std::move(clientLog)) {
  engine = std::move(engineText);
}

void Recorder::start(bool hud) {
  finishLeftovers(folder_.parent_path(), Options{});
  fs::create_directories(folder_);
  if (engine) {
    try {
      AtomicWrite::write(folder_ / "engine.txt", *engine + "\n");
    } catch (const std::exception&) {
      // The engine's name is a nicety of the result view.
    }
  }
  recording_ = Recording{};
  if (clientLog_) {
    recording_.clientLog = clientLog_->string();
    recording_.offset = fileSize(*clientLog_);
    recording_.inode = inode(*clientLog_);
  }
  if (hud) {
    std::error_code error;
    const std::optional<FileHandle> raw =
        OwnFile::open(folder_ / "hud.raw",
                      {.access = OwnFile::Access::readWrite,
                       .create = true,
                       .foreign = OwnFile::Foreign::replace,
                       .truncate = true},
                      error);
    if (!raw) throw fs::filesystem_error("Can't open the capture's overlay stream",
                                         folder_ / "hud.raw", error);
    // No log tool on Linux streams the overlay's lines: the capture goes on without a
    // stream, as it does when the tool can't be started.
  }
  addActive(folder_, 0);
  writeRecording(recording_, folder_);
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit([] { stopStreamsAtExit(); }); });
}

Summary Recorder::stop(const Options& options, std::string_view zone) {
  result_ = finish(folder_, recording_, options, zone);
  removeActive(folder_);
  tellIfEmpty(folder_, *result_);
  return *result_;
}

MakeCaptureRecorder recorders() {
  return [](const std::string& gameID, const Date& at, const fs::path& log,
            const std::optional<std::string>& engineText) -> std::shared_ptr<CaptureRecorder> {
    return std::make_shared<Recorder>(folder(gameID, at), log, engineText);
  };
}

}  // namespace ombrel::PerformanceCapture
