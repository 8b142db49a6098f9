#include "play/capture_recorder.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "base/data_folders.h"
#include "base/paths.h"
#include "bottles/bottle_environment.h"
#include "model/frame_summary_folder.h"
#include "platform/mangohud.h"
#include "platform/process.h"
#include "play/capture_records.h"
#include "play/frame_statistics.h"
#include "play/hud_lines.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel::PerformanceCapture {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

std::string hudLine(const char* time, int counter) {
  return std::string("2024-03-01 ") + time + " Game.exe[32:1a2b] metal-HUD: " +
         std::to_string(counter) + ", 1.0, 500, 16, 8, 16, 8\n";
}

TEST(CaptureFolders, NamesListingAndReading) {
  testing::TempDataRoot data;
  EXPECT_EQ(folderSlug("My Game 2"), "my-game-2");
  EXPECT_EQ(folderSlug(""), "game");
  EXPECT_EQ(folderSlug("\u30b2\u30fc\u30e0"), "---");
  const fs::path made = folder("My Game 2", Date::fromUnixSeconds(1709294400));
  EXPECT_EQ(made.parent_path(), Paths::logs() / "perf");
  EXPECT_TRUE(made.filename().string().starts_with("my-game-2-"));
  EXPECT_EQ(made.filename().string().size(), std::string("my-game-2-").size() + 15);

  const fs::path perf = root();
  writeFile(perf / "doom-20240101-100000/summary.json", "{\"frames\": 3}");
  writeFile(perf / "doom-20240301-100000/summary.json", "{}");
  writeFile(perf / "doom-20240401-100000/recording.json", "{\"offset\": 0}");  // unfinished
  writeFile(perf / "doom-2-20240501-100000/summary.json", "{}");              // another game
  EXPECT_EQ(captures("Doom"), (std::vector<fs::path>{perf / "doom-20240301-100000",
                                                     perf / "doom-20240101-100000"}));
  EXPECT_EQ(summary(perf / "doom-20240101-100000")->frames, 3);
  EXPECT_FALSE(summary(perf / "doom-20240401-100000"));

  writeFile(perf / "e1/engine.txt", "1.4.2\n   ");
  EXPECT_EQ(engine(perf / "e1"), "1.4.2");
  writeFile(perf / "e2/engine.txt", std::string(300, 'x'));
  EXPECT_EQ(engine(perf / "e2"), std::string(256, 'x'));
  writeFile(perf / "e3/engine.txt", " \n");
  EXPECT_FALSE(engine(perf / "e3"));
  EXPECT_FALSE(engine(perf / "e4"));
}

