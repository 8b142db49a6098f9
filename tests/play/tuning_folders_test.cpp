/*
 * Drives the saving of a tuning session to disk and the care of the folders it leaves. write()
 * takes FolderInputs, makes a folder named after the title and the end time, copies in the logs it
 * finds, and adds settings.json, session.json and manifest.json; what it couldn't find is listed
 * as missing, with a reason. The manifest is what saved() and prune() later go by. Other tests
 * cover clearing raw logs, masking names in a saved folder, refusing to work through symbolic
 * links, and how settings and machine facts reach the documents.
 */
#include "play/tuning_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/online_displays.h"
#include "platform/power_state.h"
#include "support/data_root.h"
#include "support/game_builder.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;
using testing::readFile;
using testing::writeFile;

// The one-letter name "a" shows that a name this short isn't masked in a title: with this
// redaction folderTitle() still turns "a\tb\\c" into "a b c".
const Redaction ada{.home = "/home/ada", .userNames = {"ada", "a"}, .computerNames = {}};

// Inputs of a session that recorded nothing: no raw folder, capture or client log is set, and the
// frame summaries point at a folder that isn't created. Tests then fill in just what they are
// about. Both times are fixed, 265 seconds apart.
TuningSession::FolderInputs emptyInputs(const fs::path& root) {
  TuningSession::FolderInputs inputs;
  inputs.game = TuningSession::GameFacts{.id = "g1", .title = "Foo: Bar/Baz", .store = {},
                                         .catalogID = {}, .support = {}, .exes = {"game.exe"}};
  inputs.started = Date::fromUnixSeconds(1740863000);
  // 2025-03-01 21:07:45 UTC.
  inputs.ended = Date::fromUnixSeconds(1740863265);
  inputs.frameSummaries = root / "no-frames";
  inputs.redaction = ada;
  inputs.root = root / "Tuning sessions";
  // A zero offset fixes the local time in the folder name, so the name expected below is the same
  // in any time zone.
  inputs.utcOffset = [](const Date&) { return 0; };
  return inputs;
}

// Writes the few manifest fields that listing depends on: format, game id and end time. Without an
// end time the key is left out, not written as null.
void writeManifest(const fs::path& folder, const std::string& game, std::optional<double> ended,
                   const std::string& format = "ombrel-tuning-session") {
  json manifest{{"format", format}, {"game", {{"id", game}}}};
  if (ended) manifest["ended"] = *ended;
  writeFile(folder / "manifest.json", manifest.dump());
}

TEST(TuningFolderClear, RemovesTheRawLogsButNothingALinkLeadsTo) {
  {
    testing::TempDataRoot root;
    testing::writeFile(root / "logs" / "tuning" / "game-1" / "engine.log", "x");
    TuningSession::clear(root / "tuning-session.json", root / "logs" / "tuning");
    EXPECT_FALSE(fs::exists(root / "logs" / "tuning"));
    EXPECT_TRUE(fs::is_directory(root / "logs"));
  }
  for (const char* linked : {"logs", "logs/tuning"}) {
    SCOPED_TRACE(linked);
    testing::TempDataRoot root;
    testing::TempDir players;
    // One file sits where each link would lead: with logs linked, logs/tuning is the player's
    // tuning folder; with logs/tuning linked, it is the player's folder itself. Both files must
    // survive in both rounds.
    testing::writeFile(players / "tuning" / "keep.txt", "player's");
    testing::writeFile(players / "keep.txt", "player's");
    fs::create_directories((root / linked).parent_path());
    fs::create_directory_symlink(players.path(), root / linked);
    TuningSession::clear(root / "tuning-session.json", root / "logs" / "tuning");
    EXPECT_EQ(testing::readFile(players / "tuning" / "keep.txt"), "player's");
    EXPECT_EQ(testing::readFile(players / "keep.txt"), "player's");
  }
}

