/*
 * Saves encoded clips to real folders and checks what is left there: the clip under its name, a
 * numbered one beside it, or nothing. A save writes a hidden partial, syncs it, moves it to the
 * clip's name and syncs the folder, with a hard link and a plain rename as ways round a refused
 * move. Tests bring about failures for real, with tiny disks, planted links and killed children,
 * or through Options: free stands in for the room check, and failStep runs ahead of a step and
 * returns the errno to fail it with, or 0. removeLeftovers plays the next start.
 */
#include "clips/clip_file_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "clip_media.h"
#include "clips/clip_capture_model.h"
#include "clips/clip_naming.h"
#include "platform/process.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/mount_space.h"
#include "support/process_end.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own and the payloads they share. The payloads are encoded once
// per process and handed out as const, so a test that needs a changed one copies it first.
class ClipFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep runs side by side apart. Clearing the folder
    // first matters when an earlier run with the same number was killed before TearDown.
    root_ = fs::temp_directory_path() / ("clips-writer-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // 120 frames at 60 a second run from 5.0 to 7.0. The sound runs from 4.95 to 7.1, so it reaches
  // past the video at both ends and the writer has to fit it to the pictures.
  static const ClipPayload& twoSeconds() {
    static const ClipPayload made =
        testing::payload(testing::encodedFrames(1280, 720, 120, 5.0), testing::tone(4.95, 7.1));
    return made;
  }
  // A third of a second at the smallest clip size, for tests that save many times.
  static const ClipPayload& short_() {
    // 20 frames at 60 a second end at 1.333, just before the sound does at 1.34.
    static const ClipPayload made =
        testing::payload(testing::encodedFrames(160, 128, 20, 1.0), testing::tone(1.0, 1.34));
    return made;
  }
  // A file of the player's, outside every clips folder.
  fs::path playersFile() {
    const fs::path file = root_ / "player" / "notes.txt";
    fs::create_directories(file.parent_path());
    // The stream is a temporary and closes at the end of the statement, so the words are in the
    // file before the path is handed out.
    std::ofstream(file) << "the player's own words";
    return file;
  }
  // A file that can't be opened gives an empty string, just as an empty file does, so the tests
  // compare with text that isn't empty.
  static std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<std::string> partialsIn(const fs::path& folder) {
    std::vector<std::string> found;
    // With the error code, a folder that is missing gives an empty list instead of an exception.
    // Entries are picked by name alone, so a link or a folder named like a partial counts too.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (ClipFileWriter::isPartialName(entry.path().filename().string())) {
        found.push_back(entry.path().filename().string());
      }
    }
    return found;
  }
  fs::path root_;
};

TEST_F(ClipFileWriterTest, WritesAnMP4WithTheIndexFirstAndTheSound) {
  const fs::path clip = root_ / "clips" / "Game" / "Game 2026-12-07 at 20.31.05.mp4";
  const double seconds = ClipFileWriter::write(twoSeconds(), clip);
  // The length is that of the video, 120 / 60 = 2.0 seconds, and not the 2.15 seconds of sound
  // that came with it.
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
  // Video compression doesn't keep a colour exactly, so each channel may be off by up to 12.
  EXPECT_NEAR(colour->red, 200, 12);
  EXPECT_NEAR(colour->green, 40, 12);
  EXPECT_NEAR(colour->blue, 60, 12);
}

TEST_F(ClipFileWriterTest, WithoutSoundTheFileHasOnlyVideo) {
  const fs::path clip = root_ / "Game" / "silent.mp4";
  ClipPayload silent = twoSeconds();
  // With no sound in the payload, the file must have no audio stream at all, rather than an empty
  // or silent one.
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
  // Only the first frame loses its format. The frames behind it don't make up for that: the save
  // is refused as having nothing to write yet.
  ClipPayload noFormat = twoSeconds();
  noFormat.video.front().format.reset();
  // 40'000'000 free bytes is below the 50'000'000 that even an empty clip needs, so the first row
  // is refused whatever the payload weighs. The other two rows use the real free space and fail on
  // the payload itself.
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
    // filesUnder lists files and not folders, so a game folder made before the refusal would not
    // show here.
    EXPECT_TRUE(testing::filesUnder(root_ / c.name).empty()) << c.name;
  }
}