TEST(CaptureRecording, FileForm) {
  Recording full{"/logs/game.log", 12, 99, 40, 1234, 5678};
  EXPECT_EQ(full.encoded(),
            R"({"clientLog":"/logs/game.log","offset":12,"inode":99,"end":40,"stream":1234,)"
            R"("streamStarted":5678})");
  EXPECT_EQ(Recording::decoded(full.encoded()), full);
  EXPECT_EQ(Recording{}.encoded(), R"({"offset":0})");
  struct Case {
    const char* text;
    bool reads;
  };
  const Case cases[] = {
      {R"({"offset": 3, "inode": null})", true}, {R"({"inode": 3})", false},
      {R"({"offset": -1})", false},              {R"({"offset": 1.5})", false},
      {R"({"offset": 1, "end": "x"})", false},   {R"({"offset": 1, "clientLog": 3})", false},
      {"[]", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Recording::decoded(c.text).has_value(), c.reads) << c.text;
}

TEST(CaptureRecording, ClientLogSinceAPosition) {
  testing::TempDir dir;
  const fs::path log = dir / "game.log";
  writeFile(log, "old old\nnew\n");
  Recording since;
  since.offset = 8;
  since.inode = inode(log);
  EXPECT_EQ(clientLogData(log, since), "new\n");

  // Rotated once: the rest of ".1" from the offset, then the whole new log.
  fs::rename(log, dir / "game.log.1");
  writeFile(log, "fresh\n");
  EXPECT_EQ(clientLogData(log, since), "new\nfresh\n");

  // Replaced with no rotated file keeping the inode: the whole current file.
  fs::remove(dir / "game.log.1");
  EXPECT_EQ(clientLogData(log, since), "fresh\n");

  // No inode and a log now shorter than the offset: the whole log.
  Recording noInode;
  noInode.offset = 100;
  EXPECT_EQ(clientLogData(log, noInode), "fresh\n");

  // An end below the offset reads nothing of the file it was made on.
  Recording ended;
  ended.offset = 3;
  ended.inode = inode(log);
  ended.end = 1;
  EXPECT_EQ(clientLogData(log, ended), "");
  ended.end = 5;
  EXPECT_EQ(clientLogData(log, ended), "sh");
}

TEST(CaptureRecorder, RecordsAPlayIntoItsFolder) {
  testing::TempDataRoot data;
  const fs::path log = Paths::logs() / "game.log";
  writeFile(log, hudLine("11:59:00.000", 1));  // before the capture: not counted
  Recorder recorder(folder("Game", Date::fromUnixSeconds(1709294400)), log, "1.4.2");
  recorder.start(true);
  const fs::path at = recorder.folder();
  EXPECT_TRUE(fs::exists(at / "hud.raw"));
  EXPECT_EQ(readFile(at / "engine.txt"), "1.4.2\n");
  EXPECT_EQ(recorder.recording().offset, fs::file_size(log));
  EXPECT_EQ(recording(at), recorder.recording());
  EXPECT_TRUE(isActive(at));
  // A capture of this run is never taken for a leftover.
  EXPECT_TRUE(finishLeftovers(root(), Options{}).empty());

  std::string more;
  for (int i = 0; i < 15; ++i)
    more += hudLine(("12:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".000").c_str(),
                    10 + 2 * i);
  writeFile(log, readFile(log) + "wine: a line of its own\n" + more);
  writeFile(at / "hud.raw", "Filtering the log data\n{\"mark\": \"start\", \"t\": 1}\n");

  const Summary made = recorder.stop(Options{}, "UTC");
  EXPECT_FALSE(isActive(at));
  EXPECT_EQ(made.source, "stderr");
  EXPECT_EQ(made.pid, 32);
  EXPECT_EQ(made.skipSeconds, 0);  // the mark from the stream counts
  EXPECT_EQ(made.frames, 30);
  EXPECT_FALSE(fs::exists(at / "recording.json"));
  EXPECT_FALSE(fs::exists(at / "hud.raw"));
  EXPECT_EQ(readFile(at / "hud.ndjson"), "{\"mark\": \"start\", \"t\": 1}\n");
  EXPECT_EQ(PerformanceCapture::summary(at), made);
  EXPECT_EQ(lines(readFile(at / "frames.log")).size(), 15u);
  EXPECT_EQ(captures("Game"), std::vector<fs::path>{at});
  EXPECT_EQ(recorder.result(), made);
}

TEST(CaptureRecorder, WithoutFramesTheCaptureEndsEmpty) {
  testing::TempDataRoot data;
  Recorder recorder(folder("Quiet", Date::fromUnixSeconds(1709294400)),
                    Paths::logs() / "missing.log", std::nullopt);
  recorder.start(false);
  EXPECT_EQ(recorder.recording().offset, 0u);
  EXPECT_FALSE(recorder.recording().inode);
  EXPECT_FALSE(fs::exists(recorder.folder() / "hud.raw"));
  EXPECT_FALSE(fs::exists(recorder.folder() / "engine.txt"));
  recorder.stop();
  ASSERT_TRUE(recorder.result());
  EXPECT_EQ(recorder.result()->source, "none");
  EXPECT_EQ(recorder.result()->frames, 0);
  EXPECT_EQ(readFile(recorder.folder() / "frames.log"), "");
  EXPECT_EQ(captures("Quiet"), std::vector<fs::path>{recorder.folder()});
}

TEST(CaptureRecorder, LeftoversOfAKilledRunAreFinished) {
  testing::TempDataRoot data;
  const fs::path perf = root();
  const fs::path log = Paths::logs() / "game.log";
  writeFile(log, hudLine("12:00:00.000", 1) + hudLine("12:00:01.000", 3));
  Recording left;
  left.clientLog = log.string();
  left.offset = 0;
  left.end = hudLine("12:00:00.000", 1).size();  // the app quit after the first line
  writeFile(perf / "game-20240301-120000/recording.json", left.encoded());
  writeFile(perf / "game-20240301-120000/hud.raw", "");
  writeFile(perf / ".hidden-20240301-120000/recording.json", left.encoded());
  writeFile(perf / "broken-20240301-120000/recording.json", "{");
  writeFile(perf / "done-20240301-120000/summary.json", "{}");

  EXPECT_EQ(finishLeftovers(perf, Options{}),
            std::vector<fs::path>{perf / "game-20240301-120000"});
  const fs::path finished = perf / "game-20240301-120000";
  EXPECT_FALSE(fs::exists(finished / "recording.json"));
  EXPECT_TRUE(fs::exists(finished / "summary.json"));
  EXPECT_EQ(readFile(finished / "hud.ndjson"), "");
  EXPECT_EQ(lines(readFile(finished / "frames.log")).size(), 1u);
  EXPECT_TRUE(fs::exists(perf / ".hidden-20240301-120000/recording.json"));
  EXPECT_TRUE(fs::exists(perf / "broken-20240301-120000/recording.json"));
  EXPECT_TRUE(finishLeftovers(perf, Options{}).empty());

  // The next capture's start finishes what a killed run left.
  writeFile(perf / "game-20240301-130000/recording.json", left.encoded());
  Recorder next(perf / "game-20240302-120000", std::nullopt, std::nullopt);
  next.start(false);
  EXPECT_TRUE(fs::exists(perf / "game-20240301-130000/summary.json"));
  next.stop();
}

TEST(CaptureRecorder, ExitNotesWhereTheClientLogStood) {
  testing::TempDataRoot data;
  const fs::path log = Paths::logs() / "game.log";
  writeFile(log, "start\n");
  Recorder recorder(root() / "game-20240301-120000", log, std::nullopt);
  recorder.start(false);
  writeFile(log, "start\nlater\n");
  stopStreamsAtExit();
  EXPECT_EQ(recording(recorder.folder())->end, 12u);
  recorder.stop();
}

// MangoHud's libraries where the app looks for them: the real ones stay out of the test.
class MangoHudAt {
 public:
  explicit MangoHudAt(bool present, bool present32Bit = false) {
    if (present) {
      writeFile(dir_ / "lib/x86_64-linux-gnu/mangohud/libMangoHud.so", "");
      writeFile(dir_ / "lib/x86_64-linux-gnu/mangohud/libMangoHud_dlsym.so", "");
    }
    if (present32Bit) {
      writeFile(dir_ / "lib/i386-linux-gnu/mangohud/libMangoHud.so", "");
      writeFile(dir_ / "lib/i386-linux-gnu/mangohud/libMangoHud_dlsym.so", "");
    }
    MangoHud::setRoot(dir_.path());
  }
  ~MangoHudAt() { MangoHud::setRoot(std::nullopt); }

 private:
  testing::TempDir dir_;
};

// MangoHud as a game process carries it: its control socket "@ombrel-<pid>" (this test's pid,
// so the app's check of who listens holds), the greeting, and a log of `rows` frames of 20 ms
// written into the incoming folder each time logging stops. quit() is the game quitting:
// the socket closes and the running log is lost.
class StandInOverlay {
 public:
  // How the overlay writes its logs: as it should, the file only after ":LoggingFinished"
  // was said, each time to one name, appended to what is there, or the log's summary only
  // after the message, as MangoHud writes it after the log.
  enum class Writes { promptly, afterTheMessage, toOneName, summaryAfterTheMessage };
  StandInOverlay(fs::path incoming, int rows, Writes writes = Writes::promptly)
      : incoming_(std::move(incoming)), rows_(rows), writes_(writes) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::string name = MangoHud::controlName(::getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ready_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
             ::listen(listener_, 4) == 0;
    if (ready_) thread_ = std::thread([this] { serve(); });
  }
  ~StandInOverlay() { end(); }
  // Quits and returns once the overlay has written all it will.
  void end() {
    quit();
    if (thread_.joinable()) thread_.join();
  }
  bool ready() const { return ready_; }
  int stops() const { return stops_; }
  // The stops asked for, each written or still to be.
  int asked() const { return asked_; }
  // When each stop was asked for, in seconds since 1970.
  std::vector<double> stoppedAt() {
    std::lock_guard hold(timesLock_);
    return stoppedAt_;
  }
  void quit() {
    if (quit_.exchange(true)) return;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (peer_ >= 0) ::shutdown(peer_, SHUT_RDWR);
  }

 private:
  void serve() {
    peer_ = ::accept(listener_, nullptr, nullptr);
    if (peer_ < 0) return;
    send(":MangoHudControlVersion=1;:DeviceName=stand-in;:MangoHudVersion=MangoHud v0.6.8;");
    std::string pending;
    bool logging = false;
    char buffer[256];
    while (!quit_) {
      const ssize_t got = ::recv(peer_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find(';')) != std::string::npos;) {
        const std::string command = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (command == ":logging=1") logging = true;
        if (command == ":logging=0" && logging && !quit_) {
          logging = false;
          ++asked_;
          {
            std::lock_guard hold(timesLock_);
            stoppedAt_.push_back(std::chrono::duration<double>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
          }
          if (writes_ == Writes::afterTheMessage) {
            send(":LoggingFinished");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            writeLog();
          } else if (writes_ == Writes::summaryAfterTheMessage) {
            writeLog(false);
            send(":LoggingFinished");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            writeSummary();
            ++stops_;
          } else {
            writeLog();
            send(":LoggingFinished");
          }
        }
      }
    }
    ::close(peer_);
  }
  std::string stem() const {
    return "wine64_2026-12-30_14-00-" +
           std::to_string(writes_ == Writes::toOneName ? 10 : 10 + stops_);
  }
  void writeSummary() { writeFile(incoming_ / (stem() + "_summary.csv"), "Average FPS\n50\n"); }
  // The chunk's log, its summary after it when `withSummary`, and the stop counted then.
  void writeLog(bool withSummary = true) {
    std::string log =
        "os,cpu,gpu,ram,kernel,driver,cpuscheduler\nDebian-" + std::to_string(stops_ + 1) +
        ",AMD EPYC,,1,6.1,,\n"
        "fps,frametime,cpu_load,gpu_load,cpu_temp,gpu_temp,gpu_core_clock,gpu_mem_clock,"
        "gpu_vram_used,gpu_power,ram_used,elapsed\n";
    for (int row = 0; row < rows_; ++row)
      log += "50,20000,99,0,0,0,0,0,0,0,8," + std::to_string(20'000'000LL * (row + 1)) + "\n";
    if (writes_ == Writes::toOneName) {
      std::ofstream(incoming_ / (stem() + ".csv"), std::ios::app) << log;
    } else {
      writeFile(incoming_ / (stem() + ".csv"), log);
    }
    if (!withSummary) return;
    writeSummary();
    ++stops_;
  }
  void send(std::string_view text) { (void)::send(peer_, text.data(), text.size(), MSG_NOSIGNAL); }

  fs::path incoming_;
  int rows_;
  Writes writes_;
  int listener_ = -1;
  int peer_ = -1;
  bool ready_ = false;
  std::atomic<bool> quit_{false};
  std::atomic<int> stops_{0};
  std::atomic<int> asked_{0};
  std::mutex timesLock_;
  std::vector<double> stoppedAt_;
  std::thread thread_;
};

bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return done();
}

// A link in the place of one of the captures' folders: whatever the capture writes, its
// chunks and the frame summary written back for the game page included, goes nowhere near
// what the link points at. Where MangoHud's incoming folder is the app's own, a stand-in
// overlay logs chunks, so the capture ends with frames and a frame summary to write.
TEST(CaptureRecorder, ALinkAtTheCapturesFoldersLeavesThePlayersFilesAlone) {
  struct Case {
    const char* linked;
    bool logged;
  };
  const Case cases[] = {
      {"logs", false}, {"logs/perf", false}, {"logs/perf/.mangohud", false}, {"logs/frames", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linked);
    testing::TempDataRoot data;
    MangoHudAt mangohud(true);
    testing::TempDir players;
    writeFile(players / "notes.txt", "player's");
    writeFile(players / "perf" / "game-20240301-120000" / "recording.json", "{}");
    fs::permissions(players.path(), static_cast<fs::perms>(0755));
    fs::create_directories((data / c.linked).parent_path());
    fs::create_directory_symlink(players.path(), data / c.linked);
    const auto before = testing::folderNames(players.path());
    std::optional<StandInOverlay> overlay;
    if (c.logged) {
      overlay.emplace(hudLogFolder(), 10);
      ASSERT_TRUE(overlay->ready());
    }
    try {
      Recorder recorder(folder("Game", Date::fromUnixSeconds(1709294400)),
                        Paths::logs() / "missing.log", "1.4.2", std::chrono::milliseconds(150));
      recorder.start(true);
      recorder.watch({{::getpid(), "Game.exe"}});
      if (c.logged) {
        ASSERT_TRUE(waitFor([&] { return overlay->stops() >= 1; }));
      }
      const Summary made = recorder.stop(Options{std::nullopt, true, std::nullopt}, "UTC");
      if (c.logged) {
        // There was a frame summary to write.
        EXPECT_FALSE(recorder.chunks().empty());
        EXPECT_TRUE(frameSummaryText(made, recorder.chunks().front().start, made.seconds + 1));
      }
    } catch (const std::exception&) {
      // Refusing the folder is one sound answer.
    }
    if (overlay) overlay->end();
    captures("Game");
    EXPECT_EQ(testing::folderNames(players.path()), before);
    EXPECT_EQ(readFile(players / "perf" / "game-20240301-120000" / "recording.json"), "{}");
    EXPECT_EQ(fs::status(players.path()).permissions() & fs::perms::all,
              static_cast<fs::perms>(0755));
  }
}

// The capture's folder swapped for a link to the player's folder once held: the overlay
// stream, its clean copy and the frames log are made in the held folder, never through the link.
TEST(CaptureRecorder, AFolderSwappedForALinkOnceHeldGetsNoCaptureFileThroughIt) {
  for (const bool starting : {true, false}) {
    SCOPED_TRACE(starting ? "starting" : "finishing");
    testing::TempDataRoot data;
    // No overlay worker: nothing else holds folders while the hook is set.
    MangoHudAt mangohud(false);
    const fs::path log = Paths::logs() / "game.log";
    writeFile(log, "");
    const fs::path at = folder("Game", Date::fromUnixSeconds(1709294400));
    const fs::path moved = data / "moved";
    testing::TempDir players;
    writeFile(players / "notes.txt", "player's");
    const auto before = testing::folderNames(players.path());
    bool swapped = false;
    const auto swapOnce = [&](const fs::path& held) {
      if (swapped || held != at) return;
      swapped = true;
      fs::rename(at, moved);
      fs::create_directory_symlink(players.path(), at);
    };
    if (starting) {
      DataFolders::setHeldHook(swapOnce);
      try {
        Recorder recorder(at, log, "1.4.2");
        recorder.start(true);
        DataFolders::setHeldHook({});
        recorder.stop(Options{}, "UTC");
      } catch (const std::exception&) {
        // Refusing the linked folder later on is sound.
      }
      DataFolders::setHeldHook({});
      EXPECT_TRUE(fs::exists(moved / "hud.raw"));
    } else {
      writeFile(at / "hud.raw", "Filtering the log data\n{\"mark\": \"start\", \"t\": 1}\n");
      writeFile(log, hudLine("12:00:00.000", 10));
      Recording recording;
      recording.clientLog = log.string();
      DataFolders::setHeldHook(swapOnce);
      finish(at, recording, Options{}, "UTC");
      DataFolders::setHeldHook({});
      EXPECT_EQ(readFile(moved / "hud.ndjson"), "{\"mark\": \"start\", \"t\": 1}\n");
      EXPECT_FALSE(fs::exists(moved / "hud.raw"));
      EXPECT_EQ(lines(readFile(moved / "frames.log")).size(), 1u);
    }
    EXPECT_TRUE(swapped);
    EXPECT_EQ(testing::folderNames(players.path()), before);
  }
}

TEST(CaptureRecorder, LogsTheGameThroughMangoHudChunkByChunk) {
  testing::TempDataRoot data;
  MangoHudAt mangohud(true);
  StandInOverlay overlay(hudLogFolder(), 10);
  ASSERT_TRUE(overlay.ready());
  Recorder recorder(folder("Game", Date::fromUnixSeconds(1709294400)), std::nullopt,
                    std::nullopt, std::chrono::milliseconds(150));
  const double before = std::chrono::duration<double>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
  recorder.start(true);
  recorder.watch({{::getpid(), "Game.exe"}});
  const fs::path at = recorder.folder();
  // Two chunks kept, then the game quits in the middle of the third.
  ASSERT_TRUE(waitFor([&] { return fs::exists(at / "mangohud-0002.csv"); }));
  overlay.quit();
  const Summary made = recorder.stop(Options{std::nullopt, true, std::nullopt}, "UTC");

  const std::size_t kept = recorder.chunks().size();
  ASSERT_GE(kept, 2u);
  EXPECT_EQ(static_cast<int>(kept), overlay.stops());
  for (std::size_t k = 0; k < kept; ++k) {
    const Chunk& chunk = recorder.chunks()[k];
    EXPECT_EQ(chunk.file, "mangohud-000" + std::to_string(k + 1) + ".csv");
    EXPECT_TRUE(fs::exists(at / ("mangohud-000" + std::to_string(k + 1) + "_summary.csv")));
    EXPECT_EQ(chunk.pid, ::getpid());
    EXPECT_EQ(chunk.process, "Game.exe");
    EXPECT_GE(chunk.start, before);
    // A chunk starts when its logging did: before its own stop, after the one before it.
    ASSERT_GT(overlay.stoppedAt().size(), k);
    EXPECT_LT(chunk.start, overlay.stoppedAt()[k]) << k;
    if (k > 0) {
      EXPECT_GT(chunk.start, recorder.chunks()[k - 1].start);
    }
  }
  // Nothing of the quit chunk, nothing left behind in the incoming folder.
  EXPECT_FALSE(fs::exists(at / ("mangohud-000" + std::to_string(kept + 1) + ".csv")));
  EXPECT_TRUE(testing::folderNames(hudLogFolder()).empty());
  std::string listed;
  for (const Chunk& chunk : recorder.chunks()) listed += chunkLine(chunk);
  EXPECT_EQ(readFile(at / "chunks.ndjson"), listed);

  EXPECT_EQ(made.source, "mangohud");
  EXPECT_EQ(made.frames, static_cast<std::int64_t>(kept) * 9);
  EXPECT_EQ(made.counterGaps, static_cast<std::int64_t>(kept) - 1);
  ASSERT_TRUE(made.medianMS);
  EXPECT_DOUBLE_EQ(*made.medianMS, 20);
  EXPECT_EQ(PerformanceCapture::summary(at), made);

  // The game page and the frame-rate ledger read the capture as the game's frame summary.
  const std::vector<FrameSummary> summaries =
      FrameSummaryFolder().recent(FrameSummaryFiles::folder(), 30);
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].exe, "Game.exe");
  EXPECT_EQ(summaries[0].pid, ::getpid());
  EXPECT_EQ(summaries[0].frames, made.frames);
  EXPECT_NEAR(*summaries[0].averageFPS, 50, 0.01);
  EXPECT_DOUBLE_EQ(*summaries[0].p50Milliseconds, 20);
  EXPECT_NEAR(summaries[0].started.unixSeconds(), recorder.chunks()[0].start, 0.001);
  EXPECT_TRUE(fs::exists(FrameSummaryFiles::folder() /
                         ("game-" + std::to_string(::getpid()) + ".json")));
}