TEST(TuningFolderTitle, FolderSafeTitles) {
  // Separators and control characters become spaces, runs of spaces shrink to one, and dots and
  // spaces go from both ends. A title with nothing left is called "Game", and 100 letters are cut
  // to 80. The last title is split into two literals because "\x01b" would be read as the single
  // character 0x1b.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Foo: Bar/Baz", "Foo Bar Baz"},
      {"./ .. /", "Game"},
      {"", "Game"},
      {"a\tb\\c", "a b c"},
      {std::string(100, 'L'), std::string(80, 'L')},
      {"  ..Game..  ", "Game"},
      {"a\x01" "b", "a b"},
  };
  for (const auto& [title, folder] : cases)
    EXPECT_EQ(TuningSession::folderTitle(title, ada), folder) << title;
}

TEST(TuningFolderWriter, ASessionWithNothingRecordedStillHasItsDocuments) {
  const testing::TempDataRoot data;
  TempDir root;
  const std::size_t logged = testing::loggedEvents("tuning", "session.saved").size();
  const TuningSession::Saved saved = TuningSession::write(emptyInputs(root.path()));
  // The name takes the end time, not the start: the session began at 21:03:20 and ended 265
  // seconds later, at 21:07:45. Dots stand in for the colons.
  EXPECT_EQ(saved.folder.filename(), "Tuning session, Foo Bar Baz, 2025-03-01 21.07.45");
  struct stat facts {};
  ASSERT_EQ(::stat(saved.folder.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700u);

  ASSERT_EQ(saved.files.size(), 3u);
  EXPECT_EQ(saved.files[0].name, "settings.json");
  EXPECT_EQ(saved.files[1].name, "session.json");
  EXPECT_EQ(saved.files[2].name, "manifest.json");
  EXPECT_EQ(saved.files[2].bytes,
            static_cast<std::int64_t>(fs::file_size(saved.folder / "manifest.json")));
  // Nine files are optional: the frame summary, the capture's two, two for shaders, two for
  // frames, the pipeline cache's and engine.log. Each one not written leaves an entry with its
  // reason, and the indexes below depend on the order of those entries.
  ASSERT_EQ(saved.missing.size(), 9u);
  EXPECT_EQ(saved.missing[0].rfind("frame-summary.json: ", 0), 0u);
  // The capture here is MangoHud's: no overlay of another system is named.
  EXPECT_EQ(saved.missing[1],
            "frames.log: the capture took no frame lines from the game's output (its frames come "
            "from MangoHud's log)");
  EXPECT_EQ(saved.missing[3], "shaders.csv: no engine log folder for this session");
  EXPECT_EQ(saved.missing[7], "pipeline-cache.json: no engine log folder for this session");
  EXPECT_EQ(saved.missing[8], "engine.log: the engine wrote no such lines during the session");

  const json manifest = json::parse(readFile(saved.folder / "manifest.json"));
  EXPECT_EQ(manifest["format"], "ombrel-tuning-session");
  EXPECT_EQ(manifest["game"]["title"], "Foo: Bar/Baz");
  EXPECT_DOUBLE_EQ(manifest["ended"].get<double>(), 1740863265);
  ASSERT_EQ(manifest["files"].size(), 3u);
  // The manifest can't easily state its own size, since writing the number would change the file.
  // The size is given in the Saved result instead.
  EXPECT_FALSE(manifest["files"][2].contains("bytes"));
  EXPECT_TRUE(manifest["files"][0].contains("bytes"));
  EXPECT_FALSE(manifest["files"][0].contains("truncated"));
  EXPECT_FALSE(manifest["files"][0].contains("lines_dropped"));
  EXPECT_EQ(manifest["missing"].size(), 9u);

  const json session = json::parse(readFile(saved.folder / "session.json"));
  EXPECT_EQ(session["recorded"]["frame_summary"], false);
  EXPECT_EQ(session["recorded"]["drawn"], json::array());
  EXPECT_EQ(session["recorded"]["engine_logs_pid"], 0);
  EXPECT_EQ(session["pipeline_cache"]["at_start"], nullptr);
  EXPECT_EQ(session["seconds"], 265);
  EXPECT_EQ(readFile(saved.folder / "settings.json").back(), '\n');
  const auto events = testing::loggedEvents("tuning", "session.saved");
  ASSERT_EQ(events.size(), logged + 1);
  EXPECT_EQ(events.back()["missing"], "9");

  // The same name again gets a number; beyond " 50" the write fails.
  EXPECT_EQ(TuningSession::write(emptyInputs(root.path())).folder.filename(),
            "Tuning session, Foo Bar Baz, 2025-03-01 21.07.45 2");
  // The first name has no number and the second ends in " 2", so these 48 folders use up 3 to 50
  // and leave the next write no name to try.
  for (int i = 3; i <= 50; ++i)
    fs::create_directory(root / "Tuning sessions" /
                         ("Tuning session, Foo Bar Baz, 2025-03-01 21.07.45 " + std::to_string(i)));
  auto inputs = emptyInputs(root.path());
  inputs.keep = 100;
  try {
    TuningSession::write(inputs);
    FAIL() << "no folder name was left";
  } catch (const OmbrelError& error) {
    EXPECT_STREQ(error.what(), "Couldn’t make a folder for the tuning session.");
  }
}

TEST(TuningFolderWriter, CopiesTheEngineLogsAndTheCaptureWithTheirCounts) {
  const testing::TempDataRoot data;
  TempDir root;
  auto inputs = emptyInputs(root.path());
  inputs.raw = root / "raw";
  // The number after "frames-" and "shaders-" is the process, 7 here, and it comes back as
  // engine_logs_pid. "bad line" doesn't fit the CSV and is the one dropped line of
  // dxmt-frames.csv.
  writeFile(root / "raw" / "frames-7-1.frames.csv", "time,ms\n1,16\nbad line\n");
  writeFile(root / "raw" / "frames-7-1.frames.json",
            R"({"format":"ombrel-dxmt-frames","exe":"game.exe"})");
  writeFile(root / "raw" / "shaders-7.shaders.csv", "hash,ms\nab,3\n");
  writeFile(root / "raw" / "pipeline-cache-1.json", R"({"format":"ombrel-pipeline-cache-log"})");
  inputs.capture = root / "capture";
  writeFile(root / "capture" / "frames.log",
            "1000.0 2024-03-01 12:00:00.000 Game.exe[32:1a2b] metal-HUD: 1, 1, 1\nnoise\n");
  writeFile(root / "capture" / "summary.json", R"({"format":"ombrel-performance-capture"})");
  writeFile(root / "client.log", "before\ninfo: shader for ADA at /HOME/ADA\nplain\n");
  inputs.clientLog = root / "client.log";
  // The mark says where the session's part of the client log begins: "before\n" is 7 bytes, so
  // reading starts at the info line. Of the two lines from there on, only that one is an engine
  // log line, hence engine_log_lines is 1. The inode is taken from the file just written, so the
  // mark names this very file.
  inputs.logMark = PerformanceCapture::Recording{.clientLog = (root / "client.log").string(),
                                                 .offset = 7,
                                                 .inode = PerformanceCapture::inode(root / "client.log"),
                                                 .end = {}, .stream = {}, .streamStarted = {}};

  const TuningSession::Saved saved = TuningSession::write(inputs);
  std::vector<std::string> names;
  for (const auto& entry : saved.files) names.push_back(entry.name);
  // Seven of the nine optional files were found. The three documents follow them in the same order
  // as for an empty session, with the manifest last, since it lists the others.
  EXPECT_EQ(names, (std::vector<std::string>{"frames.log", "capture-summary.json", "shaders.csv",
                                             "dxmt-frames.csv", "dxmt-frames.json",
                                             "pipeline-cache.json", "engine.log", "settings.json",
                                             "session.json", "manifest.json"}));
  EXPECT_EQ(saved.files[0].dropped, 1);
  EXPECT_EQ(saved.files[3].dropped, 1);
  EXPECT_EQ(saved.missing,
            (std::vector<std::string>{
                "frame-summary.json: no frame summary was written for this session (MangoHud "
                "logged no frames of the game)",
                "shaders.json: Wine writes no such log: its own lines of the session go to "
                "engine.log"}));
  // The rescrub pass catches the user's name in any letter case.
  const std::string excerpt = readFile(saved.folder / "engine.log");
  EXPECT_EQ(excerpt.find("ADA"), std::string::npos) << excerpt;
  const json manifest = json::parse(readFile(saved.folder / "manifest.json"));
  EXPECT_EQ(manifest["files"][0]["lines_dropped"], 1);
  const json session = json::parse(readFile(saved.folder / "session.json"));
  EXPECT_EQ(session["recorded"]["engine_logs_pid"], 7);
  EXPECT_EQ(session["recorded"]["engine_log_lines"], 1);
  EXPECT_EQ(session["recorded"]["frame_log"], true);
  EXPECT_EQ(session["recorded"]["pipeline_cache_log"], true);
}

// The second scrub reads a saved folder's files as they are: the user's name as the system
// gives it (capitalised), in whatever case a file wrote it, is masked in every one of them.
TEST(TuningFolderRescrub, TheUsersNameGoesInAnyLetterCaseWhateverCaseTheSystemGaveIt) {
  const Redaction capitalised{.home = "/home/Ada", .userNames = {"Ada"}, .computerNames = {}};
  struct Case {
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      {"as-given.log", "signed in as Ada\n"},
      {"lower.log", "shader for ada at ~/cache\n"},
      {"upper.log", "C:\\users\\ADA\\Documents\n"},
      {"home.json", R"({"path":"/HOME/ADA/games"})"},
  };
  TempDir folder;
  for (const Case& c : cases) writeFile(folder / c.file, c.text);
  writeFile(folder / "plain.log", "nothing of anyone's\n");

  TuningSession::rescrub(folder.path(), capitalised);

  for (const Case& c : cases) {
    const std::string text = readFile(folder / c.file);
    // Lower-casing the text first lets one search find the name in any case. The lambda takes
    // unsigned char because std::tolower is undefined for negative values other than EOF.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    EXPECT_EQ(lower.find("ada"), std::string::npos) << c.file << ": " << text;
  }
  EXPECT_EQ(readFile(folder / "plain.log"), "nothing of anyone's\n");
}

TEST(TuningSavedSessions, ListsByManifestNewestFirstAndPrunesAroundTheException) {
  TempDir root;
  // The end times run from 100 to 111, so s11 is the newest. The next four must not be listed:
  // another game, another format, a hidden folder, and an id that differs only in case. They end
  // at 500, so one that slipped in would come first.
  for (int i = 0; i < 12; ++i) writeManifest(root / ("s" + std::to_string(i)), "g", 100 + i);
  writeManifest(root / "other", "h", 500);
  writeManifest(root / "info", "g", 500, "ombrel-tuning-session-info");
  writeManifest(root / ".hidden", "g", 500);
  writeManifest(root / "upper", "G", 500);
  writeManifest(root / "tieA", "g", 50);
  writeManifest(root / "tieB", "g", 50);

  std::vector<fs::path> listed = TuningSession::saved(root.path(), "g");
  // Twelve numbered sessions and two ties make 14. Equal end times are ordered by folder name,
  // descending, which puts tieB before tieA.
  ASSERT_EQ(listed.size(), 14u);
  EXPECT_EQ(listed.front().filename(), "s11");
  EXPECT_EQ(listed[12].filename(), "tieB");
  EXPECT_EQ(listed[13].filename(), "tieA");

  // An old exception stays beside the ten newest.
  const auto removed = TuningSession::prune(root.path(), "g", 10, root / "tieA/");
  // The ten newest are s11 down to s2. So s1, s0 and tieB go, while tieA stays as the exception,
  // which leaves 11. The exception is given with a trailing slash and still matches its folder.
  EXPECT_EQ(removed.size(), 3u);
  listed = TuningSession::saved(root.path(), "g");
  EXPECT_EQ(listed.size(), 11u);
  EXPECT_EQ(listed.back().filename(), "tieA");
  for (const char* untouched : {"other", "info", ".hidden", "upper"})
    EXPECT_TRUE(fs::exists(root / untouched)) << untouched;

  // Keeping none keeps the newest.
  TuningSession::prune(root.path(), "g", 0, std::nullopt);
  listed = TuningSession::saved(root.path(), "g");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.front().filename(), "s11");
  EXPECT_TRUE(TuningSession::saved(root / "missing", "g").empty());
}

