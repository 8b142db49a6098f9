/*
 * Checks the log from the text of one entry up to the files on disk. Log::line turns level,
 * category, event and fields into one JSON object, and the first tests compare its exact bytes at
 * a fixed moment. The fixture tests then send entries through Log::info, Log::error and Log::debug
 * into a temporary data root and a recording system log, while the append tests call Log::append
 * and Log::rotate on a path and limit of their own. Tests with bind mounts do their work inside a
 * callback that reports back as text, where an empty text means success.
 */
#include "base/log.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/brand.h"
#include "base/data_folders.h"
#include "base/error.h"
#include "base/paths.h"
#include "platform/own_folder.h"
#include "platform/system_log.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDataRoot;
using testing::TempDir;

// 2026-01-05T09:14:03.412Z
const Date kMoment = Date::fromUnixSeconds(1767604443.412);
// Left without its closing brace so that a test can add the fields it expects and then "}".
const std::string kPrefix = R"({"t":"2026-01-05T09:14:03.412Z","lvl":"info","cat":"c","event":"e")";

// Fixes everything but the fields, so an expected line is kPrefix, the rendered fields and a
// brace.
std::string lineWith(const Log::Fields& fields) {
  return Log::line(Log::Level::info, "c", "e", fields, kMoment);
}

// Gives 0 when the path can't be read, which no expected mode here equals. The mask removes the
// file type bits and keeps the permission bits.
unsigned permissionsOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Lines come back without their line feed, and a last piece that lacks one still counts as a line.
std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(testing::readFile(file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LogLevel, RawValuesRoundTripAndUnknownTextIsAbsent) {
  for (Log::Level level : {Log::Level::debug, Log::Level::info, Log::Level::error}) {
    EXPECT_EQ(Log::level::fromRaw(rawValue(level)), level);
  }
  EXPECT_EQ(rawValue(Log::Level::debug), "debug");
  // Matching is case-sensitive: "info" is a level, "Info" is not.
  EXPECT_EQ(Log::level::fromRaw("Info"), std::nullopt);
  EXPECT_EQ(Log::level::fromRaw("warning"), std::nullopt);
}

TEST(LogLine, FixedMembersFirstThenFieldsInByteOrder) {
  EXPECT_EQ(
      Log::line(Log::Level::info, "launch", "shader-prep.stopped-for-play", {{"runs", 2}}, kMoment),
      R"({"t":"2026-01-05T09:14:03.412Z","lvl":"info","cat":"launch",)"
      R"("event":"shader-prep.stopped-for-play","runs":2})");
  EXPECT_EQ(lineWith({}), kPrefix + "}");
  // Byte order puts capitals before small letters: "M" is 0x4D and "a" is 0x61, so "Mid" leads
  // although it was given last.
  EXPECT_EQ(lineWith({{"zeta", 1}, {"alpha", 2}, {"Mid", 3}}),
            kPrefix + R"(,"Mid":3,"alpha":2,"zeta":1})");
}

// A field under a reserved key is left out altogether, neither replacing the fixed member nor
// adding a second one, and the other fields still appear.
TEST(LogLine, ReservedKeysCannotChangeOrRepeatTheFixedMembers) {
  EXPECT_EQ(lineWith({{"t", "x"}, {"lvl", "error"}, {"cat", "y"}, {"event", "z"}, {"u", 1}}),
            kPrefix + R"(,"u":1})");
}

TEST(LogLine, ValuesRenderByKind) {
  struct Case {
    const char* name;
    Log::Value value;
    const char* json;
  };
  // Int, int32, int64, bool and finite doubles render as bare JSON. JSON has no NaN or infinity,
  // so those become quoted words. Optionals unwrap through every level, down to the value or null.
  // Other types, the narrower int16, the unsigned 64-bit integer and float among them, are
  // rendered as quoted text.
  const std::vector<Case> cases = {
      {"text", "plain", R"("plain")"},
      {"true", true, "true"},
      {"false", false, "false"},
      {"int32", std::int32_t{-7}, "-7"},
      {"int64 min", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {"half", 0.5, "0.5"},
      {"shortest double", 0.1, "0.1"},
      {"large double", 1e21, "1e+21"},
      {"whole double", 3.0, "3"},
      {"nan", std::nan(""), R"("nan")"},
      {"inf", std::numeric_limits<double>::infinity(), R"("inf")"},
      {"-inf", -std::numeric_limits<double>::infinity(), R"("-inf")"},
      {"empty optional", std::optional<int>(), "null"},
      {"nested optional", std::optional<std::optional<int>>(std::optional<int>(7)), "7"},
      {"empty inner optional", std::optional<std::optional<int>>(std::optional<int>()), "null"},
      {"nullopt", std::nullopt, "null"},
      {"unsigned", std::uint64_t{5}, R"("5")"},
      {"int16", std::int16_t{5}, R"("5")"},
      {"float", 0.1f, R"("0.1")"},
      {"float nan", std::nanf(""), R"("nan")"},
      {"list", std::vector<int>{1, 2}, R"("[1, 2]")"},
      {"text list", std::vector<std::string>{"a", "b\""}, R"("[\"a\", \"b\\\"\"]")"},
      {"map", std::map<std::string, int>{{"k", 1}}, R"("[\"k\": 1]")"},
      {"error", OmbrelError("It failed."), R"("It failed.")"},
      {"path", fs::path("/Users/x/y"), R"("/Users/x/y")"},
      {"date", kMoment, R"("2026-01-05T09:14:03.412Z")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lineWith({{"v", c.value}}), kPrefix + ",\"v\":" + c.json + "}");
  }
}

TEST(LogLine, TextsAreEscapedAsJSONRequiresAndStayValidUTF8) {
  struct Case {
    std::string text;
    const char* json;
  };
  // Two inputs pass an explicit length, because a plain literal would end at its NUL byte. "a\xFF"
  // and "b" are separate literals since the hex escape would otherwise take in the b. The counts
  // of U+FFFD differ by how far a sequence was valid: E2 82 is a cut-off but good start and gives
  // one, while ED A0 80 encodes a surrogate, fails at its second byte and gives three.
  const std::vector<Case> cases = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\Games", R"("C:\\Games")"},
      {"a\nb\r\tc", R"("a\nb\r\tc")"},
      {std::string("\x01\x1f\b\f", 4), R"("\u0001\u001f\b\f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"/a/b", R"("/a/b")"},
      {"\xC3\xA9\xF0\x9F\x8E\xAE", "\"\xC3\xA9\xF0\x9F\x8E\xAE\""},
      // Malformed sequences become U+FFFD, one per maximal ill-formed part.
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string line = lineWith({{"v", c.text}});
    EXPECT_EQ(line, kPrefix + ",\"v\":" + c.json + "}");
    // A raw line feed inside a value would split one entry into two lines of the file.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_TRUE(nlohmann::json::accept(line));
  }
  // Keys go through the same rendering.
  EXPECT_EQ(lineWith({{"k\"ey", 1}}), kPrefix + R"(,"k\"ey":1})");
}

class LogFileTest : public ::testing::Test {
 protected:
  TempDataRoot root;
  // Declared before systemLogScope, which is initialized from it and puts it in place of the
  // shared system log while the fixture lives.
  std::shared_ptr<RecordingSystemLog> systemLog = std::make_shared<RecordingSystemLog>();
  Shared<SystemLog>::Override systemLogScope = SystemLog::sharedHolder().override(systemLog);
};

TEST_F(LogFileTest, InfoAndErrorReachTheFileDebugOnlyTheSystemLog) {
  Log::debug("engine", "engine.probed", {{"n", 1}});
  // A debug entry doesn't even create the logs folder, so the first info or error entry has to.
  EXPECT_FALSE(fs::exists(root / "logs"));

  Log::info("library", "library.saved", {{"count", 3}});
  Log::error("launch", "gameenv.failed", {{"error", "No space left."}});
  EXPECT_EQ(Log::fileURL(), root / "logs" / "ombrel.jsonl");
  std::vector<std::string> lines = linesOf(Log::fileURL());
  ASSERT_EQ(lines.size(), 2u);
  // The pattern begins after the timestamp, which is the real time here and can't be predicted.
  EXPECT_NE(lines[0].find(R"("lvl":"info","cat":"library","event":"library.saved","count":3})"),
            std::string::npos);
  EXPECT_NE(lines[1].find(R"("lvl":"error","cat":"launch","event":"gameenv.failed")"),
            std::string::npos);

  std::vector<SystemLog::Entry> entries = systemLog->entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].type, SystemLog::Type::debug);
  EXPECT_EQ(entries[1].type, SystemLog::Type::standard);
  EXPECT_EQ(entries[2].type, SystemLog::Type::error);
  EXPECT_EQ(entries[1].subsystem, Brand::bundleID);
  EXPECT_EQ(entries[1].category, "library");
  EXPECT_EQ(entries[1].publicText, "library.saved");
  // The public text is just the event name. The whole line, with its field values, goes into the
  // private part, without the line feed that the file has.
  EXPECT_EQ(entries[1].privateText, lines[0]);
}