// The small and read-only disks are mounted in a mount namespace of the test's own, so they
// never reach the machine's mounts, even when the test is killed.
TEST_F(ClipFileWriterTest, AFullDiskGivesDiskFullAndNoPartial) {
  const fs::path disk = root_ / "small";
  fs::create_directories(disk);
  // The answer has three forms: none when the mount namespace can't be made, which skips the test,
  // an empty string when the disk was set up and tried, and otherwise the reason the setup failed.
  const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
      return "no tmpfs could be mounted on " + disk.string();
    const fs::path clip = disk / "Game" / "clip.mp4";
    // Both ways to a full disk must end in the same error. With the real free space the room check
    // refuses the clip up front; with an unknown one the check is passed over and the write itself
    // runs out of the 16 KB, which also means a started partial has to be removed.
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
    return "";
  });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

TEST_F(ClipFileWriterTest, AReadOnlyFolderIsNotWritable) {
  const fs::path disk = root_ / "readonly";
  fs::create_directories(disk);
  const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m,mode=755") != 0)
      return "no tmpfs could be mounted on " + disk.string();
    // The clips folder has to be made while the disk is still writable, since the remount below
    // refuses any change.
    fs::create_directories(disk / "clips");
    if (::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return "the tmpfs could not be remounted read-only";
    // The first path needs a Game folder that doesn't exist, so making the folder fails. The
    // second lies directly on the disk, so its folder is there and it is the file that can't be
    // made. Both must be told as notWritable.
    for (const fs::path& clip : {disk / "clips" / "Game" / "clip.mp4", disk / "clip.mp4"}) {
      try {
        // Past the room check, which a small disk would fail first.
        ClipFileWriter::write(twoSeconds(), clip,
                              {.free = [](const fs::path&) { return std::nullopt; }});
        ADD_FAILURE() << "a read-only disk took the clip";
      } catch (const ClipSaveError& error) {
        EXPECT_EQ(error.kind(), ClipSaveError::Kind::notWritable) << clip;
      }
    }
    return "";
  });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

TEST_F(ClipFileWriterTest, LinksAndTakenNamesAreNeverWrittenThrough) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  // One way in which the path is already occupied. prepare builds it under the case's own folder;
  // kept, when set, means that the save still throws but leaves the whole clip under that name.
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> prepare;  // gives the clip's path
    ClipSaveError::Kind kind;
    // The clip kept beside what holds its name, when it was recorded.
    const char* kept = nullptr;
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
         // Opening a FIFO for writing waits until someone reads it, so a writer that opened the
         // clip's name directly would hang here.
         EXPECT_EQ(::mkfifo(clip.c_str(), 0600), 0);
         return clip;
       },
       ClipSaveError::Kind::writeFailed, "clip 2.mp4"},
      {"a file at the clip's name",
       [&](const fs::path& base) {
         fs::create_directories(base / "clips" / "Game");
         const fs::path clip = base / "clips" / "Game" / "clip.mp4";
         std::ofstream(clip) << "keep me";
         return clip;
       },
       ClipSaveError::Kind::writeFailed, "clip 2.mp4"},
  };
  for (const Case& c : table) {
    const fs::path base = root_ / c.name;
    const fs::path clip = c.prepare(base);
    // Listed after prepare and before the save, so it holds what was there already. Adding the
    // kept clip gives the exact listing expected afterwards, and sorting puts it in the order
    // filesUnder returns.
    auto after = testing::filesUnder(base);
    if (c.kept) after.push_back(clip.parent_path() / c.kept);
    std::sort(after.begin(), after.end());
    try {
      ClipFileWriter::write(twoSeconds(), clip);
      ADD_FAILURE() << c.name << " was written";
    } catch (const ClipSaveError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
    }
    EXPECT_EQ(testing::filesUnder(base), after) << c.name;
    if (c.kept) {
      // Two streams, picture and sound, show that the clip kept beside the taken name is complete,
      // though the save was reported as failed.
      EXPECT_EQ(testing::probe(clip.parent_path() / c.kept).size(), 2u) << c.name;
    }
    EXPECT_TRUE(testing::filesUnder(elsewhere).empty()) << c.name;
  }
  std::ifstream kept(root_ / "a file at the clip's name" / "clips" / "Game" / "clip.mp4");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
}