// The sessions' folder swapped for a link to a folder of the player's that holds sessions of
// the game: nothing is written there, and neither pruning nor a save removes any of them.
TEST(TuningSavedSessions, ALinkInPlaceOfTheSessionsFolderIsNeverWrittenOrPruned) {
  const testing::TempDataRoot data;
  TempDir players;
  for (int i = 0; i < 3; ++i) writeManifest(players / ("s" + std::to_string(i)), "g1", 100 + i);
  testing::writeFile(players / "s0" / "notes.txt", "Ada's notes");
  fs::create_directory_symlink(players.path(), data / "Tuning sessions");
  const std::vector<std::string> before = testing::folderNames(players.path());
  TuningSession::FolderInputs inputs = emptyInputs(data.path());
  // With keep at 1, a prune that followed the link would remove s1 and s0, which carry the same
  // game id, g1, as the inputs.
  inputs.keep = 1;
  // write() and rescrub() throw, whereas prune() returns an empty list. rescrub() is given a
  // folder below the link, so a link higher up in the path counts too.
  EXPECT_THROW(TuningSession::write(inputs), fs::filesystem_error);
  EXPECT_TRUE(TuningSession::prune(inputs.root, "g1", 1, std::nullopt).empty());
  EXPECT_THROW(TuningSession::rescrub(inputs.root / "s0", ada), fs::filesystem_error);
  EXPECT_EQ(testing::folderNames(players.path()), before);
  // Comparing folder names wouldn't show a scrub, so the text is read as well: it holds "Ada",
  // which the redaction would mask.
  EXPECT_EQ(testing::readFile(players / "s0" / "notes.txt"), "Ada's notes");
}

