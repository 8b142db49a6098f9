/*
 * Checks ReportLogs from the values that identify a player's machine to the files sent with a
 * report. The tests follow the path of a log: collect machine IDs, mask them together with the
 * player's names and home folder, cut a file to its tail, gather the masked texts into a package,
 * then zip that under a size limit or write it to a preview folder. The fixture gives each test a
 * temporary folder of its own and one invented host, from which the shared Redaction is built.
 * Expected texts are mostly written out in full, so a change of wording, mask or file name shows
 * up here.
 */
#include "model/report_logs.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <fstream>
#include <random>

#include "base/brand.h"
#include "base/report_zip.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The user name is also the last part of the home path and the first word of the full name, so
// masking one value can disturb the match of another. Tests that need a different name copy this
// host and change one field.
FakeHostNames fixtureHost() {
  FakeHostNames host;
  host.home = "/home/marisol";
  host.user = "marisol";
  host.full = "Marisol Quintero";
  host.host = "quintero-desk";
  host.computer = "quintero-desk";
  return host;
}

// 32 lower-case hex digits without dashes. Tests search for it in this form, and the planted lines
// write the same digits with dashes, in capitals and in groups.
const std::string kMachineID = "4f1c2a9be0d34c7f9a61b2c3d4e5f607";

// One log line with every private value in it, the way the app and Wine write them.
const std::string kFixtureLog =
    "{\"event\":\"launch.start\",\"exe\":\"/home/marisol/.local/share/ombrel/bottles/games/"
    "drive_c/Games/one/one.exe\"}\n"
    "wine: user marisol (Marisol Quintero) on quintero-desk\n"
    "dbus: machine id 4f1c2a9be0d34c7f9a61b2c3d4e5f607 from /etc/machine-id\n"
    "QUINTERO-DESK answered the ping\n";

