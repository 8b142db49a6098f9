#include "clips/clip_file_writer.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>

#include "clip_media.h"
#include "clips/clip_capture_model.h"
#include "clips/clip_naming.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

class ClipFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("clips-writer-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    for (const auto& mount : mounts_) ::umount2(mount.c_str(), MNT_DETACH);
    fs::remove_all(root_);
  }
  // A tmpfs of its own; false where this machine can't mount one.
  bool mountTmpfs(const fs::path& at, const std::string& options) {
    fs::create_directories(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounts_.push_back(at);
    return true;
  }
  static const ClipPayload& twoSeconds() {
    static const ClipPayload made =
        testing::payload(testing::encodedFrames(1280, 720, 120, 5.0), testing::tone(4.95, 7.1));
    return made;
  }
  fs::path root_;
  std::vector<fs::path> mounts_;
};

TEST_F(ClipFileWriterTest, WritesAnMP4WithTheIndexFirstAndTheSound) {
  const fs::path clip = root_ / "clips" / "Game" / "Game 2026-12-07 at 20.31.05.mp4";
  const double seconds = ClipFileWriter::write(twoSeconds(), clip);
  EXPECT_NEAR(seconds, 2.0, 1e-6);
  ASSERT_TRUE(fs::is_regular_file(clip));
  EXPECT_EQ(testing::filesUnder(root_), std::vector<fs::path>{clip}) << "no partial stays";
  const auto streams = testing::probe(clip);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].type, "video");
  EXPECT_EQ(streams[0].codec, "h264");
  EXPECT_EQ(streams[0].width, 1280);
  EXPECT_EQ(streams[0].height, 720);
  EXPECT_EQ(streams[0].frameRate, "60/1");
  EXPECT_NEAR(streams[0].duration, 2.0, 1.0 / 60);
  EXPECT_EQ(streams[1].type, "audio");
  EXPECT_EQ(streams[1].codec, "aac");
  EXPECT_EQ(streams[1].sampleRate, 48000);
  EXPECT_TRUE(testing::indexBeforeData(clip));
  const auto colour = testing::middleColour(clip);
  ASSERT_TRUE(colour);
  EXPECT_NEAR(colour->red, 200, 12);
  EXPECT_NEAR(colour->green, 40, 12);
  EXPECT_NEAR(colour->blue, 60, 12);
}

TEST_F(ClipFileWriterTest, WithoutSoundTheFileHasOnlyVideo) {
  const fs::path clip = root_ / "Game" / "silent.mp4";
  ClipPayload silent = twoSeconds();
  silent.audio.clear();
  // A volume that can't tell its free space doesn't stop the save.
  ClipFileWriter::write(silent, clip, {.free = [](const fs::path&) { return std::nullopt; }});
  const auto streams = testing::probe(clip);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].type, "video");
}

TEST_F(ClipFileWriterTest, RefusalsLeaveNothingBehind) {
  struct Case {
    const char* name;
    ClipPayload payload;
    ClipFileWriter::FreeSpace free;
    ClipSaveError::Kind kind;
  };
  ClipPayload noFormat = twoSeconds();
  noFormat.video.front().format.reset();
  const std::vector<Case> table{
      {"little room", twoSeconds(), [](const fs::path&) { return 40'000'000; },
       ClipSaveError::Kind::diskFull},
      {"no video format", noFormat, ClipFileWriter::freeSpace, ClipSaveError::Kind::nothingYet},
      {"no video", ClipPayload{}, ClipFileWriter::freeSpace, ClipSaveError::Kind::nothingYet},
  };
  for (const Case& c : table) {
    const fs::path clip = root_ / c.name / "Game" / "clip.mp4";
    try {
      ClipFileWriter::write(c.payload, clip, {.free = c.free});
      ADD_FAILURE() << c.name << " was written";
    } catch (const ClipSaveError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
    }
    EXPECT_TRUE(testing::filesUnder(root_ / c.name).empty()) << c.name;
  }
}