// The session's document says what the model recorded at the start, not what the computer
// says when the folder is written; its heat only where a thermal zone reports one, since the
// recorded state reads "nominal" where none does.
TEST(TuningFolderWriter, TheSessionFactsHoldTheDisplaysAndPowerOfTheStart) {
  struct Case {
    const char* zones;
    // The zone's temperature; none: the folder holds no thermal zone.
    std::optional<std::string> temperature;
    const char* power;
  };
  const Case cases[] = {
      {"a zone that reports", "45000\n",
       R"({"on_battery": true, "low_power_mode": true, "thermal": "critical"})"},
      {"no thermal zone", std::nullopt, R"({"on_battery": true, "low_power_mode": true})"},
      {"a zone that reports nothing", "", R"({"on_battery": true, "low_power_mode": true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zones);
    const testing::TempDataRoot data;
    TempDir root;
    TempDir zones;
    if (c.temperature) writeFile(zones / "thermal_zone0/temp", *c.temperature);
    // The recorded heat is critical in each round, so whether the "thermal" key appears depends on
    // the zones alone.
    const PowerState started{
        .onBattery = true, .lowPowerMode = true, .thermal = PowerState::Thermal::critical};
    // The first display's size isn't whole: 1512.9 by 982.5 points must come out as 1512 by 982,
    // cut and not rounded. The second has a refresh rate of 0, which is written as 0.0 and not
    // left out.
    const TuningSession::Machine recorded{
        .engine = "ombrel-9.0",
        .features = {"pipeline-cache"},
        .displays = {OnlineDisplay{.id = 7, .isMain = true, .x = 0, .y = 0, .width = 1512.9,
                                   .height = 982.5, .pixelWidth = 3024, .pixelHeight = 1964,
                                   .mirrors = 0, .refreshHz = 120},
                     OnlineDisplay{.id = 8, .isMain = false, .x = 1512, .y = 0, .width = 1920,
                                   .height = 1080, .pixelWidth = 1920, .pixelHeight = 1080,
                                   .mirrors = 0, .refreshHz = 0}},
        .power = started};
    auto inputs = emptyInputs(root.path());
    inputs.machine = TuningSession::machineFacts(recorded, "1.2", "7", zones.path());
    const TuningSession::Saved saved = TuningSession::write(inputs);
    const json session = json::parse(readFile(saved.folder / "session.json"));
    EXPECT_EQ(session["displays"],
              json::parse(R"([{"main": true, "points": [1512, 982], "pixels": [3024, 1964],
                                "refresh_hz": 120.0},
                               {"main": false, "points": [1920, 1080], "pixels": [1920, 1080],
                                "refresh_hz": 0.0}])"));
    EXPECT_EQ(session["power"], json::parse(c.power));
    EXPECT_EQ(session["app"], json::parse(R"({"version": "1.2", "build": "7"})"));
  }
}