// While the game plays, each chunk kept brings the game's frame summary up to date in the
// frames folder, where the tray reads the session's rate; the finished capture's summary,
// with its lows and medians, takes its place at the stop.
TEST(CaptureRecorder, KeepsTheGamesFrameSummaryWhileItPlays) {
  testing::TempDataRoot data;
  MangoHudAt mangohud(true);
  // Twelve seconds of MangoHud's log a chunk: the last two of the first count.
  StandInOverlay overlay(hudLogFolder(), 600);
  ASSERT_TRUE(overlay.ready());
  Recorder recorder(folder("Game", Date::fromUnixSeconds(1709294400)), std::nullopt, std::nullopt,
                    std::chrono::milliseconds(150));
  recorder.start(true);
  recorder.watch({{::getpid(), "Game.exe"}});
  const fs::path file =
      FrameSummaryFiles::folder() / ("game-" + std::to_string(::getpid()) + ".json");
  ASSERT_TRUE(waitFor([&] { return fs::exists(file); })) << "no frame summary while the game plays";
  const std::optional<FrameSummary> playing = FrameSummaryFile::parse(readFile(file));
  ASSERT_TRUE(playing);
  EXPECT_EQ(playing->exe, "Game.exe");
  EXPECT_GT(playing->frames, 90);
  ASSERT_TRUE(playing->averageFPS);
  EXPECT_NEAR(*playing->averageFPS, 50, 0.01);
  EXPECT_FALSE(playing->p50Milliseconds);
  struct stat facts {};
  ASSERT_EQ(::stat(FrameSummaryFiles::folder().c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700u);

  overlay.quit();
  const Summary made = recorder.stop(Options{}, "UTC");
  const std::optional<FrameSummary> finished = FrameSummaryFile::parse(readFile(file));
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->frames, made.frames);
  EXPECT_TRUE(finished->p50Milliseconds);
  EXPECT_EQ(FrameSummaryFolder().recent(FrameSummaryFiles::folder(), 30).size(), 1u);
}