TEST_F(LogFileTest, ADisabledSystemLogStillLeavesTheFileLine) {
  auto disabled = std::make_shared<RecordingSystemLog>(false);
  // A second override on top of the fixture's: entries go to the disabled recorder until scope
  // ends.
  auto scope = SystemLog::sharedHolder().override(disabled);
  Log::info("feed", "feed.checked");
  EXPECT_TRUE(disabled->entries().empty());
  EXPECT_EQ(linesOf(Log::fileURL()).size(), 1u);
}

// The folder doesn't exist beforehand, so both modes come from the logging code's own creation of
// folder and file.
TEST_F(LogFileTest, MissingLogsFolderIsMadeOwnerOnlyAndTheFileOwnerReadWrite) {
  Log::info("saves", "saves.backed-up");
  EXPECT_EQ(permissionsOf(root / "logs"), 0700u);
  EXPECT_EQ(permissionsOf(root / "logs" / "ombrel.jsonl"), 0600u);
}

// Something other than our own file at the log's place: the entry is dropped at once, never
// waited on (a FIFO with no reader) nor written through to what a link points at.
TEST_F(LogFileTest, AFifoOrALinkAtTheLogIsNeitherWaitedOnNorWrittenThrough) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "fifo" : "link");
    const fs::path file = Log::fileURL();
    const fs::path players = root / "notes.txt";
    fs::create_directories(file.parent_path());
    testing::writeFile(players, "precious");
    if (fifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else {
      fs::create_symlink(players, file);
    }
    Log::info("app", "app.started");
    // The 201 bytes pass the limit of 100 by themselves, so with the 8-byte file behind the link
    // this append would call for a rotation. The checks below show that the entry is not renamed
    // away either.
    Log::append(std::string(200, 'x') + "\n", file, 100);
    EXPECT_EQ(testing::readFile(players), "precious");
    // symlink_status looks at the entry itself. Plain status would follow the link and report the
    // text file behind it.
    EXPECT_EQ(fs::is_fifo(fs::symlink_status(file)), fifo);
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(file)), !fifo);
    // Both entries must go before the next round, since a link can't be created where the FIFO
    // still stands.
    fs::remove(file);
    fs::remove(players);
  }
}