TEST_F(ClipFileWriterTest, ALinkedClipsOrGameFolderIsRefusedWithASentenceThatSaysWhy) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  struct Case {
    const char* name;
    const char* linked;  // below the case's folder
  };
  // The two rows put the link at different depths. For clips/Game the parent is made as a real
  // folder first, so the link under test is the only one on the path.
  for (const Case& c : {Case{"clips folder", "clips"}, Case{"game folder", "clips/Game"}}) {
    const fs::path base = root_ / c.name;
    fs::create_directories((base / c.linked).parent_path());
    fs::create_directory_symlink(elsewhere, base / c.linked);
    try {
      ClipFileWriter::write(short_(), base / "clips" / "Game" / "clip.mp4");
      ADD_FAILURE() << c.name << " was written through";
    } catch (const ClipSaveError& error) {
      EXPECT_EQ(error.kind(), ClipSaveError::Kind::notWritable) << c.name;
      // The path in the message is that of the link itself and not of the clip's folder: in the
      // first row it ends in clips, although the clip was meant for clips/Game.
      EXPECT_EQ(error.message(), (base / c.linked).string() +
                                     " is a link to another place, so Ombrel doesn’t save clips "
                                     "into it. Choose another folder in Settings.")
          << c.name;
    }
    EXPECT_TRUE(testing::filesUnder(elsewhere).empty()) << c.name;
    // filesUnder leaves out folders, so this also catches a Game folder made through the link.
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.name;
  }
}

TEST_F(ClipFileWriterTest, ALinkAtThePartialNeverReachesItsTarget) {
  const fs::path player = playersFile();
  const std::string kept = contents(player);
  const fs::path game = root_ / "clips" / "Game";
  fs::create_directories(game);

  // Planted before the save: the link itself goes and the clip is saved.
  {
    const fs::path clip = game / "before.mp4";
    // The partial sits beside the clip under a name derived from it: before.mp4 gives
    // .before.mp4.partial. That makes its place known before the save begins.
    fs::create_symlink(player, ClipNaming::partialURL(clip));
    ClipFileWriter::write(short_(), clip);
    // symlink_status looks at the entry itself. A plain status would follow a link and report the
    // player's file as a regular one.
    EXPECT_EQ(fs::symlink_status(clip).type(), fs::file_type::regular);
    EXPECT_EQ(testing::probe(clip).size(), 2u);
    EXPECT_TRUE(partialsIn(game).empty());
    EXPECT_EQ(contents(player), kept);
  }
  // Swapped in while the clip was written: what is moved is the link, and the save is refused
  // without it taking the clip's name.
  {
    const fs::path clip = game / "during.mp4";
    ClipFileWriter::Options options;
    // failStep serves as a hook here. It returns 0, so the move goes ahead, but with the link now
    // standing where the finished partial was.
    options.failStep = [&](ClipFileWriter::Step step, const std::string&) {
      if (step == ClipFileWriter::Step::move) {
        const fs::path partial = ClipNaming::partialURL(clip);
        fs::remove(partial);
        fs::create_symlink(player, partial);
      }
      return 0;
    };
    try {
      ClipFileWriter::write(short_(), clip, options);
      ADD_FAILURE() << "a link was saved as the clip";
    } catch (const ClipSaveError& error) {
      EXPECT_EQ(error.kind(), ClipSaveError::Kind::writeFailed);
    }
    // Through symlink_status a link at the clip's name counts as existing even when its target
    // doesn't, so this shows that nothing at all took the name.
    EXPECT_FALSE(fs::exists(fs::symlink_status(clip)));
    EXPECT_EQ(contents(player), kept);
  }
}

