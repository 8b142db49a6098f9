// The built app taking pictures as a process of its own, as tools/snapshots runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Reads the bytes as they are. A file that cannot be opened gives an empty string, so a missing
// log fails the later comparison instead of throwing.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every entry under the folder with what it holds and when it last changed.
std::map<std::string, std::string> tree(const fs::path& folder) {
  // Keyed by the path relative to the folder and sorted by the map, so two readings compare equal
  // whatever order the directory is walked in.
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    const auto stamp = entry.last_write_time().time_since_epoch().count();
    // Asked first because is_directory follows links: a link to a folder would otherwise be noted
    // as a folder and its target would be lost.
    if (entry.is_symlink()) {
      entries[name] = "link " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      // A folder is noted without its time, which changes when an entry is added or removed in it.
      // The entries themselves show what was added.
      entries[name] = "folder";
    } else {
      // The time is kept beside the bytes so that a file written again with the same content still
      // counts as changed.
      entries[name] = "file " + std::to_string(stamp) + " " + contents(entry.path());
    }
  }
  return entries;
}

// What the offscreen platform says of itself on standard error, which is not the app's.
std::string withoutPlatformNotes(const std::string& text) {
  std::string kept;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("This plugin does not support")) continue;
    kept += line + "\n";
  }
  return kept;
}

// One whole line of the log, written by the fixture and later looked for as the beginning of the
// file. It shows that the app adds to the log and does not start it anew.
const std::string earlierLog = R"({"t":"2026-10-03T04:00:00.000Z","lvl":"info","event":"earlier"})"
                               "\n";

struct Ended {
  // A status that no ended process reports, since exit codes run from 0 to 255.
  ExitStatus status = ExitStatus::exited(-1);
  std::string standardError;
};

// Runs the app with four separate temporary folders. The data root is the one compared before and
// after; the picture and the error text go to the output folder, so they do not show up in that
// comparison.
class SnapshotProcessTest : public ::testing::Test {
 protected:
  SnapshotProcessTest() {
    std::error_code ignored;
    // The XDG rules ask that a runtime folder be open to its owner alone.
    fs::permissions(runtime.path(), fs::perms::owner_all, ignored);
    // A data root with the player's files in it, which no picture may change.
    fs::create_directories(root.path() / "logs");
    fs::create_directories(root.path() / "bottles" / "games");
    std::ofstream(root.path() / "library.json") << R"({"entries":[],"schema":1})";
    std::ofstream(root.path() / "bottles" / "games" / "system.reg") << "WINE REGISTRY\n";
    std::ofstream(root.path() / "logs" / "ombrel.jsonl") << earlierLog;
  }