// A chunk is kept however MangoHud's log arrives: after its message, into a log of the same
// name that is already there (a leftover of a chunk given up before), or with its summary
// after the message; nothing of it is left in the folder every game logs into.
TEST(CaptureRecorder, KeepsEachChunkHoweverItsLogArrives) {
  for (const auto writes :
       {StandInOverlay::Writes::afterTheMessage, StandInOverlay::Writes::toOneName,
        StandInOverlay::Writes::summaryAfterTheMessage}) {
    SCOPED_TRACE(static_cast<int>(writes));
    testing::TempDataRoot data;
    MangoHudAt mangohud(true);
    fs::create_directories(hudLogFolder());
    if (writes == StandInOverlay::Writes::toOneName)
      writeFile(hudLogFolder() / "wine64_2026-12-30_14-00-10.csv", "");
    StandInOverlay overlay(hudLogFolder(), 10, writes);
    ASSERT_TRUE(overlay.ready());
    Recorder recorder(folder("Game", Date::fromUnixSeconds(1709294400)), std::nullopt,
                      std::nullopt, std::chrono::milliseconds(150));
    recorder.start(true);
    recorder.watch({{::getpid(), "Game.exe"}});
    ASSERT_TRUE(waitFor([&] { return overlay.stops() >= 2; }));
    // Ended through the app while the game still runs: the running chunk is kept too.
    recorder.endLogging();
    const Summary made = recorder.stop(Options{std::nullopt, true, std::nullopt}, "UTC");
    // Whatever the overlay still writes is written before the folder is looked at.
    overlay.end();
    const int stops = overlay.asked();
    ASSERT_EQ(static_cast<int>(recorder.chunks().size()), stops);
    EXPECT_EQ(overlay.stops(), stops);
    // Each chunk holds the log of its own stop, none of another's.
    for (int k = 1; k <= stops; ++k) {
      EXPECT_TRUE(fs::exists(recorder.folder() /
                             ("mangohud-000" + std::to_string(k) + "_summary.csv"))) << k;
      const std::string kept = readFile(recorder.folder() / ("mangohud-000" + std::to_string(k) + ".csv"));
      EXPECT_NE(kept.find("Debian-" + std::to_string(k) + ","), std::string::npos) << k;
      EXPECT_EQ(kept.find("Debian-" + std::to_string(k + 1) + ","), std::string::npos) << k;
    }
    EXPECT_TRUE(testing::folderNames(hudLogFolder()).empty());
    EXPECT_EQ(made.source, "mangohud");
    EXPECT_GE(made.frames, stops * 9);
  }
}

