#include "play/capture_recorder.h"

#include <gtest/gtest.h>

#include "base/paths.h"
#include "play/hud_lines.h"
#include "support/data_root.h"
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

}  // namespace
}  // namespace ombrel::PerformanceCapture