TEST_F(ClipFileWriterTest, AFullDiskGivesDiskFullAndNoPartial) {
  const fs::path disk = root_ / "small";
  if (!mountTmpfs(disk, "size=16k")) GTEST_SKIP() << "this machine can't mount a tmpfs";
  const fs::path clip = disk / "Game" / "clip.mp4";
  for (const bool knowsFree : {true, false}) {
    SCOPED_TRACE(knowsFree ? "free space known" : "free space unknown, the write runs out");
    ClipFileWriter::Options options;
    if (!knowsFree) options.free = [](const fs::path&) { return std::nullopt; };
    try {
      ClipFileWriter::write(twoSeconds(), clip, options);
      ADD_FAILURE() << "a 16 KB disk took the clip";
    } catch (const ClipSaveError& error) {
      EXPECT_EQ(error.kind(), ClipSaveError::Kind::diskFull);
      EXPECT_EQ(error.message(), "There isn’t enough free space on the disk for this clip.");
    }
    EXPECT_TRUE(testing::filesUnder(disk).empty());
  }
}

TEST_F(ClipFileWriterTest, AReadOnlyFolderIsNotWritable) {
  const fs::path disk = root_ / "readonly";
  if (!mountTmpfs(disk, "size=4m,mode=755")) GTEST_SKIP() << "this machine can't mount a tmpfs";
  fs::create_directories(disk / "clips");
  if (::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "this machine can't remount read-only";
  }
  for (const fs::path& clip : {disk / "clips" / "Game" / "clip.mp4", disk / "clip.mp4"}) {
    try {
      // Past the room check, which a small disk would fail first.
      ClipFileWriter::write(twoSeconds(), clip, {.free = [](const fs::path&) { return std::nullopt; }});
      ADD_FAILURE() << "a read-only disk took the clip";
    } catch (const ClipSaveError& error) {
      EXPECT_EQ(error.kind(), ClipSaveError::Kind::notWritable) << clip;
    }
  }
}

TEST_F(ClipFileWriterTest, LinksAndTakenNamesAreNeverWrittenThrough) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> prepare;  // gives the clip's path
    ClipSaveError::Kind kind;
  };
  const Case table[] = {
      {"a clips folder that is a link",
       [&](const fs::path& base) {
         fs::create_directories(base);
         fs::create_directory_symlink(elsewhere, base / "clips");
         return base / "clips" / "Game" / "clip.mp4";
       },
       ClipSaveError::Kind::notWritable},
      {"a game folder that is a link",
       [&](const fs::path& base) {
         fs::create_directories(base / "clips");
         fs::create_directory_symlink(elsewhere, base / "clips" / "Game");
         return base / "clips" / "Game" / "clip.mp4";
       },
       ClipSaveError::Kind::notWritable},
      {"a FIFO at the clip's name",
       [&](const fs::path& base) {
         fs::create_directories(base / "clips" / "Game");
         const fs::path clip = base / "clips" / "Game" / "clip.mp4";
         EXPECT_EQ(::mkfifo(clip.c_str(), 0600), 0);
         return clip;
       },
       ClipSaveError::Kind::writeFailed},
      {"a file at the clip's name",
       [&](const fs::path& base) {
         fs::create_directories(base / "clips" / "Game");
         const fs::path clip = base / "clips" / "Game" / "clip.mp4";
         std::ofstream(clip) << "keep me";
         return clip;
       },
       ClipSaveError::Kind::writeFailed},
  };
  for (const Case& c : table) {
    const fs::path base = root_ / c.name;
    const fs::path clip = c.prepare(base);
    const auto before = testing::filesUnder(base);
    try {
      ClipFileWriter::write(twoSeconds(), clip);
      ADD_FAILURE() << c.name << " was written";
    } catch (const ClipSaveError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
    }
    EXPECT_EQ(testing::filesUnder(base), before) << c.name;
    EXPECT_TRUE(testing::filesUnder(elsewhere).empty()) << c.name;
  }
  std::ifstream kept(root_ / "a file at the clip's name" / "clips" / "Game" / "clip.mp4");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
}

TEST(ClipPayload, TheEstimateCountsFramesSoundAndAMegabyte) {
  ClipPayload payload;
  payload.start = 10;
  payload.end = 40;
  payload.video.resize(2);
  payload.video[0].byteCount = 1000;
  payload.video[1].byteCount = 500;
  EXPECT_EQ(payload.estimatedBytes(), 1500 + 600'000 + 1'000'000);
  payload.end = 5;
  EXPECT_EQ(payload.estimatedBytes(), 1500 + 1'000'000);
}

}  // namespace
}  // namespace ombrel