TEST_F(ClipFileWriterTest, LinksPlantedAtThePartialDuringSavesLeaveTheirTargetUntouched) {
  const fs::path player = playersFile();
  const std::string kept = contents(player);
  struct Attack {
    const char* name;
    bool replaces;  // removes whatever is at the name first
  };
  for (const Attack attack :
       {Attack{"where the name is free", false}, Attack{"over whatever is there", true}}) {
    SCOPED_TRACE(attack.name);
    const fs::path game = root_ / attack.name / "clips" / "Game";
    fs::create_directories(game);
    int saved = 0;
    for (int i = 0; i < 30; ++i) {
      const fs::path clip = game / ("clip " + std::to_string(i) + ".mp4");
      const fs::path partial = ClipNaming::partialURL(clip);
      std::atomic<bool> done{false};
      // The thread uses the names and the flag of this pass by reference, so it has to be joined
      // before the pass ends. It keeps planting until told to stop, so a link can land at any
      // point of the save.
      std::thread planter([&] {
        while (!done) {
          // symlink fails when the name exists. Without the unlink a link therefore gets in only
          // before the partial is made or after it is moved away; with it, the writer's own
          // partial can be taken away in the middle of a save.
          if (attack.replaces) ::unlink(partial.c_str());
          ::symlink(player.c_str(), partial.c_str());
          std::this_thread::yield();
        }
      });
      // Either outcome is allowed, since it depends on timing. A save that returns must have left
      // a regular file, and one that throws must have left the clip's name free.
      try {
        ClipFileWriter::write(short_(), clip);
        ++saved;
        EXPECT_EQ(fs::symlink_status(clip).type(), fs::file_type::regular) << clip;
      } catch (const ClipSaveError& error) {
        EXPECT_EQ(error.kind(), ClipSaveError::Kind::writeFailed) << clip;
        EXPECT_FALSE(fs::exists(fs::symlink_status(clip))) << clip;
      }
      // The flag has to be set before the join, or the loop in the thread would never end.
      done = true;
      planter.join();
      // ASSERT leaves the test at once, so it comes after the join: destroying a thread that is
      // still joinable ends the whole program.
      ASSERT_EQ(contents(player), kept) << "save " << i;
    }
    for (const auto& entry : fs::directory_iterator(game)) {
      // Partials end in .partial, so only the saved clips are probed.
      if (entry.path().extension() == ".mp4") {
        EXPECT_EQ(testing::probe(entry.path()).size(), 2u) << entry.path();
      }
    }
    // The count is printed and not checked, because how many saves win the race differs from
    // machine to machine.
    std::cout << attack.name << ": " << saved << " of 30 saved\n";
  }
}