TEST(CaptureRecorder, WithoutMangoHudTheCaptureEndsWithNoFrames) {
  testing::TempDataRoot data;
  MangoHudAt mangohud(false);
  StandInOverlay overlay(hudLogFolder(), 10);
  ASSERT_TRUE(overlay.ready());
  Recorder recorder(folder("Game", Date::fromUnixSeconds(1709294400)), std::nullopt,
                    std::nullopt, std::chrono::milliseconds(50));
  recorder.start(true);
  recorder.watch({{::getpid(), "Game.exe"}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Summary made = recorder.stop(Options{}, "UTC");
  EXPECT_EQ(overlay.stops(), 0) << "nobody speaks to an overlay the app didn't load";
  EXPECT_EQ(made.source, "none");
  EXPECT_EQ(made.frames, 0);
  EXPECT_FALSE(fs::exists(recorder.folder() / "chunks.ndjson"));
  EXPECT_FALSE(fs::exists(recorder.folder() / "recording.json"));
  EXPECT_EQ(captures("Game"), std::vector<fs::path>{recorder.folder()});
  EXPECT_FALSE(fs::exists(FrameSummaryFiles::folder()));
  const auto told = testing::loggedEvents("perf", "capture.no-frames");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].value("reason", ""), "MangoHud isn't installed");
  EXPECT_FALSE(note(recorder.folder()));
}