  // Starts the app once, waits for it to end and returns its status with its filtered error text.
  // The picture itself stays in the output folder for the caller to read.
  Ended run(std::vector<std::string> arguments, std::optional<std::string> scene,
            std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> environment{
        {"PATH", "/usr/bin:/bin"},
        {"HOME", home.path().string()},
        {"OMBREL_DATA_ROOT", root.path().string()},
        {"XDG_RUNTIME_DIR", runtime.path().string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"OMBREL_OFFLINE", "1"},
        {"TZ", "UTC"},
        {"LC_ALL", "C.UTF-8"},
        {"OMBREL_SNAPSHOT_DELAY", "0"},
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
    // Without a scene the variable is left out altogether, not set to an empty text.
    if (scene) environment["OMBREL_SCENE"] = *scene;
    // Applied last so that a case can replace a default, such as the snapshot delay of 0 with 3.
    for (auto& [name, value] : extra) environment[name] = value;
    const fs::path errors = output.path() / "errors.txt";
    // Standard error goes to a file, so nothing has to read along while the app runs and a long
    // text cannot block it as a full pipe would. The file is cut to nothing on opening, so a
    // second run in the same test starts empty.
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    Process::Options options;
    options.executable = testing::builtPath("OMBREL_APP_PROGRAM");
    options.arguments = std::move(arguments);
    options.environment = environment;
    options.directory = output.path();
    options.standardError = fd;
    options.lifetime = ChildLifetime::endsWithApp;
    Process app = Process::start(options);
    ::close(fd);
    // A picture takes a few seconds; a run that hangs is ended rather than waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // Looks every 50 milliseconds for up to 90 seconds. The steady clock is used because a change
    // of the system time does not move the deadline.
    while (app.isRunning() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (app.isRunning()) {
      app.kill();
      // Records the failure without leaving the function, so the ended process is still waited for
      // below.
      ADD_FAILURE() << "the app did not end by itself";
    }
    // Values in braces are worked out from left to right: the wait comes first, so the error file
    // is read after the app has ended and its text is complete.
    return {app.wait(), withoutPlatformNotes(contents(errors))};
  }

  static QSize pictureSize(const fs::path& file) {
    return QImage(QString::fromStdString(file.string()), "PNG").size();
  }

  testing::TempDir root;
  testing::TempDir home;
  testing::TempDir runtime;
  testing::TempDir output;
};

// One run that must succeed. An invalid size, which is what a default QSize is, means that the
// size of the picture is not checked.
struct PictureCase {
  std::string name;
  std::optional<std::string> scene;
  std::map<std::string, std::string> extra;
  QSize size;
};

class SnapshotPicture : public SnapshotProcessTest,
                        public ::testing::WithParamInterface<PictureCase> {};

TEST_P(SnapshotPicture, WritesThePictureAndLeavesTheDataRootAsItWas) {
  const PictureCase& c = GetParam();
  const auto before = tree(root.path());
  // A relative path is written into the current folder.
  const Ended done = run({"--snapshot", "shot.png"}, c.scene, c.extra);
  EXPECT_EQ(done.status, ExitStatus::exited(0)) << done.standardError;
  // A run that succeeds must say nothing of its own on standard error, so a new warning from the
  // app fails here.
  EXPECT_EQ(done.standardError, "");
  const fs::path file = output.path() / "shot.png";
  ASSERT_TRUE(fs::exists(file));
  if (c.size.isValid()) {
    EXPECT_EQ(pictureSize(file), c.size);
  }
  // Needed for the case without a size, where it is the proof that the file holds a readable PNG.
  EXPECT_FALSE(QImage(QString::fromStdString(file.string()), "PNG").isNull());

  auto after = tree(root.path());
  // The event log may gain lines at its end; a run over the data root's own library also
  // holds the single-instance lock there. Nothing else may change.
  const std::string log = contents(root.path() / "logs" / "ombrel.jsonl");
  // Checked as a beginning because added lines are allowed. The log is then taken out of both
  // maps, since its bytes and time may differ.
  EXPECT_TRUE(log.starts_with(earlierLog)) << log;
  after.erase("logs/ombrel.jsonl");
  auto expected = before;
  expected.erase("logs/ombrel.jsonl");
  // The lock is forgiven in these two cases alone. In a run over fixtures it stays in the map, and
  // the comparison fails if the app made one.
  if (!c.scene || c.scene == "debug-viewstate") after.erase(".instance.lock");
  EXPECT_EQ(after, expected);
}

// The size can come from the scene, from the part after @ in its name, or from the environment:
// components is 1440 by 960 by itself and 1280 by 820 once the variable says so. GoogleTest allows
// letters, digits and underscores in the name of a case, hence the joined words.
INSTANTIATE_TEST_SUITE_P(
    Runs, SnapshotPicture,
    ::testing::Values(
        PictureCase{"fixtures", "debug-fixtures", {}, QSize(1280, 820)},
        PictureCase{"sceneSize", "components", {}, QSize(1440, 960)},
        PictureCase{"sizeModifier", "debug-fixtures+contrast@900x700", {}, QSize(900, 700)},
        PictureCase{
            "sizeOverride", "components", {{"OMBREL_SNAPSHOT_SIZE", "1280x820"}}, QSize(1280, 820)},
        PictureCase{"liveScene", "debug-viewstate", {}, QSize(1280, 820)},
        PictureCase{"noScene", std::nullopt, {}, QSize()}),
    [](const auto& test) { return test.param.name; });

// Without a scene the picture is of the player's own library: a game in it must not set off
// the checks and scans that would write the library back.
TEST_F(SnapshotProcessTest, APictureOfTheDataRootsOwnLibraryLeavesItAsItWas) {
  // The place that the library entry below points to, drive_c/Games/Quiet/quiet.exe within the
  // bottle named games. The two must stay in step for the game to be found.
  const fs::path program = root.path() / "bottles/games/drive_c/Games/Quiet/quiet.exe";
  fs::create_directories(program.parent_path());
  std::ofstream(program) << "MZ";
  // Opening the file this way replaces the empty library that the fixture wrote.
  std::ofstream(root.path() / "library.json")
      << R"({"schema":1,"entries":[{"id":"user:quiet","title":"Quiet Game","origin":"added",)"
         R"("bottle":"games","addedAt":0,)"
         R"("launch":{"kind":"direct","exe":{"inBottle":"drive_c/Games/Quiet/quiet.exe"}}}]})";
  // Taken after the game and the library are in place, so the test's own writes do not count as
  // changes.
  const auto before = tree(root.path());

  const Ended done =
      run({"--snapshot", "shot.png"}, std::nullopt, {{"OMBREL_SNAPSHOT_DELAY", "3"}});
  EXPECT_EQ(done.status, ExitStatus::exited(0)) << done.standardError;
  EXPECT_TRUE(fs::exists(output.path() / "shot.png"));

  auto after = tree(root.path());
  after.erase("logs/ombrel.jsonl");
  after.erase(".instance.lock");
  auto expected = before;
  expected.erase("logs/ombrel.jsonl");
  EXPECT_EQ(after, expected);
}

// One run that must fail. The error text is what the output has to begin with, not the whole of
// it, because a reason from the system may follow.
struct FailureCase {
  std::string name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> extra;
  std::string standardError;
};

class SnapshotFailure : public SnapshotProcessTest,
                        public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SnapshotFailure, EndsWithTwoAndSaysWhy) {
  const FailureCase& c = GetParam();
  // The scene is the same for each case, so the status comes from the arguments or the added
  // variables.
  const Ended done = run(c.arguments, "debug-fixtures", c.extra);
  EXPECT_EQ(done.status, ExitStatus::exited(2));
  EXPECT_TRUE(done.standardError.starts_with(c.standardError)) << done.standardError;
  EXPECT_TRUE(done.standardError.ends_with("\n")) << done.standardError;
  // The app must refuse a path in a folder that does not exist and not create the folder.
  EXPECT_FALSE(fs::exists(output.path() / "missing"));
  // The full path is known only once the fixture has made its temporary folder, so the table holds
  // the first words and the rest is checked here.
  if (c.name == "missingFolder") {
    EXPECT_TRUE(done.standardError.starts_with(
        "Couldn't write " + (output.path() / "missing" / "shot.png").string() + ": "))
        << done.standardError;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SnapshotFailure,
    ::testing::Values(
        FailureCase{"noFile", {"--snapshot"}, {}, "--snapshot needs a file to write.\n"},
        FailureCase{"badSize",
                    {"--snapshot", "shot.png"},
                    {{"OMBREL_SNAPSHOT_SIZE", "wide"}},
                    "OMBREL_SNAPSHOT_SIZE must look like 1280x820, not wide.\n"},
        // Even without a picture asked for, as soon as the window is there.
        FailureCase{"badSizeWithoutSnapshot",
                    {},
                    {{"OMBREL_SNAPSHOT_SIZE", "0x0"}},
                    "OMBREL_SNAPSHOT_SIZE must look like 1280x820, not 0x0.\n"},
        FailureCase{"missingFolder", {"--snapshot", "missing/shot.png"}, {}, "Couldn't write "}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace ombrel