// Low-power mode is told only where it was read: on, or off with a power-profiles daemon that
// answered; the recorded "off" of a machine without one is nothing read.
TEST(TuningFolderWriter, TheSessionSaysLowPowerModeOnlyWhereItWasRead) {
  struct Case {
    const char* name;
    bool recorded;
    bool daemonAnswers;
    const char* power;
  };
  const Case cases[] = {
      {"no daemon", false, false, R"({"on_battery": false})"},
      {"a daemon that says off", false, true, R"({"on_battery": false, "low_power_mode": false})"},
      {"on", true, false, R"({"on_battery": false, "low_power_mode": true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDataRoot data;
    TempDir root;
    TempDir zones;
    const TuningSession::Machine recorded{
        .engine = "ombrel-9.0",
        .features = {},
        .displays = {},
        .power = PowerState{.onBattery = false, .lowPowerMode = c.recorded}};
    auto inputs = emptyInputs(root.path());
    // The last argument answers whether the daemon replied. It decides the matter when the
    // recorded mode is off: false is stated only if the daemon answers, while a recorded "on" is
    // stated even if it doesn't.
    inputs.machine = TuningSession::machineFacts(recorded, "1.2", "7", zones.path(),
                                                 [&] { return c.daemonAnswers; });
    const TuningSession::Saved saved = TuningSession::write(inputs);
    const json session = json::parse(readFile(saved.folder / "session.json"));
    EXPECT_EQ(session["power"], json::parse(c.power));
  }
}

// Follows the preferences from Inputs through folderInputs() to the global part of the settings
// document. The expected values are computed from a default Preferences, so a changed default
// needs no change here.
TEST(TuningDocuments, TheSessionsPreferencesFillTheSettingsDocumentsGlobalPart) {
  TuningSession::Inputs inputs{.game = testing::gameWith({.mainExe = "Game.exe"}),
                               .settings = {},
                               .machine = {},
                               .cacheAtStart = std::nullopt,
                               .cacheAtEnd = std::nullopt,
                               .clientLog = std::nullopt,
                               .logMark = std::nullopt,
                               .dxmtConfig = {},
                               .redaction = {},
                               .root = {},
                               .frameSummaries = {},
                               .started = Date{1000},
                               .ended = Date{1100},
                               .raw = {},
                               .capture = std::nullopt,
                               .keep = 10,
                               .preferences = Preferences()};
  const TuningSession::FolderInputs folder = TuningSession::folderInputs(inputs, {});
  const json global = TuningSession::settingsDocument(folder.settings, {})["global"];
  ASSERT_TRUE(global.is_object());
  EXPECT_EQ(global.value("shaderCacheSize", ""),
            std::string(rawValue(Preferences().shaderCacheSize)));
  const Resolution size = Preferences().fullscreenResolution();
  EXPECT_EQ(global.value("fullscreen", ""),
            std::to_string(size.width) + "x" + std::to_string(size.height));
}

TEST(TuningDocuments, SettingsFactsAndTheEngineSection) {
  TempDir folder;
  // Only d3d11.maxFeatureLevel survives from [GAME.EXE], which matches game.exe in spite of its
  // case. Left out are the note, the device description, the value with a space, the key without a
  // dot and the 65-character value. The section [other.exe] adds nothing, although its name is
  // given too and it comes first in the file.
  writeFile(folder / "dxmt.conf",
            "[other.exe]\nd3d11.a = 1\n[GAME.EXE]\n# note\nd3d11.maxFeatureLevel = 12_1\n"
            "dxgi.customDeviceDesc = Card\nd3d11.spaced = a b\nplain = 1\n"
            "dxmt.long = " + std::string(65, 'x') + "\n");
  EXPECT_EQ(TuningSession::dxmtSection(folder / "dxmt.conf", {"game.exe", "other.exe"}),
            (std::map<std::string, std::string>{{"d3d11.maxFeatureLevel", "12_1"}}));
  EXPECT_TRUE(TuningSession::dxmtSection(folder / "missing.conf", {"game.exe"}).empty());
  EXPECT_TRUE(TuningSession::dxmtSection(folder / "dxmt.conf", {}).empty());

  EffectiveSettings settings = EffectiveSettings::merge(GameSettings::Defaults());
  // Spaces and tabs alone count as no arguments and give "". The newline tried further down does
  // count, and is recorded as "set", not by its text.
  settings.arguments = " \t ";
  settings.frameRateLimit = 60;
  const Game game = testing::gameWith({.mainExe = "Game.exe",
                                       .processNames = {"game.exe", "Launcher.exe"},
                                       .settings = settings});
  // The main program comes first, and "game.exe" is dropped as a repeat of "Game.exe", since names
  // are compared without regard to case.
  EXPECT_EQ(TuningSession::GameFacts::of(game).exes,
            (std::vector<std::string>{"Game.exe", "Launcher.exe"}));
  const TuningSession::SettingsFacts facts =
      TuningSession::SettingsFacts::of(game, {"line"}, std::nullopt);
  EXPECT_EQ(facts.options.size(), 20u);
  EXPECT_EQ(facts.options.at("arguments"), "");
  EXPECT_EQ(facts.options.at("frameRateLimit"), "60");
  EXPECT_EQ(facts.options.at("cpuLimit"), "0");
  EXPECT_FALSE(facts.engineSection);
  settings.arguments = "\n";
  EXPECT_EQ(TuningSession::SettingsFacts::of(testing::gameWith({.settings = settings}), {},
                                             std::nullopt)
                .options.at("arguments"),
            "set");

  const json document = TuningSession::settingsDocument(facts, {});
  EXPECT_EQ(document["global"], json::object());
  EXPECT_EQ(document["profile"]["engineSection"], "");
  const std::string text = *TuningSession::documentData(document, ada);
  // The quotes inside the searched text matter: without the closing one, "dxmt" would also be
  // found within "dxmt_section".
  EXPECT_LT(text.find("\"dxmt\""), text.find("\"dxmt_section\""));
  EXPECT_LT(text.find("\"dxmt_section\""), text.find("\"environment_names\""));

  // Half a gigabyte rounds up and less rounds down: 2 << 28 is half of 1 << 30, so one byte short
  // of it stays at 16, while 33 << 29 is 16.5 and gives 17.
  EXPECT_EQ(TuningSession::wholeGigabytes(16ull << 30), 16);
  EXPECT_EQ(TuningSession::wholeGigabytes((16ull << 30) + (2ull << 28) - 1), 16);
  EXPECT_EQ(TuningSession::wholeGigabytes((33ull << 29)), 17);
  EXPECT_EQ(TuningSession::withoutVersionWord("Version 26.5"), "26.5");
  EXPECT_EQ(TuningSession::withoutVersionWord("Debian 12"), "Debian 12");
  EXPECT_EQ(TuningSession::pipelineCacheValue(OwnPipelineCache::Summary{.learned = 1, .ready = 0, .bytes = 0, .compiledBytes = {}, .lastUsed = {}}),
            (json{{"learned", 1}, {"ready", 0}, {"bytes", 0}}));
}

}  // namespace
}  // namespace ombrel