// The smallest 32-bit Linux program: it waits in pause() until a signal ends it.
fs::path waiting32BitProgram(const fs::path& folder) {
  const std::string image =
      "\x7f" "ELF\x01\x01\x01" + std::string(9, '\0') +
      std::string("\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00", 16) +
      std::string(8, '\0') + std::string("\x34\x00\x20\x00\x01\x00", 6) + std::string(6, '\0') +
      std::string("\x01\x00\x00\x00", 4) + std::string(4, '\0') +
      std::string("\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00", 16) +
      std::string("\x05\x00\x00\x00\x00\x10\x00\x00", 8) +
      // mov eax, 29 (pause); int 0x80; jmp back
      std::string("\xb8\x1d\x00\x00\x00\xcd\x80\xeb\xf7", 9);
  const fs::path program = folder / "game32";
  writeFile(program, image);
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

// A 32-bit game loads MangoHud's 32-bit copy or none: without it the capture holds no frames,
// and the reason is kept with the capture for the views that show it, not only logged.
TEST(CaptureRecorder, A32BitGameWithoutThe32BitMangoHudIsToldOnTheCapture) {
  testing::TempDataRoot data;
  MangoHudAt mangohud(true, false);
  testing::TempDir programs;
  const fs::path program = waiting32BitProgram(programs.path());
  ASSERT_EQ(MangoHud::is32Bit(program), true);
  Process game = Process::start({.executable = program, .lifetime = ChildLifetime::endsWithApp});
  Recorder recorder(folder("Game", Date::fromUnixSeconds(1709294400)), std::nullopt,
                    std::nullopt, std::chrono::milliseconds(50));
  recorder.start(true);
  recorder.watch({{game.pid(), "Game.exe"}});
  for (int round = 0; round < 500 && !recorder.note(); ++round)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const Summary made = recorder.stop(Options{}, "UTC");
  game.terminate();
  game.wait();
  const std::string sentence(MangoHud::missing32BitSentence);
  EXPECT_EQ(recorder.note(), sentence);
  EXPECT_EQ(made.source, "none");
  EXPECT_EQ(note(recorder.folder()), sentence);
  const std::optional<RecordedCapture> shown = LiveRecords().capture(recorder.folder());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->note, sentence);
  const auto told = testing::loggedEvents("perf", "capture.no-frames");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].value("reason", ""), sentence);
}