// A file of the player's bound at the log's place gets none of the app's lines, and the log is
// written again once nothing is bound there.
TEST_F(LogFileTest, AFileBoundAtTheLogGetsNoLine) {
  const fs::path file = Log::fileURL();
  fs::create_directories(file.parent_path());
  // A file can be bound only onto an existing one, so the log is created empty first.
  testing::writeFile(file, "");
  TempDir elsewhere;
  testing::writeFile(elsewhere / "diary.txt", "the player's");
  // No value means that a mount namespace couldn't be had and the test is skipped. Otherwise the
  // text is the callback's verdict.
  const std::optional<std::string> answer =
      testing::inMountSpace({.mounts = {{.from = elsewhere / "diary.txt", .onto = file}}}, [&] {
        Log::info("app", "app.started");
        Log::error("library", "library.save-failed", {{"error", "x"}});
        // What the log did is there only in the copy of the test it ran in.
        EXPECT_EQ(testing::readFile(elsewhere / "diary.txt"), "the player's");
        // Unmounting uncovers the log file beneath, which must be as empty as before: the lines
        // went to neither file.
        if (::umount(file.c_str()) != 0) return std::string("couldn't unmount the diary");
        EXPECT_EQ(testing::readFile(file), "");
        return std::string();
      });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
}

// The places where the app removes a folder of its own whole, each with a folder of the
// player's bound at it or below it: the removal goes through the row's held folder as the app's
// does, leaves what is bound whole, and the log names it.
struct BoundRemoval {
  const char* name;
  DataFolder row;
  // Removed in the row's folder; empty to empty the row's folder itself.
  const char* removed;
  // Below the row's folder: where the player's folder is bound.
  const char* mountedAt;
};

class RemovalsAtBoundFolders : public ::testing::TestWithParam<BoundRemoval> {
 protected:
  TempDataRoot root;
};