// A file system that refuses a step of the naming never costs the finished clip: it gets its
// own name where it can, never over another file, else a numbered one beside it, else it keeps
// the partial's, and the error says where it is.
TEST_F(ClipFileWriterTest, ANamingTheFileSystemRefusesNeverCostsTheFinishedClip) {
  using Step = ClipFileWriter::Step;
  struct Case {
    const char* name;
    std::map<Step, int> refused;
    bool taken;         // another file takes the clip's name while it is written
    const char* keptAs; // the name the clip has; the clip's own when null
  };
  // A step with no entry in refused is really carried out. The naming tries the no-replace move,
  // then the hard link, then the plain rename: refusing the move alone leaves the link to give the
  // name, refusing the link as well leaves the rename, and refusing all three leaves the clip as
  // .clip.mp4.partial.
  const Case table[] = {
      {"no no-replace rename (EINVAL)", {{Step::move, EINVAL}}, false, nullptr},
      {"no no-replace rename (ENOSYS)", {{Step::move, ENOSYS}}, false, nullptr},
      // exFAT through FUSE: neither a no-replace rename nor a hard link.
      {"exFAT", {{Step::move, EINVAL}, {Step::link, EPERM}}, false, nullptr},
      {"exFAT, the name taken", {{Step::move, EINVAL}, {Step::link, EPERM}}, true, "clip 2.mp4"},
      // The hard link refuses the taken name; nothing after it may replace that file.
      {"no no-replace rename, the link works, the name taken",
       {{Step::move, EINVAL}},
       true,
       "clip 2.mp4"},
      {"the name taken", {}, true, "clip 2.mp4"},
      {"no rename at all",
       {{Step::move, EINVAL}, {Step::link, EPERM}, {Step::rename, EIO}},
       false,
       ".clip.mp4.partial"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    const fs::path game = root_ / c.name / "Game";
    const fs::path clip = game / "clip.mp4";
    ClipFileWriter::Options options;
    options.failStep = [&](Step step, const std::string&) {
      // The other file appears once the clip is written and just before its naming, so a check for
      // a free name made at the start of the save can't see it.
      if (step == Step::move && c.taken) std::ofstream(clip) << "taken";
      const auto refused = c.refused.find(step);
      return refused == c.refused.end() ? 0 : refused->second;
    };
    const fs::path kept = c.keptAs ? game / c.keptAs : clip;
    try {
      EXPECT_NEAR(ClipFileWriter::write(short_(), clip, options), 20 / 60.0, 1e-6);
      EXPECT_EQ(c.keptAs, nullptr) << "saved over a taken name";
    } catch (const ClipSaveError& error) {
      // keptAs is turned into a string below, which must not happen with null, so a row that
      // should have succeeded stops here and shows its message.
      ASSERT_NE(c.keptAs, nullptr) << error.message();
      EXPECT_EQ(error.kind(), ClipSaveError::Kind::writeFailed);
      EXPECT_EQ(error.path(), kept.string());
      // The wording depends on where the clip ended up: a hidden partial is announced as one that
      // will be named later, a numbered clip only as kept under another name.
      const std::string expected =
          ClipFileWriter::isPartialName(c.keptAs)
              ? "The clip couldn’t be given a name, so it was kept as the hidden file " +
                    kept.string() + ". Ombrel tries again to name it the next time it opens."
              : "The clip couldn’t be saved under its own name, so it was kept as " +
                    kept.string() + ".";
      EXPECT_EQ(error.message(), expected);
    }
    EXPECT_EQ(testing::probe(kept).size(), 2u);
    // Naming by hard link gives the file a second name for a moment. A count of one shows that the
    // partial's name was removed again.
    EXPECT_EQ(fs::hard_link_count(kept), 1u);
    std::vector<fs::path> expected{kept};
    if (c.taken) {
      EXPECT_EQ(contents(clip), "taken");
      expected.push_back(clip);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::filesUnder(game), expected) << "nothing else, no reserved file";
    // The next start gives a clip kept as the partial its name instead of clearing it.
    if (ClipFileWriter::isPartialName(kept.filename().string())) {
      // The call takes the folder above the game folders, which here is the case's own, and names
      // the clip it finds in Game.
      ClipFileWriter::removeLeftovers(root_ / c.name);
      EXPECT_EQ(testing::filesUnder(game), std::vector<fs::path>{clip});
      EXPECT_EQ(testing::probe(clip).size(), 2u);
    }
  }
}

// A finished clip left under the partial's name (its save killed between the write and the
// name) is named at the next start, beside a taken name when it must be; an unfinished one goes.
TEST_F(ClipFileWriterTest, AWholeClipLeftAsAPartialIsNamedAtTheNextStart) {
  const fs::path clips = root_ / "clips";
  const fs::path game = clips / "Game";
  fs::create_directories(game);
  // A real save supplies the bytes of a whole clip. The file is then removed, so that the folder
  // holds only what the test plants.
  ClipFileWriter::write(short_(), game / "whole.mp4");
  const std::string bytes = contents(game / "whole.mp4");
  fs::remove(game / "whole.mp4");
  const auto plant = [&](const std::string& name, std::size_t size) {
    std::ofstream(game / name, std::ios::binary) << bytes.substr(0, size);
  };
  plant(".finished.mp4.partial", bytes.size());
  plant(".taken.mp4.partial", bytes.size());
  std::ofstream(game / "taken.mp4") << "the player's own";
  // The cuts go from nothing at all to one byte short of whole. Seven bytes is less than the eight
  // that an MP4 box header takes, so not even the first header can be read.
  for (std::size_t cut : {std::size_t{0}, std::size_t{7}, bytes.size() / 2, bytes.size() - 1})
    plant(".cut " + std::to_string(cut) + ".mp4.partial", cut);
  // The bytes of a whole clip with one more byte are no clip.
  std::ofstream(game / ".longer.mp4.partial", std::ios::binary) << bytes << 'x';

  ClipFileWriter::removeLeftovers(clips);

  // The list is in sorted order, where a space comes before a dot: taken 2.mp4 stands ahead of
  // taken.mp4.
  EXPECT_EQ(testing::filesUnder(game),
            (std::vector<fs::path>{game / "finished.mp4", game / "taken 2.mp4", game / "taken.mp4"}));
  EXPECT_EQ(contents(game / "finished.mp4"), bytes);
  EXPECT_EQ(contents(game / "taken 2.mp4"), bytes);
  EXPECT_EQ(contents(game / "taken.mp4"), "the player's own");
}

// The clip is durable before it has its name and the folder after: a sync that fails leaves
// nothing under the clip's name, and no partial.
TEST_F(ClipFileWriterTest, AClipIsSyncedBeforeItIsNamed) {
  using Step = ClipFileWriter::Step;
  const fs::path game = root_ / "clips" / "Game";
  std::vector<std::pair<Step, std::string>> steps;
  ClipFileWriter::Options watching;
  // This one refuses nothing and only notes the calls. The name passed along differs by step: the
  // partial for the sync, the clip's final name for the move, the folder for the last sync.
  watching.failStep = [&](Step step, const std::string& name) {
    steps.emplace_back(step, name);
    return 0;
  };
  ClipFileWriter::write(short_(), game / "clip.mp4", watching);
  EXPECT_EQ(steps, (std::vector<std::pair<Step, std::string>>{{Step::sync, ".clip.mp4.partial"},
                                                              {Step::move, "clip.mp4"},
                                                              {Step::syncFolder, "Game"}}));

  ClipFileWriter::Options failing;
  failing.failStep = [](Step step, const std::string&) { return step == Step::sync ? EIO : 0; };
  try {
    ClipFileWriter::write(short_(), game / "unsynced.mp4", failing);
    ADD_FAILURE() << "a clip that isn't on the disk was named";
  } catch (const ClipSaveError& error) {
    EXPECT_EQ(error.kind(), ClipSaveError::Kind::writeFailed);
  }
  // Only the clip of the first save is left: the failed sync ended the second one before the move
  // and took its partial with it.
  EXPECT_EQ(testing::filesUnder(game), std::vector<fs::path>{game / "clip.mp4"});
}

// The clip's folder not made durable is no saved clip, unless the file system can't sync a
// folder at all (EINVAL).
TEST_F(ClipFileWriterTest, AFolderSyncThatFailsIsNoSavedClip) {
  using Step = ClipFileWriter::Step;
  // Each pair holds the errno given to the folder's sync and whether the save should still return.
  // By that time the clip already has its name, so the test checks only what the caller is told,
  // not what lies in the folder.
  for (const auto& [refused, saved] : {std::pair{EIO, false}, std::pair{ENOSPC, false},
                                       std::pair{EINVAL, true}}) {
    SCOPED_TRACE(refused);
    const fs::path game = root_ / std::to_string(refused) / "Game";
    ClipFileWriter::Options options;
    // The copy in the capture gives the lambda a variable of its own in place of the structured
    // binding.
    options.failStep = [&, refused = refused](Step step, const std::string&) {
      return step == Step::syncFolder ? refused : 0;
    };
    bool answered = false;
    try {
      ClipFileWriter::write(short_(), game / "clip.mp4", options);
      answered = true;
    } catch (const ClipSaveError&) {
      // Told as a failed save, never as "Clip saved".
    }
    EXPECT_EQ(answered, saved);
  }
}

// A file put at the partial's name after the clip was written is not ours: it never gets the
// clip's name, and stays as it is.
TEST_F(ClipFileWriterTest, APartialSwappedAfterItWasWrittenNeverGetsTheClipsName) {
  const fs::path game = root_ / "clips" / "Game";
  const fs::path clip = game / "clip.mp4";
  const fs::path partial = ClipNaming::partialURL(clip);
  ClipFileWriter::Options options;
  options.failStep = [&](ClipFileWriter::Step step, const std::string&) {
    if (step == ClipFileWriter::Step::sync) {
      std::ofstream(game / "planted") << "someone else's";
      // The file is made under another name and renamed over the partial, so the name now leads to
      // a different file. Writing to the partial directly would only have changed the writer's own
      // file.
      fs::rename(game / "planted", partial);
    }
    return 0;
  };
  try {
    ClipFileWriter::write(short_(), clip, options);
    ADD_FAILURE() << "the swapped file was named as the clip";
  } catch (const ClipSaveError& error) {
    EXPECT_EQ(error.kind(), ClipSaveError::Kind::writeFailed);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(clip)));
  // Other failed saves remove their partial, but this one belongs to someone else and has to
  // survive with its content.
  EXPECT_EQ(contents(partial), "someone else's");
}