TEST(CaptureRecorder, EachLogIsToldOnceOfCapturesWithoutFrames) {
  for (int round = 0; round < 2; ++round) {
    testing::TempDataRoot data;
    for (const char* game : {"Quiet", "Still"}) {
      Recorder recorder(folder(game, Date::fromUnixSeconds(1709294400)),
                        Paths::logs() / "missing.log", std::nullopt);
      recorder.start(false);
      recorder.stop();
    }
    EXPECT_EQ(testing::loggedEvents("perf", "capture.no-frames").size(), 1u) << "round " << round;
  }
}

// A chunk of MangoHud's log: the machine facts and column names of the fixture log, then one
// row a frame of the given milliseconds, the time counted from when logging started.
std::string mangoHudLog(const std::vector<double>& milliseconds) {
  const std::string fixture = readFile(testing::sourceDir() / "tests/fixtures/mangohud/steady.csv");
  std::size_t head = 0;
  for (int line = 0; line < 3; ++line) head = fixture.find('\n', head) + 1;
  std::string log = fixture.substr(0, head);
  long long elapsed = 0;
  for (const double each : milliseconds) {
    const auto micros = static_cast<long long>(each * 1000);
    elapsed += micros * 1000;
    log += std::to_string(1e3 / each) + "," + std::to_string(micros) + ",99.7,0,0,0,0,0,0,0,8.05," +
           std::to_string(elapsed) + "\n";
  }
  return log;
}

std::vector<double> repeated(std::size_t count, double milliseconds) {
  return std::vector<double>(count, milliseconds);
}

// While the game plays, the summary kept chunk by chunk tells what the finished capture will
// of the same chunks: the same process, frames, seconds and rate.
TEST(CaptureRecorderLiveSummary, CountsAsTheFinishedCaptureDoes) {
  std::vector<double> second = repeated(100, 16);
  second.push_back(1500);  // a pause, left out
  for (double each : repeated(100, 40)) second.push_back(each);
  struct Kept {
    Chunk chunk;
    std::string log;
  };
  const std::vector<Kept> kept = {
      // The game's first chunk, twelve seconds of 20 ms frames: the last two count.
      {{"mangohud-0001.csv", 41, "Game.exe", 1000}, mangoHudLog(repeated(600, 20))},
      // A launcher that drew for a while: fewer frames, not the one measured.
      {{"mangohud-0002.csv", 42, "Launcher.exe", 1001}, mangoHudLog(repeated(550, 20))},
      {{"mangohud-0003.csv", 41, "Game.exe", 1012.5}, mangoHudLog(second)},
  };
  LiveFrameSummary live;
  Input all;
  std::map<std::int64_t, std::int64_t> counters;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    live.add(kept[k].log, kept[k].chunk);
    readMangoHudLog(kept[k].log, kept[k].chunk, counters[kept[k].chunk.pid], all);
    const Summary finished = summary(all, Options{});
    const std::optional<LiveFrameSummary::File> file = live.file(1100 + k);
    ASSERT_TRUE(file) << k;
    EXPECT_EQ(file->name, "game-41.json");
    const std::optional<FrameSummary> read = FrameSummaryFile::parse(file->text);
    ASSERT_TRUE(read) << file->text;
    EXPECT_EQ(read->exe, "Game.exe");
    EXPECT_EQ(read->pid, 41);
    EXPECT_EQ(read->started.unixSeconds(), 1000);
    EXPECT_EQ(read->updated.unixSeconds(), 1100 + static_cast<double>(k));
    EXPECT_EQ(finished.process, "Game.exe");
    EXPECT_EQ(read->frames, finished.frames) << k;
    EXPECT_NEAR(read->seconds, finished.seconds, 1e-9) << k;
    ASSERT_TRUE(read->averageFPS && finished.avgFPS);
    EXPECT_NEAR(*read->averageFPS, *finished.avgFPS, 1e-9) << k;
  }
  // About the last two seconds of the first chunk and the second but its pause.
  EXPECT_NEAR(FrameSummaryFile::parse(live.file(1200)->text)->frames, 99 + 199, 1);
}