TEST_P(RemovalsAtBoundFolders, LeaveThePlayersFolderWholeAndLogItsPlace) {
  const BoundRemoval& c = GetParam();
  const fs::path folder = DataFolders::path(c.row);
  const fs::path mountPoint = folder / c.mountedAt;
  fs::create_directories(mountPoint);
  testing::writeFile(folder / "scratch.txt", "the app's");
  // When the two paths are equal, the mount will cover the folder and a cache file put there would
  // be out of sight. In the other rows the file lies beside the mount and must be gone afterwards,
  // which shows that the removal goes on around what it has to leave. With an empty removed path
  // the file lands in the row's folder itself.
  if (std::string_view(c.removed) != std::string_view(c.mountedAt))
    testing::writeFile(folder / c.removed / "cache.bin", "the app's");
  TempDir elsewhere;
  fs::create_directories(elsewhere / "Saves");
  testing::writeFile(elsewhere / "Saves" / "slot1.sav", "the player's");
  testing::writeFile(elsewhere / "mine.txt", "the player's");
  const std::optional<std::string> answer =
      testing::inMountSpace({.mounts = {{.from = elsewhere.path(), .onto = mountPoint}}}, [&] {
        std::error_code error;
        // Create::no because the folder was made above, and the removal needs an existing folder
        // to hold.
        const std::optional<FileHandle> held = DataFolders::open(c.row, OwnFile::Create::no, error);
        if (!held) return "the row refused: " + error.message();
        const bool whole = std::string_view(c.removed).empty()
                               ? OwnFile::empty(*held, error)
                               : OwnFile::removeAt(*held, c.removed, error);
        // A true result claims that nothing is left, which can't hold while the mount stands.
        if (whole) return std::string("said it removed it whole");
        // What the removal did is there only in the copy of the test it ran in.
        EXPECT_EQ(testing::folderNames(elsewhere.path()),
                  (std::vector<std::string>{"Saves", "mine.txt"}));
        EXPECT_EQ(testing::readFile(elsewhere / "Saves" / "slot1.sav"), "the player's");
        EXPECT_EQ(testing::readFile(elsewhere / "mine.txt"), "the player's");
        EXPECT_FALSE(fs::exists(folder / c.removed / "cache.bin"));
        const std::vector<nlohmann::json> left =
            testing::loggedEvents("storage", "removal.left-another-mount");
        // One mount gives one event. More would mean that the same place was reported again, for
        // example by each parent folder that couldn't be removed.
        if (left.size() != 1)
          return "the log told of " + std::to_string(left.size()) + " mounts left";
        EXPECT_EQ(left[0].value("path", ""), mountPoint.string());
        EXPECT_EQ(left[0].value("lvl", ""), "error");
        return std::string();
      });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(
    Places, RemovalsAtBoundFolders,
    ::testing::Values(
        BoundRemoval{"TuningLogs", DataFolder::logs, "tuning", "tuning"},
        BoundRemoval{"BelowTuningLogs", DataFolder::logs, "tuning", "tuning/portal-2"},
        BoundRemoval{"TmpWork", DataFolder::tmp, "", "work"},
        BoundRemoval{"BelowARemovedGamesFolder", DataFolder::games, "portal-2", "portal-2/shaders"},
        BoundRemoval{"ARemovedGamesFolder", DataFolder::games, "portal-2", "portal-2"}),
    [](const ::testing::TestParamInfo<BoundRemoval>& each) {
      // These become part of the test names, where GoogleTest accepts no hyphens, so the folder
      // names can't serve.
      return std::string(each.param.name);
    });

TEST_F(LogFileTest, RotatesOnlyWhenTheLineWouldPassFiveMillionBytes) {
  // Needed only for its length. The timestamp has a fixed width, so the entry that Log::info
  // writes later is exactly as long.
  std::string line = Log::line(Log::Level::info, "c", "e", {}, Date::now()) + "\n";
  const fs::path file = Log::fileURL();
  const fs::path newer = file.string() + ".1";
  const fs::path older = file.string() + ".2";
  // Both older copies exist with different contents, so the shift can be followed: after the
  // rotation .2 must hold "older\n", and "oldest\n" is gone.
  testing::writeFile(older, "oldest\n");
  testing::writeFile(newer, "older\n");

  // The line takes the file exactly to the limit: no rotation.
  std::string filler(static_cast<std::size_t>(Log::fileLimit) - line.size(), 'x');
  testing::writeFile(file, filler);
  Log::info("c", "e");
  EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(Log::fileLimit));
  EXPECT_EQ(testing::readFile(newer), "older\n");

  // One byte more: the copies shift and the new live file holds only the new line.
  Log::info("c", "e");
  EXPECT_EQ(fs::file_size(newer), static_cast<std::uintmax_t>(Log::fileLimit));
  EXPECT_EQ(testing::readFile(older), "older\n");
  EXPECT_EQ(linesOf(file).size(), 1u);
  EXPECT_EQ(fs::file_size(file), line.size());
}

