#include "play/capture_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "base/data_folders.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "bottles/bottle_environment.h"
#include "compat/game_page_sources.h"
#include "model/tuning_sessions.h"
#include "platform/atomic_write.h"
#include "platform/mangohud.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"

namespace ombrel::PerformanceCapture {

namespace fs = std::filesystem;

namespace {

// Said once a run in each log, with why: MangoHud is missing, or it logged nothing of the play.
struct ToldNoFrames {
  std::mutex lock;
  // The log folder it was said in.
  std::optional<fs::path> in;
};

bool firstNoFramesInThisLog() {
  static auto* told = new ToldNoFrames();
  fs::path logs = Paths::logs();
  std::scoped_lock guard(told->lock);
  if (told->in == logs) return false;
  told->in = std::move(logs);
  return true;
}

void tellIfEmpty(const fs::path& folder, const Summary& summary,
                 const std::optional<std::string>& note) {
  if (summary.source != "none" || !firstNoFramesInThisLog()) return;
  std::string reason = !MangoHud::installed() ? "MangoHud isn't installed"
                       : note                 ? *note
                                              : "MangoHud logged no frames of this play";
  Log::info("perf", "capture.no-frames",
            {{"capture", folder.filename().string()}, {"reason", std::move(reason)}});
}

}  // namespace

fs::path root() { return DataFolders::path(DataFolder::performance); }

std::string folderSlug(std::string_view text) { return TuningSession::slug(text); }

fs::path folder(std::string_view game, const Date& date) {
  return TuningSession::rawFolder(game, date, root());
}

std::vector<fs::path> captures(std::string_view game) {
  const std::string prefix = folderSlug(game) + "-";
  std::vector<std::string> names;
  std::error_code error;
  const std::optional<FileHandle> held =
      DataFolders::open(DataFolder::performance, OwnFile::Create::no, error);
  if (!held) return {};
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(*held)) {
    if (entry.kind == OwnFile::FolderEntry::Kind::folder && entry.name.starts_with(prefix) &&
        entry.name.size() == prefix.size() + 15)
      names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end(), std::greater<>());
  std::vector<fs::path> found;
  for (const std::string& name : names) {
    struct stat info {};
    const std::string summary = name + "/summary.json";
    if (::fstatat(held->fd(), summary.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      found.push_back(root() / name);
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

namespace {

// The first bytes of one of the folder's small text files, trimmed; none when empty or
// unreadable.
std::optional<std::string> headText(const fs::path& file, std::size_t bytes) {
  std::error_code error;
  const std::optional<FileHandle> held = OwnFile::open(file, {}, error);
  if (!held) return std::nullopt;
  std::string head(bytes, '\0');
  const ssize_t got = ::read(held->fd(), head.data(), head.size());
  if (got < 0) return std::nullopt;
  head.resize(static_cast<std::size_t>(got));
  std::string text = Unicode::trimmedWhitespace(lossyUTF8(head));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> engine(const fs::path& folder) {
  return headText(folder / "engine.txt", 256);
}

std::optional<std::string> note(const fs::path& folder) {
  return headText(folder / std::string(noteFile), 1024);
}

namespace {

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The CSV logs of a held folder (MangoHud's own summaries left out), by name, with their
// size and change time: MangoHud appends to a log of the same name, so a name alone doesn't
// tell a new log.
using LogMarks = std::map<std::string, std::pair<off_t, std::int64_t>>;

LogMarks csvLogs(const std::optional<FileHandle>& folder) {
  LogMarks marks;
  if (!folder) return marks;
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(*folder)) {
    if (entry.kind != OwnFile::FolderEntry::Kind::file || !entry.name.ends_with(".csv") ||
        entry.name.ends_with("_summary.csv"))
      continue;
    struct stat info {};
    if (::fstatat(folder->fd(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    marks[entry.name] = {info.st_size,
                         std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
  }
  return marks;
}

// The log written since `before`: new, grown or rewritten; the latest when several were.
std::optional<std::string> writtenSince(const std::optional<FileHandle>& folder,
                                        const LogMarks& before) {
  std::optional<std::string> written;
  std::int64_t latest = 0;
  for (const auto& [name, mark] : csvLogs(folder)) {
    const auto was = before.find(name);
    if (was != before.end() && was->second == mark) continue;
    if (!written || mark.second >= latest) {
      written = name;
      latest = mark.second;
    }
  }
  return written;
}

std::optional<FileHandle> hudLogs(OwnFile::Create create) {
  std::error_code error;
  return DataFolders::open(DataFolder::hudLogs, create, error);
}

// A capture's folder, made and held as the app's own: a link in the place of the captures'
// folder or of the capture is refused.
FileHandle captureFolder(const fs::path& folder) {
  std::error_code error;
  std::optional<FileHandle> held = DataFolders::openPath(folder, OwnFile::Create::yes, error);
  if (!held) throw fs::filesystem_error("The capture folder is not the app's own", folder, error);
  return std::move(*held);
}

// How long a stop waits for MangoHud's log before the chunk is given up, and at least how long
// it then waits for the log's summary.
constexpr std::chrono::milliseconds logWait{5000};
constexpr std::chrono::milliseconds summaryWait{1000};

// MangoHud names a log after the moment logging stopped, to the second, into one folder for
// every game: one stop at a time across the app's captures, so the log that appears after a
// stop is the one it wrote.
std::mutex stopsLock;

// Made 0700 and written through the folder held as the app's own: a link in its place is
// refused, never chmodded or written into. A summary that can't be written leaves the capture
// whole; only the frame rate shown of it is missing.
void writeFrameSummary(const std::string& name, const std::string& text) {
  std::error_code error;
  const std::optional<FileHandle> frames =
      DataFolders::open(DataFolder::frameSummaries, OwnFile::Create::yes, error);
  if (!frames || !OwnFile::setMode(*frames, 0700, error)) return;
  try {
    AtomicWrite::writeAt(*frames, name, text);
  } catch (const std::exception&) {
    // Said above: nothing else depends on it.
  }
}

std::string frameSummaryName(std::string_view process, std::int64_t pid) {
  return FrameSummary::programName(process) + "-" + std::to_string(pid) + ".json";
}

}  // namespace

void LiveFrameSummary::add(std::string_view log, const Chunk& chunk) {
  Process& process = processes_[chunk.pid];
  if (process.exe.empty()) process.exe = chunk.process;
  if (process.started <= 0) process.started = chunk.start;
  Input read;
  readMangoHudLog(log, chunk, process.counter, read);
  // Each frame's time as the finished capture's statistics work it out: back from its
  // batch's last frame by the frame times between.
  std::vector<double> times;
  for (const Batch& batch : read.batches) {
    const std::vector<Frame>& listed = *batch.frames;
    times.resize(listed.size());
    double time = batch.time;
    for (std::size_t k = listed.size(); k-- > 0;) {
      if (k + 1 < listed.size()) time -= listed[k + 1].interval / 1000;
      times[k] = time;
      process.firstFrame = process.firstFrame ? std::min(*process.firstFrame, time) : time;
    }
    process.listed += static_cast<std::int64_t>(listed.size());
    for (std::size_t k = 0; k < listed.size(); ++k) {
      if (times[k] < *process.firstFrame + defaultSkipSeconds || listed[k].interval > pauseMS)
        continue;
      ++process.frames;
      process.milliseconds += listed[k].interval;
    }
  }
}

std::optional<LiveFrameSummary::File> LiveFrameSummary::file(double updated) const {
  const std::pair<const std::int64_t, Process>* leader = nullptr;
  for (const auto& each : processes_)
    if (!leader || each.second.listed > leader->second.listed) leader = &each;
  if (!leader || leader->second.frames < 1 || !(leader->second.milliseconds > 0))
    return std::nullopt;
  const Process& process = leader->second;
  Summary summary;
  summary.process = process.exe;
  summary.pid = leader->first;
  summary.frames = process.frames;
  summary.seconds = process.milliseconds / 1000;
  summary.avgFPS = static_cast<double>(process.frames) / summary.seconds;
  const std::optional<std::string> text = frameSummaryText(summary, process.started, updated);
  if (!text) return std::nullopt;
  return File{frameSummaryName(process.exe, leader->first), *text};
}

struct Recorder::Live {
  MangoHud::Control control;
  std::string exe;
  double start = 0;
  std::chrono::steady_clock::time_point startedAt;
};

Recorder::Recorder(fs::path folder, std::optional<fs::path> clientLog,
                   std::optional<std::string> engineText, std::chrono::milliseconds chunk)
    : folder_(std::move(folder)), clientLog_(std::move(clientLog)), chunk_(chunk) {
  engine = std::move(engineText);
}

Recorder::~Recorder() { endWorker(); }

void Recorder::start(bool hud) {
  // Held before anything is looked at there: a link at the captures' folder is refused, so
  // no leftover of what it points at is finished or removed.
  const FileHandle held = captureFolder(folder_);
  finishLeftovers(folder_.parent_path(), Options{});
  if (engine) {
    try {
      AtomicWrite::writeAt(held, "engine.txt", *engine + "\n");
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
    // Made through the held folder, so a link put in its place since is never written into.
    const std::optional<FileHandle> raw =
        OwnFile::openAt(held, "hud.raw",
                        {.access = OwnFile::Access::readWrite,
                         .create = true,
                         .foreign = OwnFile::Foreign::replace,
                         .truncate = true},
                        error);
    if (!raw) throw fs::filesystem_error("Can't open the capture's overlay stream",
                                         folder_ / "hud.raw", error);
    // No system log carries overlay lines on Linux: MangoHud's frame log stands in for the
    // stream.
  }
  addActive(folder_, 0);
  writeRecording(recording_, folder_);
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit([] { stopStreamsAtExit(); }); });
  if (hud && MangoHud::installed() && !worker_.joinable()) {
    hudLogs(OwnFile::Create::yes);
    worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
}

void Recorder::watch(std::vector<CapturedProgram> programs) {
  {
    std::lock_guard hold(lock_);
    if (programs == programs_) return;
    programs_ = std::move(programs);
  }
  changed_.notify_all();
}

void Recorder::run(std::stop_token stop) {
  using namespace std::chrono_literals;
  std::map<pid_t, Live> live;
  std::set<pid_t> done;
  while (!stop.stop_requested()) {
    std::vector<CapturedProgram> programs;
    {
      std::lock_guard hold(lock_);
      programs = programs_;
    }
    for (const CapturedProgram& program : programs) {
      if (live.contains(program.pid) || done.contains(program.pid)) continue;
      // A 32-bit program loads the 32-bit overlay, or none: said, not waited for.
      if (MangoHud::processIs32Bit(program.pid) == true && !MangoHud::installed32()) {
        done.insert(program.pid);
        std::lock_guard hold(lock_);
        note_ = std::string(MangoHud::missing32BitSentence);
        continue;
      }
      // The socket appears once the overlay has hooked the program's first frame.
      MangoHud::Control control = MangoHud::Control::connect(program.pid, 200ms);
      if (!control.connected() || !control.send(":logging=1;")) continue;
      live.emplace(program.pid,
                   Live{std::move(control), program.exe, wallSeconds(), std::chrono::steady_clock::now()});
    }
    for (auto it = live.begin(); it != live.end();) {
      Live& each = it->second;
      // A program that quit took its running chunk with it.
      if (each.control.closedByPeer()) {
        done.insert(it->first);
        it = live.erase(it);
        continue;
      }
      if (std::chrono::steady_clock::now() - each.startedAt >= chunk_) cut(each, true);
      ++it;
    }
    std::unique_lock hold(lock_);
    changed_.wait_for(hold, stop, 250ms, [] { return false; });
  }
  // Stopped while programs still run: their last chunks are kept.
  for (auto& [pid, each] : live) cut(each, false);
}

void Recorder::cut(Live& live, bool again) {
  using namespace std::chrono_literals;
  std::lock_guard one(stopsLock);
  const std::optional<FileHandle> incoming = hudLogs(OwnFile::Create::no);
  const LogMarks before = csvLogs(incoming);
  const double started = live.start;
  const bool sent = live.control.send(again ? ":logging=0;:logging=1;" : ":logging=0;");
  live.start = wallSeconds();
  live.startedAt = std::chrono::steady_clock::now();
  // The log is what is waited for: ":LoggingFinished" can come before the file is there, or
  // after a wait on it alone gave up, and a stale one can wait in the stream.
  std::optional<std::string> written;
  const auto until = std::chrono::steady_clock::now() + logWait;
  while (sent && !written) {
    const bool open = live.control.connected();
    if (open) live.control.await(":LoggingFinished", 100ms);
    else std::this_thread::sleep_for(50ms);
    written = writtenSince(incoming, before);
    if (std::chrono::steady_clock::now() >= until) break;
  }
  if (!written) {
    Log::info("perf", "capture.chunk-lost",
              {{"capture", folder_.filename().string()}, {"pid", live.control.pid()}});
    return;
  }

  char number[16];
  std::snprintf(number, sizeof number, "%04zu", chunks_.size() + 1);
  const std::string name = std::string("mangohud-") + number + ".csv";
  // Moved between the two held folders, never through a link at either.
  std::error_code error;
  const std::optional<FileHandle> capture =
      DataFolders::openPath(folder_, OwnFile::Create::no, error);
  if (!capture ||
      ::renameat(incoming->fd(), written->c_str(), capture->fd(), name.c_str()) != 0)
    return;
  // MangoHud writes its summary of the chunk just after the log: it is waited for as well, or
  // it would be left behind in the folder every game logs into.
  const std::string summaryName = written->substr(0, written->size() - 4) + "_summary.csv";
  const auto summaryUntil = std::max(until, std::chrono::steady_clock::now() + summaryWait);
  struct stat facts {};
  while (::fstatat(incoming->fd(), summaryName.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0 &&
         std::chrono::steady_clock::now() < summaryUntil)
    std::this_thread::sleep_for(20ms);
  ::renameat(incoming->fd(), summaryName.c_str(), capture->fd(),
             (std::string("mangohud-") + number + "_summary.csv").c_str());
  chunks_.push_back(Chunk{name, live.control.pid(), live.exe, started});
  std::string list;
  for (const Chunk& chunk : chunks_) list += chunkLine(chunk);
  try {
    AtomicWrite::writeAt(*capture, chunkList, list);
  } catch (const std::exception&) {
    // The next chunk writes the list again.
  }
  // The session's frame rate so far, for the tray while the game plays.
  if (const std::optional<std::string> log =
          OwnFile::readTextAt(*capture, name, maxLogBytes, error)) {
    live_.add(*log, chunks_.back());
    if (const std::optional<LiveFrameSummary::File> file = live_.file(wallSeconds()))
      writeFrameSummary(file->name, file->text);
  }
}

void Recorder::endLogging() { endWorker(); }

std::optional<std::string> Recorder::note() const {
  std::lock_guard hold(lock_);
  return note_;
}

void Recorder::endWorker() {
  std::lock_guard hold(ending_);
  if (!worker_.joinable()) return;
  worker_.request_stop();
  changed_.notify_all();
  worker_.join();
}

Summary Recorder::stop(const Options& options, std::string_view zone) {
  endWorker();
  result_ = finish(folder_, recording_, options, zone);
  removeActive(folder_);
  if (const std::optional<std::string> said = note()) {
    // Kept with the capture, so the views that show it can say why it holds no frames.
    try {
      AtomicWrite::writeAt(captureFolder(folder_), std::string(noteFile), *said + "\n");
    } catch (const std::exception&) {
      // The log event below still says it.
    }
  }
  tellIfEmpty(folder_, *result_, note());
  if (!chunks_.empty()) {
    double started = chunks_.front().start;
    for (const Chunk& chunk : chunks_)
      if (result_->pid && chunk.pid == *result_->pid) {
        started = chunk.start;
        break;
      }
    if (const std::optional<std::string> text = frameSummaryText(*result_, started, wallSeconds()))
      writeFrameSummary(frameSummaryName(*result_->process, *result_->pid), *text);
  }
  return *result_;
}

std::optional<std::string> frameSummaryText(const Summary& summary, double started,
                                            double updated) {
  if (!summary.process || summary.process->empty() || !summary.pid || *summary.pid <= 0 ||
      summary.frames < 1 || started <= 0)
    return std::nullopt;
  nlohmann::ordered_json file = {{"format", "ombrel-frame-summary"},
                                 {"version", 1},
                                 {"exe", *summary.process},
                                 {"pid", *summary.pid},
                                 {"started", started},
                                 {"updated", std::max(updated, started)},
                                 {"frames", summary.frames},
                                 {"seconds", summary.seconds},
                                 {"paused_seconds", 0}};
  const auto figure = [&](const char* key, const std::optional<double>& value) {
    if (value && std::isfinite(*value) && *value > 0) file[key] = *value;
  };
  figure("avg_fps", summary.avgFPS);
  figure("low1_fps", summary.low1PctFPS);
  figure("low01_fps", summary.low01PctFPS);
  figure("p50_ms", summary.medianMS);
  figure("p99_ms", summary.p99MS);
  figure("max_ms", summary.maxMS);
  if (summary.stuttersOver50ms) file["over50"] = *summary.stuttersOver50ms;
  if (summary.stuttersOver100ms) file["over100"] = *summary.stuttersOver100ms;
  return file.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

MakeCaptureRecorder recorders() {
  return [](const std::string& gameID, const Date& at, const fs::path& log,
            const std::optional<std::string>& engineText) -> std::shared_ptr<CaptureRecorder> {
    return std::make_shared<Recorder>(folder(gameID, at), log, engineText);
  };
}

}  // namespace ombrel::PerformanceCapture