// The tray's figure of a fixed log, exactly: a process's frames after its first ten seconds,
// pauses left out, over their own milliseconds.
TEST(CaptureRecorderLiveSummary, AFixedLogGivesItsFramesSecondsAndRate) {
  const auto joined = [](std::vector<std::vector<double>> parts) {
    std::vector<double> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    std::string name;
    // Each chunk's start and its frames' milliseconds.
    std::vector<std::pair<double, std::vector<double>>> chunks;
    std::int64_t frames;
    double seconds;
    double rate;
  };
  const std::vector<Case> cases = {
      // A chunk's first row only opens it, so the first frame ends at 60 ms; rows 336 to
      // 500 end at 10.08 s and later, ten seconds past it.
      {"one chunk", {{1000, repeated(500, 30)}}, 165, 4.95, 1000.0 / 30},
      {"cut in two",
       {{1000, repeated(250, 30)}, {1007.5, repeated(250, 30)}},
       165,
       4.95,
       1000.0 / 30},
      {"a pause left out",
       {{1000, joined({repeated(400, 30), {1500}, repeated(100, 30)})}},
       165,
       4.95,
       1000.0 / 30},
      // The ten seconds run from the first frame (at 40 ms), not from when logging started:
      // the 45 ms frames 46 to 200.
      {"slower later",
       {{1000, joined({repeated(400, 20), repeated(200, 45)})}},
       155,
       6.975,
       1000.0 / 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveFrameSummary live;
    for (std::size_t k = 0; k < c.chunks.size(); ++k)
      live.add(mangoHudLog(c.chunks[k].second), {"mangohud-000" + std::to_string(k + 1) + ".csv",
                                                 41, "Game.exe", c.chunks[k].first});
    const std::optional<LiveFrameSummary::File> file = live.file(1100);
    ASSERT_TRUE(file);
    const std::optional<FrameSummary> read = FrameSummaryFile::parse(file->text);
    ASSERT_TRUE(read) << file->text;
    EXPECT_EQ(read->frames, c.frames);
    EXPECT_NEAR(read->seconds, c.seconds, 1e-9);
    ASSERT_TRUE(read->averageFPS);
    EXPECT_NEAR(*read->averageFPS, c.rate, 1e-9);
  }
}

TEST(CaptureRecorderLiveSummary, NothingBeforeAFrameCounts) {
  LiveFrameSummary live;
  EXPECT_FALSE(live.file(1100));
  // Five seconds of frames fall within the first ten, which no summary counts.
  live.add(mangoHudLog(repeated(250, 20)), {"mangohud-0001.csv", 41, "Game.exe", 1000});
  EXPECT_FALSE(live.file(1100));
  live.add("", {"mangohud-0002.csv", 41, "Game.exe", 1005});
  EXPECT_FALSE(live.file(1100));
}

TEST(CaptureRecorderFrameSummary, TheFileTheGamePageReads) {
  Summary made;
  made.process = "C:\\\\Games\\\\Doom.exe";
  made.pid = 1234;
  made.frames = 600;
  made.seconds = 10;
  made.avgFPS = 60;
  made.low1PctFPS = 40;
  made.medianMS = 16.6;
  made.maxMS = 70;
  made.stuttersOver50ms = 2;
  made.stuttersOver100ms = 0;
  const std::optional<std::string> text = frameSummaryText(made, 1700000000, 1700000012);
  ASSERT_TRUE(text);
  const std::optional<FrameSummary> read = FrameSummaryFile::parse(*text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->exe, "C:\\\\Games\\\\Doom.exe");
  EXPECT_EQ(read->pid, 1234);
  EXPECT_EQ(read->started.unixSeconds(), 1700000000);
  EXPECT_EQ(read->updated.unixSeconds(), 1700000012);
  EXPECT_EQ(read->frames, 600);
  EXPECT_TRUE(read->hasFrameRate());
  EXPECT_EQ(read->averageFPS, 60);
  EXPECT_EQ(read->low1FPS, 40);
  EXPECT_FALSE(read->low01FPS);
  EXPECT_EQ(read->p50Milliseconds, 16.6);
  EXPECT_EQ(read->over50, 2);

  Summary none = made;
  none.frames = 0;
  EXPECT_FALSE(frameSummaryText(none, 1700000000, 1700000012));
  Summary nameless = made;
  nameless.process = "";
  EXPECT_FALSE(frameSummaryText(nameless, 1700000000, 1700000012));
}

}  // namespace
}  // namespace ombrel::PerformanceCapture