TEST_F(LogFileTest, ConcurrentEntriesAreWholeLines) {
  constexpr int kThreads = 8;
  constexpr int kEntries = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEntries; ++i) {
        // The padding grows from 100 to 359 bytes with the thread number, so mixed writes would
        // not happen to line up as valid lines. All 1,600 entries together stay far below the size
        // limit, so no rotation moves any of them out of the file.
        Log::info("test", "test.entry",
                  {{"thread", t}, {"i", i}, {"padding", std::string(100 + t * 37, 'p')}});
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<std::string> lines = linesOf(Log::fileURL());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEntries));
  std::set<std::pair<int, int>> seen;
  for (const std::string& line : lines) {
    ASSERT_TRUE(nlohmann::json::accept(line)) << line;
    nlohmann::json entry = nlohmann::json::parse(line);
    seen.emplace(entry["thread"].get<int>(), entry["i"].get<int>());
  }
  // Each thread and index pair is unique, so with 1,600 lines and as many distinct pairs no entry
  // was lost or written twice.
  EXPECT_EQ(seen.size(), lines.size());
}

// Works on a path of its own, passed to each call, so small limits can be used and the shared log
// file isn't touched.
class LogAppendTest : public ::testing::Test {
 protected:
  fs::path file() const { return folder / "p.log"; }
  fs::path newer() const { return folder / "p.log.1"; }
  fs::path older() const { return folder / "p.log.2"; }

  TempDir folder;
};

TEST_F(LogAppendTest, BoundaryAtTheLimit) {
  struct Case {
    std::size_t existing;
    std::size_t line;
    bool rotates;
  };
  // With a limit of 100: 90 + 10 reaches it exactly, 90 + 11 passes it.
  for (const Case& c :
       {Case{90, 10, false}, Case{90, 11, true}, Case{0, 500, false}, Case{1, 100, true}}) {
    SCOPED_TRACE(testing::readFile(file()).size());
    fs::remove(file());
    fs::remove(newer());
    if (c.existing > 0) testing::writeFile(file(), std::string(c.existing, 'o'));
    // One short, because the line feed added below counts towards the size.
    std::string line(c.line - 1, 'n');
    Log::append(line + "\n", file(), 100);
    EXPECT_EQ(fs::exists(newer()), c.rotates);
    EXPECT_EQ(testing::readFile(file()).size(), c.rotates ? c.line : c.existing + c.line);
  }
}

// Rotating an empty file would gain nothing, as the line would still be too long for the next one.
// So 51 bytes are written despite the limit of 10.
TEST_F(LogAppendTest, ALineLongerThanTheLimitGoesIntoAMissingOrEmptyFile) {
  Log::append(std::string(50, 'x') + "\n", file(), 10);
  EXPECT_FALSE(fs::exists(newer()));
  testing::writeFile(file(), "");
  Log::append(std::string(50, 'x') + "\n", file(), 10);
  EXPECT_FALSE(fs::exists(newer()));
  EXPECT_EQ(fs::file_size(file()), 51u);
}

TEST_F(LogAppendTest, RotateShiftsTheGenerations) {
  // Called directly, rotate looks at no size: four bytes are moved just as a full log would be.
  testing::writeFile(file(), "live");
  testing::writeFile(older(), "two");
  Log::rotate(file());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(testing::readFile(newer()), "live");
  EXPECT_FALSE(fs::exists(older())) << "without a .1, the old .2 is only removed";

  testing::writeFile(file(), "next");
  Log::rotate(file());
  EXPECT_EQ(testing::readFile(newer()), "next");
  EXPECT_EQ(testing::readFile(older()), "live");
}

// Logging must not bring down its caller. The first path can't be opened as a file, and the second
// can't get its parent folders because "plain" is a file.
TEST_F(LogAppendTest, FileSystemErrorsAreSwallowed) {
  fs::create_directory(file());  // a folder where the file belongs
  EXPECT_NO_THROW(Log::append("x\n", file(), 100));
  testing::writeFile(folder / "plain", "not a folder");
  EXPECT_NO_THROW(Log::append("x\n", folder / "plain" / "sub" / "p.log", 100));
}

}  // namespace
}  // namespace ombrel