TEST_F(ClipFileWriterTest, LeftoversOfKilledSavesGoAtTheNextStartAndNothingElse) {
  const fs::path player = playersFile();
  const fs::path clips = root_ / "clips";
  const fs::path game = clips / "Game";
  fs::create_directories(game);
  // The word written here is no whole clip, so a partial made this way is to be deleted and not
  // given a name.
  const auto file = [](const fs::path& path) { std::ofstream(path) << "bytes"; };
  file(game / ".killed.mp4.partial");
  file(game / "Game 2026-12-07 at 20.31.05.mp4");
  file(game / ".hidden");
  // Hidden and ending in .partial, but without .mp4 before it, so it doesn't count as a clip's
  // partial.
  file(game / ".notes.partial");
  file(clips / ".loose.mp4.partial");  // not in a game folder
  fs::create_directory(game / ".folder.mp4.partial");
  fs::create_symlink(player, game / ".planted.mp4.partial");
  // A save still writing holds its partial's lock.
  file(game / ".running.mp4.partial");
  const int running = ::open((game / ".running.mp4.partial").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(running, 0);
  // flock belongs to the open file and not to the process, so this lock also stands in the way of
  // removeLeftovers when it opens the same file from this very process. It has to be held until
  // that call is over.
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  // A game folder that is a link is not entered.
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  file(elsewhere / ".players.mp4.partial");
  fs::create_directory_symlink(elsewhere, clips / "Linked");

  ClipFileWriter::removeLeftovers(clips);
  ::close(running);

  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(game))
    left.insert(entry.path().filename().string());
  // Gone are the killed save's partial and the planted link, the link without its target being
  // touched. The folder named like a partial and the locked partial stay.
  EXPECT_EQ(left,
            (std::set<std::string>{"Game 2026-12-07 at 20.31.05.mp4", ".hidden", ".notes.partial",
                                   ".folder.mp4.partial", ".running.mp4.partial"}));
  EXPECT_EQ(contents(player), "the player's own words");
  EXPECT_TRUE(fs::exists(clips / ".loose.mp4.partial"));
  EXPECT_TRUE(fs::exists(elsewhere / ".players.mp4.partial"));

  // A clips folder that is a link is not entered either; a missing one is nothing to do.
  fs::create_directory_symlink(clips, root_ / "linked clips");
  // A fresh partial without a lock, which would be removed if the folder were reached by its real
  // path. That it stays shows that the link was not entered.
  file(game / ".second.mp4.partial");
  ClipFileWriter::removeLeftovers(root_ / "linked clips");
  EXPECT_TRUE(fs::exists(game / ".second.mp4.partial"));
  ClipFileWriter::removeLeftovers(root_ / "missing");
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

// The child of the killed saves' test: encodes a short clip, writes "e", saves it as
// OMBREL_TEST_CLIP and writes "s".
OMBREL_CHILD_PROCESS(clipFileWriterSave) {
  // The exit code tells the parent what went wrong: 2 for a missing path, an empty payload or a
  // report that couldn't be written, 1 for a save that threw, 0 for a clip saved and reported.
  const char* clip = std::getenv("OMBREL_TEST_CLIP");
  if (clip == nullptr) return 2;
  const ClipPayload payload =
      testing::payload(testing::encodedFrames(160, 128, 30, 1.0), testing::tone(1.0, 1.5));
  if (payload.video.empty()) return 2;
  // Sent after the encoding, so that the parent counts its delay from the save itself and not from
  // the start of the process.
  if (::write(STDOUT_FILENO, "e", 1) != 1) return 2;
  try {
    ClipFileWriter::write(payload, clip);
  } catch (...) {
    return 1;
  }
  return ::write(STDOUT_FILENO, "s", 1) == 1 ? 0 : 2;
}

TEST_F(ClipFileWriterTest, KilledSavesLeaveNoPartialAfterTheNextStartAndLoseNoFinishedClip) {
  const fs::path clips = root_ / "clips";
  const fs::path game = clips / "Game";
  testing::ChildOutput errors("The clip's saves");
  // One try: a child encodes a short clip, says so, saves it and says so again.
  struct Try {
    Process child;
    int report = -1;
  };
  const auto begin = [&](int number) {
    int pipe[2];
    // Close-on-exec keeps the pipe's ends out of unrelated children. Together with closing the
    // write end here after the start, that lets the read end report the end of the pipe once the
    // child is gone.
    EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    testing::ScopedEnv clip("OMBREL_TEST_CLIP",
                            (game / ("clip " + std::to_string(number) + ".mp4")).string());
    Process child = Process::start({.executable = testing::thisProgram(),
                                    .arguments = testing::childArguments("clipFileWriterSave"),
                                    .standardOutput = pipe[1],
                                    .standardError = errors.fd(),
                                    .lifetime = ChildLifetime::endsWithApp});
    ::close(pipe[1]);
    return Try{std::move(child), pipe[0]};
  };
  // The child's next word; none once it has ended without one, or after a minute.
  const auto readOne = [](int fd) {
    pollfd ready{fd, POLLIN, 0};
    char c = 0;
    // A read of 0 bytes, meaning that the child ended without a word, gives the same zero
    // character as a timeout of 60'000 milliseconds.
    return ::poll(&ready, 1, 60'000) == 1 && ::read(fd, &c, 1) == 1 ? c : '\0';
  };
  const auto ends = [](Process& child) {
    const std::optional<ExitStatus> ended = testing::endsWithin(child, std::chrono::seconds(60));
    EXPECT_TRUE(ended) << "a save still ran after a minute";
    return ended.value_or(ExitStatus::exited(-1));
  };

  // An unkilled try gives the span of a save, over which the kills are spread.
  Try first = begin(0);
  ASSERT_EQ(readOne(first.report), 'e');
  const auto writing = std::chrono::steady_clock::now();
  ASSERT_EQ(readOne(first.report), 's');
  const auto span = std::chrono::steady_clock::now() - writing;
  ::close(first.report);
  ASSERT_EQ(ends(first.child), ExitStatus::exited(0));

  std::set<std::string> finished{"clip 0.mp4"};
  std::mt19937 random(85);
  // The delays reach a quarter past the measured span: a save of 40 ms gives kills from 0 to 50
  // ms, so they fall before, during and after the naming. The fixed seed repeats the random
  // numbers, though the delays still scale with the span.
  std::uniform_int_distribution<long long> delay(
      0, std::chrono::duration_cast<std::chrono::microseconds>(span).count() * 5 / 4);
  int killedWriting = 0;
  for (int number = 1; number <= 200; ++number) {
    Try one = begin(number);
    ASSERT_EQ(readOne(one.report), 'e') << "try " << number;
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    one.child.kill();
    const ExitStatus status = ends(one.child);
    // Read only after the child has ended, so the answer is final: a word written before the kill
    // is still in the pipe, and without one the read finds its end.
    const char said = readOne(one.report);
    ::close(one.report);
    if (said == 's') {
      finished.insert("clip " + std::to_string(number) + ".mp4");
    } else {
      // A child that didn't report its clip must have been ended by the signal. If it exited by
      // itself, the save went wrong, and that must not pass as a kill.
      ASSERT_TRUE(status.wasSignalled()) << "try " << number << " failed: " << status.number;
      ++killedWriting;
    }
    // The next start.
    ClipFileWriter::removeLeftovers(clips);
    // Checked after each kill and not once at the end, so that a failure names the try that left
    // the partial.
    ASSERT_EQ(partialsIn(game), std::vector<std::string>{}) << "try " << number;
  }
  std::cout << killedWriting << " of 200 saves killed while writing\n";
  // If no kill had landed before a report, the checks above would have shown nothing about
  // interrupted saves.
  EXPECT_GT(killedWriting, 0);

  // Every clip that has its name is whole, and no finished one is gone.
  std::set<std::string> named;
  for (const auto& entry : fs::directory_iterator(game)) {
    named.insert(entry.path().filename().string());
    const auto streams = testing::probe(entry.path());
    EXPECT_EQ(streams.size(), 2u) << entry.path();
    if (!streams.empty()) {
      // 30 frames at 60 a second make half a second, give or take one frame.
      EXPECT_NEAR(streams[0].duration, 0.5, 1.0 / 60) << entry.path();
    }
  }
  // A child can be killed after its clip was named but before it said so, so the folder may hold
  // more clips than were reported. The check therefore goes one way only.
  for (const std::string& clip : finished) EXPECT_TRUE(named.contains(clip)) << clip;
}

TEST(ClipPayload, TheEstimateCountsFramesSoundAndAMegabyte) {
  ClipPayload payload;
  payload.start = 10;
  payload.end = 40;
  payload.video.resize(2);
  payload.video[0].byteCount = 1000;
  payload.video[1].byteCount = 500;
  // The two frames add up to 1500 bytes and the 30 seconds from 10 to 40 are counted at 20'000
  // bytes each, which gives the 600'000 for sound.
  EXPECT_EQ(payload.estimatedBytes(), 1500 + 600'000 + 1'000'000);
  payload.end = 5;
  // An end before the start counts as no time at all: five seconds below zero must not take
  // 100'000 bytes off the estimate.
  EXPECT_EQ(payload.estimatedBytes(), 1500 + 1'000'000);
}

}  // namespace
}  // namespace ombrel