class ReportLogsTest : public ::testing::Test {
 protected:
  // The random number keeps test processes that run at the same time out of each other's folders.
  void SetUp() override {
    folder = fs::temp_directory_path() / ("report-logs-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    // The error_code overload keeps a failed clean-up from throwing out of TearDown and failing a
    // test whose checks all passed.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // The name may hold subfolders, as in "games/two.log", which are made first. Binary mode keeps
  // line ends and odd bytes as given. The stream is a temporary, so it is closed, and the text is
  // on file, before the path is returned.
  fs::path writeFile(const std::string& name, const std::string& text) {
    const fs::path file = folder / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  fs::path folder;
  // Must stay above redaction: members are initialised in the order they are declared, and
  // Redaction::from reads this one.
  FakeHostNames host = fixtureHost();
  Redaction redaction = Redaction::from(host);
};

TEST_F(ReportLogsTest, MachineIDsComeFromTheFirmwareTheMachineIDFileAndTheHostName) {
  // The spaces before the ID and the line feed after it must be trimmed, since the expected entry
  // is the bare ID.
  const fs::path idFile = writeFile("machine-id", "  " + kMachineID + "\n");
  const fs::path noFirmware = folder / "no-dmi";
  // The folder doesn't exist, so the firmware adds nothing and the list starts with the machine-id
  // file. Once both firmware files are there, the serial and the UUID come ahead of it, in that
  // order.
  EXPECT_EQ(ReportLogs::machineIDs(idFile, host, noFirmware),
            (std::vector<std::string>{kMachineID, "quintero-desk"}));
  writeFile("dmi/product_serial", "PF2XK9LM\n");
  writeFile("dmi/product_uuid", "0e5b7a1c-93d2-4f6e-8a10-2b3c4d5e6f70\n");
  EXPECT_EQ(ReportLogs::machineIDs(idFile, host, folder / "dmi"),
            (std::vector<std::string>{"PF2XK9LM", "0e5b7a1c-93d2-4f6e-8a10-2b3c4d5e6f70",
                                      kMachineID, "quintero-desk"}));

  // A missing file and no host name leave nothing to mask, rather than an empty pattern.
  FakeHostNames nameless = host;
  // The computer field still says "quintero-desk", yet the list must come out empty: the name is
  // taken from the host field.
  nameless.host = std::nullopt;
  EXPECT_TRUE(ReportLogs::machineIDs(folder / "missing", nameless, noFirmware).empty());
  EXPECT_TRUE(ReportLogs::machineIDs(writeFile("empty-id", "\n"), nameless, noFirmware).empty());
}

// Every form in which logs were seen carrying the player or the machine out.
struct PlantedLine {
  // Also becomes the end of the test's name, where GoogleTest accepts letters, digits and
  // underscores and needs each one to be unique.
  const char* label;
  std::string line;
  // Texts that must be gone from the masked line (compared without letter case).
  std::vector<std::string> gone;
};

// GoogleTest uses this to print the parameter. Without it a failure would show the struct as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const PlantedLine& c) { return out << c.label; }

// WithParamInterface adds GetParam without a second ::testing::Test base, which TestWithParam
// would bring in beside the one from ReportLogsTest.
class PlantedLines : public ReportLogsTest, public ::testing::WithParamInterface<PlantedLine> {};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of UTF-8 text can be where char is signed.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TEST_P(PlantedLines, ComeOutMasked) {
  const PlantedLine& c = GetParam();
  // The UUIDs in the first three planted lines start with 6f, not with the 4f of kMachineID, so
  // they have to be found by their shape or the word before them. The firmware serial is found by
  // value, even inside "PF2XK9LMrev2".
  const std::string masked =
      ReportLogs::mask(c.line, redaction, {"PF2XK9LM", kMachineID, "quintero-desk"});
  for (const std::string& value : c.gone)
    EXPECT_EQ(lowered(masked).find(lowered(value)), std::string::npos)
        << value << " survived in: " << masked;
  // Catches a line that came back untouched, which the loop would miss if its texts were never in
  // the line as spelled.
  EXPECT_NE(masked, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    ReportLogs, PlantedLines,
    ::testing::Values(
        PlantedLine{"DeviceIdWithAUUID", "telemetry deviceId=6f1c2a9b-e0d3-4c7f-9a61-b2c3d4e5f607",
                    {"6f1c2a9b"}},
        PlantedLine{"MachineGuidInBraces", "machineGuid {6F1C2A9B-E0D3-4C7F-9A61-B2C3D4E5F607}",
                    {"6F1C2A9B"}},
        PlantedLine{"RegistryMachineGuid",
                    R"("MachineGuid"="{6F1C2A9B-E0D3-4C7F-9A61-B2C3D4E5F607}")", {"6F1C2A9B"}},
        PlantedLine{"LoggedInAs", "Steam: Logged in as kestrel_88", {"kestrel_88"}},
        PlantedLine{"HardwareIdOf40HexDigits", "anticheat hw 0123456789abcdef0123456789abcdef01234567",
                    {"0123456789abcdef"}},
        PlantedLine{"ClientId", R"({"clientId": "c-77e1f0"})", {"c-77e1f0"}},
        PlantedLine{"PlayerId", "playerid=88412 joined", {"88412"}},
        PlantedLine{"MachineIDWithDashes", "dbus id 4f1c2a9b-e0d3-4c7f-9a61-b2c3d4e5f607",
                    {"4f1c2a9b"}},
        PlantedLine{"MachineIDInCapitals", "ID 4F1C2A9BE0D34C7F9A61B2C3D4E5F607.", {kMachineID}},
        PlantedLine{"MachineIDInSpacedGroups", "id 4f1c2a9b e0d34c7f 9a61b2c3 d4e5f607 ok",
                    {"4f1c2a9b", "e0d34c7f", "9a61b2c3", "d4e5f607"}},
        PlantedLine{"MachineIDInSpacedCapitals", "ID 4F1C2A9B  E0D34C7F\t9A61B2C3 D4E5F607",
                    {"4F1C2A9B", "D4E5F607"}},
        PlantedLine{"FirmwareSerialInsideAWord", "board PF2XK9LMrev2", {"PF2XK9LM"}},
        PlantedLine{"WineHomeInCapitals", R"(Z:\HOME\MARISOL\Saves\slot1.sav)",
                    {"marisol"}},
        PlantedLine{"LoginURLEncoded", "GET /profile?u=%6D%61%72%69%73%6F%6C", {"%6D%61%72"}},
        PlantedLine{"LoginAsUTF16Hex", R"("Owner"=hex(2):6d,00,61,00,72,00,69,00,73,00,6f,00,6c,00,00,00)",
                    {"6d,00,61,00,72,00"}},
        PlantedLine{"HiddenCharacters", "ok\u200B\u202Edone\r", {"\u200B", "\u202E", "\r"}}),
    [](const ::testing::TestParamInfo<PlantedLine>& param) {
      return std::string(param.param.label);
    });

// The log writes each accented letter as a plain letter and a combining mark. One "<user>" must
// replace the whole name: were the login "marisol" masked first, the full name would no longer
// match and the surname would stay.
TEST_F(ReportLogsTest, TheFullNameIsFoundDecomposed) {
  FakeHostNames accented = host;
  accented.full = "Marisol Núñez";
  const Redaction record = Redaction::from(accented);
  EXPECT_EQ(ReportLogs::mask("by Marisol Nu\u0301n\u0303ez, ok", record, {}), "by <user>, ok");
}

// Here the accents are missing from the log altogether, and "Nunez" must still count as the
// "Núñez" of the record.
TEST_F(ReportLogsTest, TheFullNameIsFoundWithoutItsAccents) {
  FakeHostNames accented = host;
  accented.full = "Marisol Núñez";
  const Redaction record = Redaction::from(accented);
  EXPECT_EQ(ReportLogs::mask("by Marisol Nunez, ok", record, {}), "by <user>, ok");
}

// Guards against masking too much. The commit has 31 hex digits, one fewer than a machine ID, and
// the shader hash has 16. "build_id=" and "player_count=" look like the masked "deviceId=" and
// "playerid=" but name no person or machine. The carriage return stays because a line feed follows
// it, while the one at the end of the HiddenCharacters line goes.
TEST_F(ReportLogsTest, LinesWithoutPrivateValuesStayAsTheyAre) {
  for (const std::string line :
       {"game 1.4.2 build a3f9c1e2 (commit 4be1d0c9aa87ffe01b2c3d4e5f6a7b8)",
        "build_id=123456 player_count=4 frames=60",
        "vkd3d: shader 9f86d081884c7d65 compiled in 3 ms",
        "0024:fixme:d3d:wined3d_guess_card No card selected\r\nnext"})
    EXPECT_EQ(ReportLogs::mask(line, redaction, {kMachineID}), line);
}

TEST_F(ReportLogsTest, MaskingLeavesNoPrivateValueInTheFixtureLog) {
  const std::string masked =
      ReportLogs::mask(kFixtureLog, redaction, {kMachineID, "quintero-desk"});
  // This search minds letter case, unlike the one in PlantedLines, so the host name is listed in
  // both spellings the fixture log uses.
  for (const std::string& secret :
       {std::string("/home/marisol"), std::string("marisol"), std::string("Marisol Quintero"),
        kMachineID, std::string("quintero-desk"), std::string("QUINTERO-DESK")})
    EXPECT_EQ(masked.find(secret), std::string::npos) << secret << " survived in:\n" << masked;
  // What is left still reads as the log it was.
  EXPECT_NE(masked.find("drive_c/Games/one/one.exe"), std::string::npos) << masked;
  EXPECT_NE(masked.find("answered the ping"), std::string::npos) << masked;
  EXPECT_NE(masked.find(std::string(ReportLogs::machineMask)), std::string::npos) << masked;
}

TEST_F(ReportLogsTest, PackageNamesTheFilesAndMasksEachOne) {
  // The files on disk have other names than the entries: "ombrel.jsonl" goes in as "app.log", the
  // session log takes sessionName, and the timelines are numbered from 1.
  ReportLogs::Sources sources{.gameID = GameID{"one"},
                              .appLog = writeFile("ombrel.jsonl", kFixtureLog),
                              .sessionLog = writeFile("games/one-launch.log", kFixtureLog),
                              .sessionName = "game-launch.log",
                              .timelines = {writeFile("sessions/t1.json", kFixtureLog),
                                            writeFile("sessions/t2.json", kFixtureLog)}};
  const auto files =
      ReportLogs::package(sources, "1.4.0", redaction, {kMachineID, "quintero-desk"});
  std::vector<std::string> names;
  for (const auto& file : files) {
    names.push_back(file.name);
    EXPECT_EQ(file.text.find("marisol"), std::string::npos) << file.name;
    EXPECT_EQ(file.text.find(kMachineID), std::string::npos) << file.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"about.txt", "app.log", "game-launch.log",
                                             "session-1.json", "session-2.json"}));
  // The about text comes first and describes the other files, not itself.
  EXPECT_EQ(files.front().text,
            ReportLogs::about({"app.log", "game-launch.log", "session-1.json", "session-2.json"},
                              "1.4.0"));
  EXPECT_NE(files.front().text.find("1.4.0"), std::string::npos);

  // A log that isn't there is left out, not sent empty; a missing first timeline leaves its
  // number unused.
  sources.sessionLog = folder / "missing.log";
  // The list is now missing, t1, t2, so the two that can be read become session-2 and session-3.
  sources.timelines.insert(sources.timelines.begin(), folder / "missing.json");
  names.clear();
  for (const auto& file : ReportLogs::package(sources, "dev", redaction, {}))
    names.push_back(file.name);
  EXPECT_EQ(names, (std::vector<std::string>{"about.txt", "app.log", "session-2.json",
                                             "session-3.json"}));

  // A session name that isn't a plain file name goes in as the fallback.
  sources.sessionLog = writeFile("games/two.log", "line\n");
  sources.sessionName = "../../etc/passwd";
  // Index 2 is the session log, after about.txt and app.log.
  EXPECT_EQ(ReportLogs::package(sources, "dev", redaction, {})[2].name, "game.log");

  // Nothing readable: no package, not "about.txt" alone.
  sources = {.gameID = GameID{"one"}, .appLog = folder / "none.jsonl"};
  EXPECT_TRUE(ReportLogs::package(sources, "dev", redaction, {}).empty());
}

TEST_F(ReportLogsTest, AboutSaysWhatEachFileIsAndWhatWasMasked) {
  // Each description is picked by the entry's name, and the lines follow the order of the names
  // given. "steam-client.log" gets the session log's text because that file can have various
  // names.
  const std::string text = ReportLogs::about({"app.log", "steam-client.log", "session-2.json"}, "1.4.0");
  const std::string name = Brand::name;
  EXPECT_TRUE(text.starts_with("Logs sent with a player report from " + name +
                               " 1.4.0, with the player’s permission.\n"))
      << text;
  EXPECT_TRUE(text.ends_with(
      "\n\napp.log: the end of " + name +
      "’s own log (at most 512 KB).\n"
      "steam-client.log: the end of the game’s last session log (at most 1 MB).\n"
      "session-2.json: one of the game’s newest play timelines.\n"))
      << text;
  EXPECT_EQ(text.find("Mac"), std::string::npos) << text;
}

TEST_F(ReportLogsTest, TheMaskedTailOfAJSONLogFindsTheHomeFolderBehindEscapedSlashes) {
  // Holds a home folder and no names, so the home path is the one private value that can change
  // these lines.
  const Redaction homeOnly{"/home/mq", {}, {}};
  // In the .jsonl file the escaped slashes come out plain along the whole path. In the .log file
  // below the home folder is still found behind its escapes, but the slash after it keeps its own.
  const fs::path log = writeFile("ombrel.jsonl", R"({"exe":"\/home\/mq\/Games\/one.exe"})" "\n");
  EXPECT_EQ(ReportLogs::maskedTail(log, 1024, homeOnly, {}), R"({"exe":"~/Games/one.exe"})" "\n");
  // A plain log keeps its escapes.
  const fs::path plain = writeFile("game.log", R"(\/home\/mq\/Games)" "\n");
  EXPECT_EQ(ReportLogs::maskedTail(plain, 1024, homeOnly, {}), R"(~\/Games)" "\n");
  EXPECT_EQ(ReportLogs::maskedTail(folder / "missing.log", 1024, homeOnly, {}), std::nullopt);
  // A file with nothing left once hidden characters are gone counts the same as a missing one, so
  // no empty text reaches a package.
  EXPECT_EQ(ReportLogs::maskedTail(writeFile("blank.log", "\u200B"), 1024, homeOnly, {}),
            std::nullopt);
}

TEST_F(ReportLogsTest, NoFileStartsLikeAnArchiveOrAProgram) {
  // The expected text passes through withoutHidden because hidden characters are dropped before
  // the line feed is put in front.
  for (const std::string start : {"MZ\x90", "%PDF-1.7", "BZh91", "Rar!\x1A"})
    EXPECT_EQ(ReportLogs::finished(start), "\n" + Redaction::withoutHidden(start)) << start;
  // Prefixes with control bytes lose them as hidden characters.
  for (const std::string start : {"PK\x03\x04rest", "\x7F" "ELF", "\x1F\x8B"}) {
    const std::string done = ReportLogs::finished(start);
    for (std::string_view prefix : ReportLogs::magicPrefixes())
      EXPECT_FALSE(done.starts_with(prefix)) << start;
  }
  // Only a whole prefix counts: "M" and "Rar" are too short to match, and an empty text stays
  // empty instead of becoming a line feed.
  for (const std::string start : {"M", "Rar", "plain text", ""})
    EXPECT_EQ(ReportLogs::finished(start), start) << start;
  // Hidden characters go first, so one can't hide a prefix behind them.
  EXPECT_EQ(ReportLogs::finished("\u200BMZ"), "\nMZ");
  // The byte 90 can't stand alone in UTF-8, so it is read as U+FFFD. The line feed shows that
  // maskedTail finishes its text the same way.
  EXPECT_EQ(ReportLogs::maskedTail(writeFile("mz.log", "MZ\x90\x00"), 1024, redaction, {}),
            std::optional<std::string>("\nMZ\uFFFD"));
}

TEST_F(ReportLogsTest, TailStartsAtALineAndNeverInsideACharacter) {
  struct Case {
    std::string text;
    std::size_t bytes;
    std::string expected;
  };
  // The limit is in bytes, and the result may be shorter. "first line\nsecond" has 17 bytes, so
  // its last 9 are "ne\nsecond", and the broken line is dropped up to its line feed. "ab🎮cd" has
  // 8, so its last 5 start at the second byte of the emoji, and the three bytes left of it are
  // skipped.
  const std::vector<Case> cases = {
      {"short", 10, "short"},
      {"anything", 0, ""},
      {"first line\nsecond", 9, "second"},
      // A line feed as the last byte doesn't move the cut.
      {"abcdef\n", 3, "ef\n"},
      // The cut falls inside "é" (C3 A9): the result starts at the next character.
      {"xxé yz", 4, " yz"},
      {"ab🎮cd", 5, "cd"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportLogs::tail(c.text, c.bytes), c.expected) << c.text;
}

TEST_F(ReportLogsTest, SessionNamesAreMadeSafe) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // A space becomes a dash, a run of dots becomes one dot, and "é", two bytes long, becomes one
  // dash. A leading dot, an ending such as ".md" or more than 80 characters before the ending
  // gives the fallback instead of a repaired name.
  const std::vector<Case> cases = {
      {"steam-client.log", "steam-client.log"},
      {"my game.log", "my-game.log"},
      {"a...b.txt", "a.b.txt"},
      {"../secret.log", "game.log"},
      {".hidden.log", "game.log"},
      {"notes.md", "game.log"},
      {"LOG.LOG", "game.log"},
      {"", "game.log"},
      {std::string(81, 'a') + ".log", "game.log"},
      {std::string(80, 'a') + ".log", std::string(80, 'a') + ".log"},
      {"journal-é.json", "journal--.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportLogs::safeName(c.name, "game.log"), c.expected) << c.name;
}

TEST_F(ReportLogsTest, ZipStaysWithinItsLimitByCuttingTheLongestFile) {
  EXPECT_EQ(ReportLogs::zip({}), std::nullopt);

  // Stored entries: only cutting brings the texts under the limit.
  std::string lines;
  // At three times the limit the text needs two cuts: half of it is about 1.5 limits and a quarter
  // about 0.75. "small.txt" is never the longest, so it stays whole.
  for (int i = 0; lines.size() < 3 * ReportLogs::zipLimit; ++i)
    lines += "frame " + std::to_string(i) + " took 16 ms\n";
  const auto package = ReportLogs::zip({{"small.txt", "short"}, {"big.log", lines}});
  ASSERT_TRUE(package);
  EXPECT_LE(package->zip.size(), ReportLogs::zipLimit);
  EXPECT_EQ(package->files[0].text, "short");
  EXPECT_LT(package->files[1].text.size(), lines.size());
  // The newest whole lines are what is kept.
  EXPECT_TRUE(lines.ends_with(package->files[1].text));
  EXPECT_TRUE(package->files[1].text.starts_with("frame "));

  // The zip is the archive of exactly these files, stored.
  std::vector<ReportZip::Entry> entries;
  for (const auto& file : package->files)
    entries.push_back({file.name, std::vector<std::uint8_t>(file.text.begin(), file.text.end())});
  const std::vector<std::uint8_t> archive = ReportZip::archive(entries);
  EXPECT_EQ(package->zip, std::string(archive.begin(), archive.end()));
}

// Each try halves the longest text: with n files of nearly the same length, the 12th try is
// the first after each of 11 files was halved once, and 12 files need a 13th.
TEST_F(ReportLogsTest, ZipGivesUpAfterTwelveTries) {
  struct Case {
    std::size_t files;
    double share;  // of zipLimit, each
    bool fits;
  };
  // Eleven texts of 1/5.75 each come to 6/5.75 of the limit after ten cuts, still too much, and to
  // 5.5/5.75 after eleven, which the 12th try sees. Twelve texts of 1/6.25 are at 6.5/6.25 after
  // eleven cuts, so the last try fails too.
  for (const Case& c : {Case{11, 1 / 5.75, true}, Case{12, 1 / 6.25, false}}) {
    const auto length = static_cast<std::size_t>(c.share * ReportLogs::zipLimit);
    std::vector<ReportLogs::File> files;
    for (std::size_t i = 0; i < c.files; ++i) {
      std::string lines;
      // Whole lines are added until the length is reached, so a text runs over by less than one
      // line. The shares leave room for that and for the zip's own headers.
      for (int line = 0; lines.size() < length; ++line)
        lines += "frame " + std::to_string(line) + " took 16 ms\n";
      files.push_back({"log-" + std::to_string(i) + ".txt", lines});
    }
    const auto package = ReportLogs::zip(files);
    EXPECT_EQ(package.has_value(), c.fits) << c.files << " files";
    if (!package) continue;
    EXPECT_LE(package->zip.size(), ReportLogs::zipLimit);
    // One cut leaves about half of a text, so staying under three quarters shows that every file
    // was cut.
    for (std::size_t i = 0; i < c.files; ++i)
      EXPECT_LT(package->files[i].text.size(), files[i].text.size() * 3 / 4) << i;
  }
}

TEST_F(ReportLogsTest, AHalvedTextDoesNotStartLikeAProgram) {
  // Each line starts with "MZ", so wherever the cut falls, the kept text starts with a program's
  // prefix and needs the line feed put in front again.
  std::string lines;
  for (int i = 0; lines.size() < 3 * ReportLogs::zipLimit; ++i)
    lines += "MZ frame " + std::to_string(i) + "\n";
  const auto package = ReportLogs::zip({{"game.log", lines}});
  ASSERT_TRUE(package);
  const std::string& text = package->files[0].text;
  for (std::string_view prefix : ReportLogs::magicPrefixes())
    EXPECT_FALSE(text.starts_with(prefix)) << text.substr(0, 20);
  // A line end goes before the newest whole lines.
  EXPECT_TRUE(text.starts_with("\nMZ frame ")) << text.substr(0, 20);
  // Skips that added line feed; the rest must be the unchanged end of the input.
  EXPECT_TRUE(lines.ends_with(text.substr(1)));
}

TEST_F(ReportLogsTest, ZipReadsBackWithEachFileWhole) {
  const std::vector<ReportLogs::File> files = {{"about.txt", "about\n"},
                                               {"app.log", "line one\nline two\n"},
                                               {"session-1.json", "{\"game\":\"é\"}"}};
  const auto package = ReportLogs::zip(files);
  ASSERT_TRUE(package);
  // libarchive reads the zip here, so the check doesn't lean on the code that wrote it. The reader
  // works directly on package->zip, which is declared earlier and so outlives it.
  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                archive_read_free);
  archive_read_support_format_zip(reader.get());
  ASSERT_EQ(archive_read_open_memory(reader.get(), package->zip.data(), package->zip.size()),
            ARCHIVE_OK);
  std::vector<ReportLogs::File> read;
  // Belongs to the reader, which reuses it for the next header, so it isn't freed here and its
  // name is copied out in the loop.
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    std::string text(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
    EXPECT_EQ(archive_read_data(reader.get(), text.data(), text.size()),
              static_cast<la_ssize_t>(text.size()));
    // A regular file that its owner can write and others can read.
    EXPECT_EQ(archive_entry_mode(entry), static_cast<mode_t>(0100644));
    read.push_back({archive_entry_pathname(entry), text});
  }
  // Compares names, texts and order at once.
  EXPECT_EQ(read, files);
}

TEST_F(ReportLogsTest, WriteMakesAPrivateFolderAndReplacesTheOldOne) {
  const fs::path preview = folder / "tmp" / "report-logs-preview";
  // The folder is made with default permissions first, so the 0700 checked below has to come from
  // write.
  fs::create_directories(preview);
  std::ofstream(preview / "stale.txt") << "old";
  ReportLogs::write({{"about.txt", "a"}, {"timelines/t1.json", "{}"}}, preview);

  // The word struct is needed because the function stat has the same name.
  struct stat status {};
  ASSERT_EQ(::stat(preview.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(preview / "stale.txt"));
  EXPECT_EQ(testing::readFile(preview / "timelines" / "t1.json"), "{}");
}

TEST_F(ReportLogsTest, WriteRefusesNamesThatLeaveTheFolderAndDoesNotFollowALink) {
  const fs::path preview = folder / "preview";
  // One name climbs out directly, one is absolute, which makes a path join drop the folder before
  // it, and one climbs out only after going into a subfolder. The empty name stands for no file at
  // all.
  for (const std::string name : {"../escape.txt", "/etc/escape.txt", "a/../../escape.txt", ""})
    EXPECT_ANY_THROW(ReportLogs::write({{name, "x"}}, preview)) << name;
  EXPECT_FALSE(fs::exists(folder / "escape.txt"));

  // A link planted at the preview's place is taken away, not followed.
  const fs::path elsewhere = folder / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "keep.txt") << "mine";
  // Clears whatever the refused calls may have left, as the link can't be made while something has
  // its name.
  fs::remove_all(preview);
  fs::create_directory_symlink(elsewhere, preview);
  ReportLogs::write({{"about.txt", "a"}}, preview);
  EXPECT_FALSE(fs::is_symlink(preview));
  // Removing the old preview must take away the link alone and leave the contents of its target.
  EXPECT_EQ(testing::readFile(elsewhere / "keep.txt"), "mine");
}

}  // namespace
}  // namespace ombrel
