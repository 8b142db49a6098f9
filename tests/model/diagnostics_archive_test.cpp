// The diagnostics archive's layout, readings and masking, read back from the zip.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <thread>
#include <nlohmann/json.hpp>

#include "model/crash_reports.h"
#include "model/diagnostics_export.h"
#include "model_fixture.h"
#include "base/brand.h"
#include "base/byte_count.h"
#include "core/mac_check.h"
#include "core/paths.h"
#include "engine/engine_release.h"
#include "engine/runtime_folder.h"
#include "platform/disk_space.h"
#include "support/logged_events.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole archive into a map from entry name to contents. The map sorts names by byte, and
// the manifest check relies on that order.
std::map<std::string, std::string> zipEntries(const fs::path& zip) {
  std::map<std::string, std::string> entries;
  archive* reader = archive_read_new();
  archive_read_support_format_zip(reader);
  // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and can't be used in
  // a function that returns one.
  EXPECT_EQ(archive_read_open_filename(reader, zip.c_str(), 16384), ARCHIVE_OK);
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    std::string contents;
    char buffer[4096];
    la_ssize_t got = 0;
    // The count is signed: 0 is the end of the entry and a negative value an error, and both end
    // the loop.
    while ((got = archive_read_data(reader, buffer, sizeof buffer)) > 0)
      contents.append(buffer, static_cast<std::size_t>(got));
    entries[archive_entry_pathname(entry)] = contents;
  }
  archive_read_free(reader);
  return entries;
}

// Sets access and modification time together, cut to whole seconds. Tests use it because files
// written in quick succession would otherwise have times too close to order.
void setModified(const fs::path& file, double unixSeconds) {
  const timespec times[2] = {{static_cast<time_t>(unixSeconds), 0},
                             {static_cast<time_t>(unixSeconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class DiagnosticsArchive : public ModelTest {
 public:
  // Readings aren't set here, so they keep their defaults; tests on the summary replace those they
  // depend on. The crash reports and the staging folder lie under the test's root too.
  Diagnostics::Inputs inputs() {
    Redaction redaction;
    redaction.home = home();
    redaction.userNames = {"alice"};
    return Diagnostics::Inputs{.dataRoot = root.path(),
                               .crashReports = root / "reports",
                               .redaction = redaction,
                               .now = now,
                               .staging = root / "tmp",
                               .facts = {},
                               .feedState = {}};
  }
  // Contains the user name as well as being the home path, so both kinds of masking have something
  // to find in it.
  std::string home() { return (root / "home-of-alice").string(); }
};

// Plants the home path, the user name and five secrets in the different kinds of files the archive
// takes, then searches the names and contents of the finished zip for them.
TEST_F(DiagnosticsArchive, NoHomePathKeyOrTokenLeavesTheComputer) {
  const std::string h = home();
  writeFile(root / "logs/app.jsonl",
            "{\"path\":\"" + std::string(h).replace(0, 0, "") + "/Games\",\"token\":\"abc123\"}\n");
  writeFile(root / "logs/engine.log", "opened " + h + "/x.exe with api_key: sk-123456, ok\n");
  // The user name is in the file's name here, which has to come out as <user>-game.log.
  writeFile(root / "logs/games/alice-game.log", "Authorization: Bearer abcdefgh1234\n");
  writeFile(root / "settings.json", "{\"password\": \"hunter2\", \"folder\": \"" + h + "\"}");
  writeFile(root / "library.json",
            "{\"games\":[{\"title\":\"A\",\"bookmark\":\"c2VjcmV0Ym9va21hcms=\",\"path\":\"" + h +
                "/A\"}]}");
  writeFile(root / "bottles/steam/user.reg",
            "[Software\\\\Wine\\\\Mac Driver] 1700000000\n\"Browsers\"=\"" + h + "\"\n");
  // The path's last slash is written as \/, the way JSON may escape it. It must be undone for the
  // whole path to read as ~/bin.
  writeFile(root / "reports/Ombrel-2026-01-01-101010.ips",
            "{\"bundleID\":\"x\"}\n\"procPath\" : \"" + h + "\\/bin\", token=abc123\n");
  // Reports are picked by their modification time, so this one is placed a minute before `now` to
  // be inside the window.
  setModified(root / "reports/Ombrel-2026-01-01-101010.ips", now.unixSeconds() - 60);
  Diagnostics::Inputs in = inputs();
  // The feed's state comes from a callback and not from a file, and passes through the same
  // masking.
  in.feedState = [h] {
    return std::optional<std::string>("{\"root\":\"" + h + "\",\"etag\":\"e\"}");
  };
  // The archive's own name without its extension becomes the folder inside it, hence the out/
  // before the entries.
  const fs::path destination = root / "out.zip";

  Diagnostics::write(in, destination);

  const auto entries = zipEntries(destination);
  for (const char* expected :
       {"out/MANIFEST.txt", "out/crash/Ombrel-2026-01-01-101010.ips", "out/feeds/state.json",
        "out/library.json", "out/logs/app.jsonl", "out/logs/engine.log",
        "out/logs/games/<user>-game.log", "out/registry.txt", "out/settings.json",
        "out/summary.txt"})
    EXPECT_TRUE(entries.contains(expected)) << expected;
  std::string manifest;
  for (const auto& [name, contents] : entries) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find("alice"), std::string::npos);
    EXPECT_EQ(contents.find(h), std::string::npos);
    EXPECT_EQ(contents.find("alice"), std::string::npos);
    for (const char* secret : {"sk-123456", "abc123", "abcdefgh1234", "hunter2",
                               "c2VjcmV0Ym9va21hcms="})
      EXPECT_EQ(contents.find(secret), std::string::npos) << secret;
    if (name != "out/MANIFEST.txt") manifest += name.substr(4) + "\n";
  }
  // The manifest names every file, itself included, in byte order.
  std::vector<std::string> listed;
  // Drops the four characters of "out/", since the manifest gives names relative to that folder.
  for (const auto& [name, contents] : entries) listed.push_back(name.substr(4));
  std::string expectedManifest;
  for (const std::string& name : listed) expectedManifest += name + "\n";
  EXPECT_EQ(entries.at("out/MANIFEST.txt"), expectedManifest);
  EXPECT_NE(entries.at("out/registry.txt").find("# steam/user.reg\n[Software"), std::string::npos);
  EXPECT_NE(entries.at("out/crash/Ombrel-2026-01-01-101010.ips").find("~/bin"), std::string::npos);
}

// Sets up more files than the archive has places for, along with names it must pass over, and
// checks the member list without building a zip. Game logs are limited to 12, sessions to 20, and
// performance runs to the newest.
TEST_F(DiagnosticsArchive, TheLayoutTakesTheNewestAndSkipsTheRest) {
  for (int i = 0; i < 13; ++i) {
    const fs::path log = root / "logs/games" / ("g" + std::to_string(i) + ".log");
    writeFile(log, "x\n");
    // g0 and g1 get the same second and the others i seconds more, so the times rise with the
    // number and the single tie falls on the last place.
    setModified(log, 1'700'000'000 + (i < 2 ? 0 : i));
  }
  // The 22 names run from t100 to t121. Twenty places leave out the two oldest, of which t101 is
  // the one nearest to being kept.
  for (int i = 0; i < 22; ++i)
    writeFile(root / "logs/sessions" / ("t" + std::to_string(100 + i) + ".json"), "{}\n");
  writeFile(root / "logs/.hidden.log", "no\n");
  // The ending is compared with its case, so JSONL isn't taken for jsonl.
  writeFile(root / "logs/upper.JSONL", "no\n");
  writeFile(root / "logs/rotated.jsonl.1", "{\"a\":\"\\\\\\/\"}\n");
  // A leading dot keeps a file out of logs but not out of dxmt.
  writeFile(root / "dxmt/.hidden.conf", "yes\n");
  writeFile(root / "logs/perf/a/summary.json", "{}");
  writeFile(root / "logs/perf/b/summary.json", "{}");
  writeFile(root / "logs/perf/b/frames.log", "1\n");
  // A run without a summary isn't a candidate at all. Of a and b, which share one time, the later
  // name wins, the opposite of the tie among the game logs.
  writeFile(root / "logs/perf/c/frames.log", "no summary\n");
  setModified(root / "logs/perf/a/summary.json", 1'700'000'000);
  setModified(root / "logs/perf/b/summary.json", 1'700'000'000);

  std::vector<std::string> names;
  for (const Diagnostics::Member& member : Diagnostics::members(inputs()))
    names.push_back(member.name);

  std::vector<std::string> games;
  // Cuts the 11 characters of "logs/games/" and keeps the list's order, so the comparison checks
  // newest first as well.
  for (const std::string& name : names)
    if (name.starts_with("logs/games/")) games.push_back(name.substr(11));
  // 12 newest of 13; g0 and g1 share the oldest time and only one place is left: the earlier
  // name wins it.
  EXPECT_EQ(games, (std::vector<std::string>{"g12.log", "g11.log", "g10.log", "g9.log", "g8.log",
                                             "g7.log", "g6.log", "g5.log", "g4.log", "g3.log",
                                             "g2.log", "g0.log"}));
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.starts_with("sessions/"); }),
            20);
  EXPECT_EQ(std::find(names.begin(), names.end(), "sessions/t101.json"), names.end());
  for (const char* present : {"logs/rotated.jsonl.1", "dxmt/.hidden.conf", "perf/b/summary.json",
                              "perf/b/frames.log"})
    EXPECT_NE(std::find(names.begin(), names.end(), present), names.end()) << present;
  for (const char* absent : {"logs/.hidden.log", "logs/upper.JSONL", "perf/a/summary.json"})
    EXPECT_EQ(std::find(names.begin(), names.end(), absent), names.end()) << absent;
}

TEST(DiagnosticsReading, LongFilesAreCutAndEscapedSlashesUndone) {
  TempDir folder;
  // Three million bytes are more than the head and the tail together, so the middle has to go.
  std::string plain;
  while (plain.size() < 3'000'000) plain += "line of a long plain log\n";
  writeFile(folder / "big.log", plain);
  std::string structured;
  while (structured.size() < 3'000'000) structured += "{\"a\":1}\n";
  writeFile(folder / "big.json", structured);
  // Without a home path or user names, so a change in the text comes from the cutting.
  const Redaction none;
  const auto plainText = Diagnostics::maskedText(folder / "big.log", none);
  ASSERT_TRUE(plainText);
  EXPECT_NE(plainText->find(" bytes left out here ---\n"), std::string::npos);
  // The extra 100 bytes leave room for the note that stands in the gap.
  EXPECT_LE(plainText->size(), Diagnostics::headBytes + Diagnostics::tailBytes + 100);
  const auto structuredText = Diagnostics::maskedText(folder / "big.json", none);
  ASSERT_TRUE(structuredText);
  // Structured text gets no note, which would break its reading. It keeps the head alone and ends
  // at a complete line.
  EXPECT_EQ(structuredText->find("left out"), std::string::npos);
  EXPECT_LE(structuredText->size(), Diagnostics::headBytes);
  EXPECT_TRUE(structuredText->ends_with("\n"));

  struct Case {
    std::string in;
    std::string out;
  };
  // Backslashes are read in pairs. In the second case the first two are an escaped backslash and
  // stay, and the third belongs to the slash and goes; in the third case the pair is complete, so
  // the slash is already a plain one.
  for (const Case& c : std::vector<Case>{{R"(C:\/Users\/x)", "C:/Users/x"},
                                         {R"(a\\\/b)", R"(a\\/b)"},
                                         {R"(a\\/b)", R"(a\\/b)"}})
    EXPECT_EQ(Diagnostics::unescapedSlashes(c.in), c.out) << c.in;
  // Removes the key at every depth of the sample, but just under its exact name: "Bookmark" and
  // "bookmarks" stay. Both sides are parsed, so spacing and key order don't matter.
  EXPECT_EQ(nlohmann::json::parse(Diagnostics::libraryWithoutBookmarks(
                R"({"bookmark":1,"x":[{"bookmark":2,"Bookmark":3,"bookmarks":4}]})")),
            nlohmann::json::parse(R"({"x":[{"Bookmark":3,"bookmarks":4}]})"));
  // Text that can't be parsed comes back unchanged.
  EXPECT_EQ(Diagnostics::libraryWithoutBookmarks("not json"), "not json");
}

TEST(DiagnosticsRegistry, TakesTheDriverSectionsAndTheValuesThatMatter) {
  // Holds a driver section, a game's override section, a game's driver section and a section in
  // which a single value matters, whose data runs over three lines by trailing backslashes.
  const std::string reg =
      "[Software\\\\Wine\\\\Mac Driver] 1700\n#time=1\n\"A\"=\"1\"\n\"B\"=\"2\"\n"
      "[Software\\\\Wine\\\\AppDefaults\\\\game.exe\\\\DllOverrides] 1\n\"d3d9\"=\"native\"\n"
      "[Software\\\\Wine\\\\AppDefaults\\\\game.exe\\\\Mac Driver] 2\n\"C\"=\"3\"\n"
      "[Software\\\\Microsoft\\\\Internet] 3\n\"DefaultConnectionSettings\"=hex:01,\\\n  02,\\\n"
      "  03\n\"Other\"=\"x\"\n";
  // Headings keep their time stamp while the #time line goes. The connection value must bring its
  // continuation lines along, since its data would be cut short without them, and "Other" beside
  // it is dropped. The result ends without a newline.
  EXPECT_EQ(Diagnostics::macDriverLines(reg),
            "[Software\\\\Wine\\\\Mac Driver] 1700\n\"A\"=\"1\"\n\"B\"=\"2\"\n"
            "[Software\\\\Wine\\\\AppDefaults\\\\game.exe\\\\Mac Driver] 2\n\"C\"=\"3\"\n"
            "[Software\\\\Microsoft\\\\Internet] 3\n\"DefaultConnectionSettings\"=hex:01,\\\n"
            "  02,\\\n  03");
  EXPECT_EQ(Diagnostics::macDriverLines("[Other] 1\n\"x\"=\"y\"\n"), "");
  TempDir bottles;
  // Written as b before a, so that the order in the result shows sorting by name.
  writeFile(bottles / "b/user.reg", "[Other] 1\n");
  writeFile(bottles / "a/user.reg", reg);
  // A bottle without user.reg is left out entirely, whereas b, whose file has nothing of interest,
  // still appears as "(nothing set)".
  fs::create_directories(bottles / "c");
  const auto text = Diagnostics::registryExtracts(bottles.path());
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("# a/user.reg\n[Software"));
  EXPECT_TRUE(text->ends_with("\n\n# b/user.reg\n(nothing set)\n"));
}

TEST(DiagnosticsRegistry, OnLinuxTakesTheX11DriverAndTheKeysTheAppWrites) {
  // A bottle as Wine on Linux leaves it: the X11 driver's sections and the app's own keys,
  // beside sections support doesn't need.
  const std::string reg =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n"
      "[Software\\\\Wine\\\\Direct3D] 1\n\"renderer\"=\"gl\"\n"
      "[Software\\\\Wine\\\\X11 Driver] 2\n#time=1\n\"Decorated\"=\"N\"\n"
      "[Software\\\\Wine\\\\AppDefaults\\\\game.exe] 3\n\"LargeAddressAware\"=dword:00000001\n"
      "[Software\\\\Wine\\\\AppDefaults\\\\game.exe\\\\X11 Driver] 4\n\"GrabFullscreen\"=\"Y\"\n"
      "[Software\\\\Wine\\\\AppDefaults\\\\game.exe\\\\DllOverrides] 5\n\"d3d9\"=\"native\"\n"
      "[Software\\\\Wine\\\\Fonts\\\\Replacements] 6\n\"SimSun\"=\"Noto Sans CJK SC\"\n"
      "[Software\\\\Wine\\\\Drivers\\\\winepulse.drv\\\\devices\\\\1,mic] 7\n\"Gain\"=\"1\"\n";
  // The same function takes the X11 driver's sections despite its name. Of the seven sections the
  // Direct3D one and the DLL overrides are left out, and so are the file's two opening lines.
  EXPECT_EQ(Diagnostics::macDriverLines(reg),
            "[Software\\\\Wine\\\\X11 Driver] 2\n\"Decorated\"=\"N\"\n"
            "[Software\\\\Wine\\\\AppDefaults\\\\game.exe] 3\n\"LargeAddressAware\"=dword:00000001\n"
            "[Software\\\\Wine\\\\AppDefaults\\\\game.exe\\\\X11 Driver] 4\n\"GrabFullscreen\"=\"Y\"\n"
            "[Software\\\\Wine\\\\Fonts\\\\Replacements] 6\n\"SimSun\"=\"Noto Sans CJK SC\"\n"
            "[Software\\\\Wine\\\\Drivers\\\\winepulse.drv\\\\devices\\\\1,mic] 7\n\"Gain\"=\"1\"");
}

// The summary's lines about power and heat, the engines and the displays, as asked of fakes.
class DiagnosticsSummary : public DiagnosticsArchive {
 protected:
  void SetUp() override {
    // The releases the app knows of: one carried build, or none.
    releases_.emplace("OMBREL_ENGINE_RELEASES", (root / "engines.json").string());
    // Starts from an empty list. The environment variable has to be set first, because this call
    // clears the cached releases and the next reading follows the variable.
    knowReleases({});
  }
  void TearDown() override {
    // The variable goes back before the cache is cleared; the other way round, a reading in
    // between could keep this test's releases for later tests.
    releases_.reset();
    EngineRelease::resetBuiltInForTesting();
  }
  // Writes the list and then drops what was read earlier, without which a changed file would have
  // no effect.
  void knowReleases(const std::vector<EngineRelease>& releases) {
    nlohmann::json list = nlohmann::json::array();
    for (const EngineRelease& release : releases) list.push_back(release.encode());
    writeFile(root / "engines.json", list.dump());
    EngineRelease::resetBuiltInForTesting();
  }
  std::vector<std::string> summaryLines(const Diagnostics::Inputs& in) {
    std::vector<std::string> lines;
    std::string text = Diagnostics::summary(in);
    // The loop below collects text up to a newline, so a last line without one would be lost
    // unnoticed.
    EXPECT_TRUE(text.ends_with("\n"));
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
  }
  // The lines beginning with any of the words, in their order.
  std::vector<std::string> linesOf(const Diagnostics::Inputs& in,
                                   const std::vector<std::string>& words) {
    // A line is kept once for each word it begins with, so words that are prefixes of one another
    // would list it twice.
    std::vector<std::string> kept;
    for (const std::string& line : summaryLines(in))
      for (const std::string& word : words)
        if (line.starts_with(word)) kept.push_back(line);
    return kept;
  }

 private:
  // Optional, so that TearDown can end it at a chosen moment and not at the fixture's destruction.
  std::optional<ScopedEnv> releases_;
};

// The power line tells only what was read, in the words of this system: the source where a
// supply told it, the power-saver profile where power-profiles-daemon answered, the thermal zones'
// trip points where a zone reports a temperature.
TEST_F(DiagnosticsSummary, PowerAndHeatSayOnlyWhatWasRead) {
  using Thermal = PowerState::Thermal;
  struct Case {
    SystemFacts::PowerReading power;
    const char* line;
  };
  // nullopt means not read. A missing source is said outright as unknown, while a missing profile
  // or temperature is left out of the line; a value that was read is told even when it is false or
  // nominal.
  const std::vector<Case> cases{
      {{.onBattery = false, .powerSaver = std::nullopt, .thermal = std::nullopt},
       "Power: plugged in"},
      {{.onBattery = true, .powerSaver = std::nullopt, .thermal = std::nullopt}, "Power: battery"},
      {{.onBattery = false, .powerSaver = false, .thermal = Thermal::nominal},
       "Power: plugged in, power-saver profile off, thermal zones below their trip points"},
      {{.onBattery = true, .powerSaver = true, .thermal = Thermal::serious},
       "Power: battery, power-saver profile on, a thermal zone past its hot trip point"},
      {{.onBattery = true, .powerSaver = std::nullopt, .thermal = Thermal::fair},
       "Power: battery, a thermal zone past its passive trip point"},
      {{.onBattery = false, .powerSaver = true, .thermal = Thermal::critical},
       "Power: plugged in, power-saver profile on, a thermal zone past its critical trip point"},
      {{.onBattery = false, .powerSaver = false, .thermal = std::nullopt},
       "Power: plugged in, power-saver profile off"},
      {{.onBattery = std::nullopt, .powerSaver = std::nullopt, .thermal = std::nullopt},
       "Power: source unknown"},
      {{.onBattery = std::nullopt, .powerSaver = true, .thermal = Thermal::nominal},
       "Power: source unknown, power-saver profile on, thermal zones below their trip points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Diagnostics::Inputs in = inputs();
    in.readings.power = [&] { return c.power; };
    // No displays, so the summary doesn't depend on the screen of the machine that runs the test.
    in.readings.displays = [] { return std::vector<OnlineDisplay>{}; };
    const std::vector<std::string> lines = summaryLines(in);
    // Right after the computer's line.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[2].starts_with("Computer: ")) << lines[2];
    EXPECT_EQ(lines[3], c.line);
  }
}

// The memory is told as every other text of this machine tells it (the run report's
// computer line comes from the computer check), whole gigabytes with halves up: the kernel
// keeps some of a 24 GB machine's memory, which reads as 23.5 GB.
TEST_F(DiagnosticsSummary, MemoryIsRoundedAsTheComputerCheckRoundsIt) {
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  // In units of 2^30 bytes the values are about 23.53, 15.75, 8.25, 32 and 0, which round to 24,
  // 16, 8, 32 and 0.
  for (const std::uint64_t bytes : {std::uint64_t{25'270'337'536}, 16 * gib - gib / 4,
                                    8 * gib + gib / 4, 32 * gib, std::uint64_t{0}}) {
    SCOPED_TRACE(bytes);
    Diagnostics::Inputs in = inputs();
    in.readings.power = [] { return SystemFacts::PowerReading{}; };
    in.readings.displays = [] { return std::vector<OnlineDisplay>{}; };
    in.readings.memory = [bytes] { return bytes; };
    const std::vector<std::string> lines = linesOf(in, {"Computer: "});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].ends_with(", " + std::to_string(MacCheckProbe::gigabytes(bytes)) + " GB memory"))
        << lines[0];
  }
  // The loop compares two texts built by the same rounding. This last check fixes the figure
  // itself, so a change in the shared rounding would show up.
  Diagnostics::Inputs in = inputs();
  in.readings.power = [] { return SystemFacts::PowerReading{}; };
  in.readings.displays = [] { return std::vector<OnlineDisplay>{}; };
  in.readings.memory = [] { return std::uint64_t{25'270'337'536}; };
  EXPECT_TRUE(linesOf(in, {"Computer: "}).at(0).ends_with(", 24 GB memory"));
}

TEST_F(DiagnosticsSummary, WithNoEngineNoneIsChosenRunningOrOnDisk) {
  Diagnostics::Inputs in = inputs();
  in.readings.power = [] { return SystemFacts::PowerReading{}; };
  in.readings.displays = [] { return std::vector<OnlineDisplay>{}; };
  // A folder without runtime.json is no engine.
  fs::create_directories(root / "runtimes/half-made/bin");
  // The word "Engine" catches the line on the chosen engine and the one that begins with "Engines"
  // alike.
  EXPECT_EQ(linesOf(in, {"Engine", "runtime.json"}),
            (std::vector<std::string>{"Engine chosen: none; running: not installed",
                                      "Engines on disk: none"}));
}

// The chosen engine comes from the list of releases, the running one from the facts, so they may
// differ; the runtime.json line describes the running one. Five cases go through a matching
// engine, two others, a broken one and none.
TEST_F(DiagnosticsSummary, TheChosenEngineStandsBesideTheOneRunningWithItsOwnFacts) {
  EngineRelease carried = EngineRelease::local("ombrel-10.0");
  // The id differs from the version, which shows that the chosen engine is told by title and id,
  // and the running one by the name of its folder.
  carried.id = "ombrel-10";
  carried.title = "Ombrel Engine 10";
  carried.runtimeArchive = "engine.tar.gz";
  knowReleases({carried});
  writeFile(root / "runtimes/ombrel-10.0/runtime.json", R"({"version":"10.0","files":{}})");
  // Gives this engine a size that isn't lost in rounding, so that a wrong size would change the
  // line.
  writeFile(root / "runtimes/ombrel-10.0/lib/big", std::string(3'000'000, 'x'));
  writeFile(root / "runtimes/ombrel-9.0/runtime.json",
            R"({"version":"9.0","minimum_macos":"14.0"})");
  // The version is a number and not a string, so it is told as "?".
  writeFile(root / "runtimes/ombrel-8.0/runtime.json", R"({"version":8})");
  writeFile(root / "runtimes/broken/runtime.json", "[1, 2]");
  auto size = [&](const char* version) {
    return ByteCount::fileText(DiskSpace::allocatedSize(root / "runtimes" / version));
  };
  // Guards the comparison further down: a size of zero on both sides would agree without having
  // measured anything.
  ASSERT_NE(size("ombrel-10.0"), "0 bytes");

  struct Case {
    std::optional<std::string> running;
    std::vector<std::string> engineLines;
  };
  const std::string chosen = "Engine chosen: Ombrel Engine 10 (ombrel-10); running: ";
  const std::vector<Case> cases{
      // A macOS minimum is nothing a Linux run is held to: it isn't told.
      {"ombrel-10.0", {chosen + "ombrel-10.0", "runtime.json: version 10.0"}},
      {"ombrel-9.0", {chosen + "ombrel-9.0", "runtime.json: version 9.0"}},
      {"ombrel-8.0", {chosen + "ombrel-8.0", "runtime.json: version ?"}},
      // A runtime.json that is no JSON object gives no line of its own.
      {"broken", {chosen + "broken"}},
      {std::nullopt, {chosen + "not installed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running.value_or("none"));
    Diagnostics::Inputs in = inputs();
    in.facts.engineInUse = c.running;
    in.readings.power = [] { return SystemFacts::PowerReading{}; };
    in.readings.displays = [] { return std::vector<OnlineDisplay>{}; };
    std::vector<std::string> lines = linesOf(in, {"Engine chosen", "runtime.json", "Engines on"});
    ASSERT_FALSE(lines.empty());
    // The words passed to linesOf are no prefixes of one another, and the line on the disk's
    // engines comes after the others, so it can be taken off the end.
    const std::string onDisk = lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, c.engineLines);
    // Every installed engine with its size, in the folder's order.
    std::string expected = "Engines on disk: ";
    std::vector<std::string> named;
    // Takes the order from the folder's own list, so the test checks that the summary keeps that
    // order without fixing what it is.
    for (const RuntimeFolder::Installed& installed :
         RuntimeFolder(root / "runtimes", {}, {}, {}).installed())
      named.push_back(installed.version + " (" + size(installed.version.c_str()) + ")");
    // "broken" counts as well: having a runtime.json makes a folder an engine here, whatever the
    // file contains.
    ASSERT_EQ(named.size(), 4u);
    for (std::size_t i = 0; i < named.size(); ++i) expected += (i ? ", " : "") + named[i];
    EXPECT_EQ(onDisk, expected);
  }
}

TEST_F(DiagnosticsSummary, EachOnlineDisplayHasALineUpToEightAfterTheDataFolder) {
  auto display = [](std::uint32_t id, bool isMain, double width, double height, double hz) {
    return OnlineDisplay{.id = id,
                         .isMain = isMain,
                         .width = width,
                         .height = height,
                         .pixelWidth = static_cast<std::int64_t>(width),
                         .pixelHeight = static_cast<std::int64_t>(height),
                         .refreshHz = hz};
  };
  struct Case {
    const char* name;
    std::vector<OnlineDisplay> displays;
    std::vector<std::string> lines;
  };
  // Nine displays go in and eight lines are expected; the ninth is dropped without a note.
  std::vector<OnlineDisplay> nine;
  std::vector<std::string> eight;
  for (std::uint32_t id = 1; id <= 9; ++id) {
    nine.push_back(display(id, id == 1, 800, 600, 60));
    if (id <= 8)
      eight.push_back("Display " + std::to_string(id) + (id == 1 ? " (main)" : "") +
                      ": 800\u00D7600 px, 60 Hz");
  }
  // Sizes come from the pixel fields: the display without a mode is 1280 by 720 in points and
  // still reads 0×0. Fractions are cut and not rounded, so 143.91 gives 143 and 59.95 gives 59.
  // The lines keep the order given, with the main display second.
  const std::vector<Case> cases{
      {"none", {}, {}},
      // Two displays, only the main one says so; fractions are cut off.
      {"two",
       {display(66, false, 2560, 1440, 143.91), display(65, true, 1920.6, 1080, 59.95)},
       {"Display 66: 2560\u00D71440 px, 143 Hz", "Display 65 (main): 1920\u00D71080 px, 59 Hz"}},
      // A display without a current mode.
      {"no mode",
       {OnlineDisplay{.id = 7, .width = 1280, .height = 720}},
       {"Display 7: 0\u00D70 px, 0 Hz"}},
      {"nine", nine, eight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Diagnostics::Inputs in = inputs();
    in.readings.power = [] { return SystemFacts::PowerReading{}; };
    in.readings.displays = [&] { return c.displays; };
    const std::vector<std::string> lines = summaryLines(in);
    const auto data = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("Data folder: ");
    });
    ASSERT_NE(data, lines.end());
    std::vector<std::string> shown;
    // Reads on from the data folder's line and stops at the first line of another kind, so a
    // display line in another place would be missed and the comparison fail.
    for (auto line = data + 1; line != lines.end() && line->starts_with("Display "); ++line)
      shown.push_back(*line);
    EXPECT_EQ(shown, c.lines);
  }
}

// An installed Steam game's build comes from whichever of its bottle's Steam libraries holds
// its manifest, in the order the library list gives them: Steam's own folder first.
TEST_F(DiagnosticsSummary, InstalledSteamGamesTellTheBuildOfTheLibraryThatHoldsThem) {
  const fs::path bottle = root / "bottles/steam";
  const fs::path steam = bottle / "drive_c/Program Files (x86)/Steam";
  const fs::path second = root / "disk/SteamLibrary";
  fs::create_directories(bottle / "dosdevices");
  // Wine finds its drives through the links in dosdevices. D:\SteamLibrary thus leads through d:
  // to the disk folder and on to the second library, outside the bottle.
  fs::create_symlink("../drive_c", bottle / "dosdevices/c:");
  fs::create_directories(second / "steamapps");
  fs::create_symlink(root / "disk", bottle / "dosdevices/d:");
  writeFile(steam / "steamapps/libraryfolders.vdf",
            "\"libraryfolders\" {\n"
            "  \"0\" { \"path\" \"C:\\\\Program Files (x86)\\\\Steam\" }\n"
            "  \"1\" { \"path\" \"D:\\\\SteamLibrary\" }\n"
            "}\n");
  // The smallest manifest needed: an app id and a build, where an empty build is the same as none.
  auto manifest = [](const std::string& id, const std::string& build) {
    return "\"AppState\" { \"appid\" \"" + id + "\" \"buildid\" \"" + build + "\" }\n";
  };
  writeFile(steam / "steamapps/appmanifest_620.acf", manifest("620", "9001"));
  writeFile(second / "steamapps/appmanifest_220.acf", manifest("220", "4242"));
  // Steam's own folder names no build for it; the second library does.
  writeFile(steam / "steamapps/appmanifest_70.acf", manifest("70", ""));
  writeFile(second / "steamapps/appmanifest_70.acf", manifest("70", "77"));
  // In both with a build: the first library's.
  writeFile(steam / "steamapps/appmanifest_10.acf", manifest("10", "1"));
  writeFile(second / "steamapps/appmanifest_10.acf", manifest("10", "2"));
  Diagnostics::Inputs in = inputs();
  in.readings.power = [] { return SystemFacts::PowerReading{}; };
  in.readings.displays = [] { return std::vector<OnlineDisplay>{}; };
  using Installed = Diagnostics::SummaryFacts::Installed;
  in.facts.installed = {
      Installed{"Portal 2", "steam:620", false, 620, "steam"},
      Installed{"Half-Life 2", "steam:220", false, 220, "steam"},
      Installed{"Half-Life", "steam:70", false, 70, "steam"},
      Installed{"Counter-Strike", "steam:10", false, 10, "steam"},
      Installed{"Unlisted", "steam:999", false, 999, "steam"},
      Installed{"Quake", "catalog:quake", true, std::nullopt, "games"},
  };
  // Steam build numbers follow the library that names one: 620 from the first, 220 from the
  // second, 70 from the second because the first has it empty, and 10 from the first of two. App
  // 999 has no manifest and goes without a build, and Quake, which has no Steam number, is told by
  // its title alone.
  EXPECT_EQ(linesOf(in, {"Installed: "}),
            (std::vector<std::string>{"Installed: Portal 2 (steam:620), Steam build 9001",
                                      "Installed: Half-Life 2 (steam:220), Steam build 4242",
                                      "Installed: Half-Life (steam:70), Steam build 77",
                                      "Installed: Counter-Strike (steam:10), Steam build 1",
                                      "Installed: Unlisted (steam:999)", "Installed: Quake"}));
}

// Counts by top folder. The empty b.log is a file without lines, so "two" has 2 files and 1 line,
// and the words take the singular at one.
TEST(DiagnosticsInputStats, CountsFilesAndLines) {
  TempDir input;
  writeFile(input / "one/a.log", "1\n2\n3\n");
  writeFile(input / "two/a.log", "1\n");
  writeFile(input / "two/b.log", "");
  EXPECT_EQ(Diagnostics::inputStats(input.path()),
            (std::vector<std::string>{"Input stats, one: 1 file, 3 lines",
                                      "Input stats, two: 2 files, 1 line"}));
}

TEST(CrashReportMatching, NamesBundlesAndEnginePaths) {
  const std::vector<std::string> prefixes = {"/data/runtimes/"};
  struct Case {
    std::string name;
    std::string head;
    bool matches;
  };
  // A report matches by the app's name, by the app's bundle prefix, or by a program path under the
  // runtimes folder. The loader's file name alone proves nothing: with /usr/bin/wine or without a
  // path it stays out. Paths are found with escaped slashes and in the older "Path:" form with a
  // trailing space.
  for (const Case& c : std::vector<Case>{
           {"Ombrel-2026-01-01-101010.ips", "", true},
           {"Other-2026-01-01-101010.ips", "", false},
           {"wine64-preloader-2026-01-01-101010.ips",
            "{}\n{\"procPath\" : \"\\/data\\/runtimes\\/w\\/bin\\/wine64-preloader\"}", true},
           {"wine64-preloader-2026-01-01-101010.ips", "{}\n{\"procPath\":\"/usr/bin/wine\"}",
            false},
           {"wine64-preloader-2026-01-01-101010.crash", "Path:   /data/runtimes/bin/wine \n", true},
           {"x.ips", "{\"bundleID\":\"" + Brand::idPrefix() + "game\"}\n", true},
           // A Wine process's report that names no program can't be told from another
           // app's Wine: it stays out, by file name and by header name alike.
           {"wine64-preloader-2026-01-01-101010.ips", "{}\n{\"pid\":7}", false},
           {"wine-2026-01-01-101010.crash", "Process: wine [7]\n", false},
           {"crash.ips", "{\"procName\":\"wineserver\"}\n", false},
       }) {
    SCOPED_TRACE(c.name + " " + c.head);
    EXPECT_EQ(CrashReports::matches(c.name, CrashReports::header(c.head),
                                    CrashReports::executablePath(c.head), {}, prefixes),
              c.matches);
  }
}

TEST(CrashReportWindow, FourteenDaysBackAndOneAhead) {
  TempDir folder;
  const Date now = Date::fromUnixSeconds(1'800'000'000);
  struct Case {
    std::string name;
    double age;
  };
  // The age is in seconds, negative for the future. Exactly 14 days is still inside and 15 days is
  // out, as are two days ahead and a hidden file; the ending counts in capitals too.
  const std::vector<Case> cases = {{"Ombrel-2026-01-01-000001.ips", 14 * 86'400},
                                   {"Ombrel-2026-01-01-000002.IPS", 60},
                                   {"Ombrel-2026-01-01-000003.ips", 15 * 86'400},
                                   {"Ombrel-2026-01-01-000004.ips", -2 * 86'400},
                                   {".Ombrel-2026-01-01-000005.ips", 60}};
  for (const Case& c : cases) {
    writeFile(folder / c.name, "x");
    setModified(folder / c.name, now.unixSeconds() - c.age);
  }
  // Newest first: the report of a minute ago comes before the one 14 days old, against the order
  // of their names.
  EXPECT_EQ(CrashReports::recentReports(folder.path(), now, 14, {}, {}),
            (std::vector<fs::path>{folder / "Ombrel-2026-01-01-000002.IPS",
                                   folder / "Ombrel-2026-01-01-000001.ips"}));
}

TEST(CrashPayloads, SavedOnceByContentAndPrunedToTwenty) {
  TempDir folder;
  const Date end = Date::fromUnixSeconds(1'800'000'000);
  const auto first = CrashReports::save("{\"a\":1}", end, folder.path());
  // The same content and end give the same path and write nothing new, which is why two events are
  // logged for three calls.
  const auto again = CrashReports::save("{\"a\":1}", end, folder.path());
  const auto other = CrashReports::save("{\"a\":2}", end, folder.path());
  ASSERT_TRUE(first && other);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  EXPECT_TRUE(first->filename().string().starts_with("20270115-080000-"));
  EXPECT_EQ(testing::loggedEvents("crash", "metrickit.saved").size(), 2u);
  // Equal content at 25 different ends makes 25 files, so the time is part of the name. With the
  // two above that is 27 files, of which 20 stay: the oldest left is number 5, 105 seconds after
  // 08:00:00, hence 080145.
  for (int i = 0; i < 25; ++i)
    CrashReports::save("{}", Date::fromUnixSeconds(1'800'000'100.0 + i), folder.path());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no set order, so the names are sorted before the first is taken as
  // the oldest.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 20u);
  EXPECT_TRUE(names.front().starts_with("20270115-080145-"));
}

TEST(CrashDumpList, TakesTheAppsOwnEntries) {
  const std::string text =
      "coredumpctl (Reading crash reports)\n"
      "[{\"time\":1800000000000000,\"pid\":7,\"exe\":\"/opt/ombrel/bin/ombrel\",\"sig\":11},"
      "{\"time\":1800000001000000,\"exe\":\"/usr/bin/other\"},{\"exe\":\"/opt/ombrel/bin/ombrel\"},"
      "3]";
  // The text may begin with a line that isn't JSON. From the list one entry remains: another
  // program's, one without a time and one that is no object are passed over. Times are in
  // microseconds.
  const auto dumps = CrashReports::parseDumpList(text, "/opt/ombrel/bin/ombrel");
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0].end.unixSeconds(), 1'800'000'000);
  EXPECT_NE(dumps[0].payload.find("\"sig\":11"), std::string::npos);
  // A message in place of a list, or a list cut off halfway, gives no dumps and no error.
  EXPECT_TRUE(CrashReports::parseDumpList("No coredumps found.\n", "/x").empty());
  EXPECT_TRUE(CrashReports::parseDumpList("[{\"time\":", "/x").empty());
}


TEST(CrashDumpList, TakesTheEnginesLoadersAsSystemReportsTheExportCarries) {
  const std::string text =
      "[{\"time\":1800000000000000,\"pid\":7,\"exe\":\"/opt/ombrel/bin/ombrel\"},"
      "{\"time\":1800000002000000,\"pid\":4242,\"sig\":11,"
      "\"exe\":\"/data/runtimes/wine-9/bin/wine64-preloader\"},"
      "{\"time\":1800000003000000,\"exe\":\"/data/runtimes/../usr/bin/bash\"},"
      "{\"time\":1800000004000000,\"exe\":\"/usr/lib/wine/wine64\"}]";
  // The path is judged after its dots are resolved: /data/runtimes/../usr/bin/bash begins with the
  // prefix but lies outside the folder. A Wine loader installed by the system isn't the engine's
  // either.
  const auto dumps = CrashReports::parseEngineDumps(text, {"/data/runtimes/"});
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0].executable, "/data/runtimes/wine-9/bin/wine64-preloader");
  EXPECT_EQ(dumps[0].end.unixSeconds(), 1'800'000'002);

  TempDir reports;
  const auto saved = CrashReports::saveReport(dumps[0], reports.path());
  ASSERT_TRUE(saved);
  // The name is made of the program, the time of the crash in UTC and the process number, so the
  // same crash leads to the same file. The second call finds it there and logs nothing.
  EXPECT_EQ(saved->filename(), "wine64-preloader-2027-01-15-080002-4242.crash");
  EXPECT_EQ(CrashReports::saveReport(dumps[0], reports.path()), saved);
  EXPECT_EQ(testing::loggedEvents("crash", "system-report.saved").size(), 1u);
  // The export judges it like any report of the engine: by its program and where it lies.
  TempDir payloads;
  // The window goes by the time of the crash and not by when the file was written: 98 seconds
  // after it the report is taken, 15 days after it no more.
  const auto copies = CrashReports::collect(Date::fromUnixSeconds(1'800'000'100), reports.path(),
                                            payloads.path(), "/data/runtimes", Redaction{});
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].path, "crash/wine64-preloader-2027-01-15-080002-4242.crash");
  EXPECT_NE(copies[0].text.find("\"sig\":11"), std::string::npos);
  // Fifteen days later it is out of the window.
  EXPECT_TRUE(CrashReports::collect(Date::fromUnixSeconds(1'800'000'002 + 15 * 86'400),
                                    reports.path(), payloads.path(), "/data/runtimes", Redaction{})
                  .empty());
}

TEST(CrashCollection, SavesTheAppsAndTheEnginesCrashesAndStopsWhenAsked) {
  std::error_code error;
  // The app's own crashes are recognised by the path of the running program, which in this test is
  // the test program, so the list has to name it.
  const std::string self = fs::read_symlink("/proc/self/exe", error).string();
  const std::string engine = (Paths::runtimes() / "wine-9/bin/wine64").string();
  const std::string list = "[{\"time\":1800000000000000,\"pid\":9,\"exe\":\"" + self +
                           "\"},{\"time\":1800000005000000,\"pid\":10,\"exe\":\"" + engine +
                           "\"}]";
  CrashReports::start([&](std::stop_token) { return std::optional<std::string>(list); });
  const fs::path report = CrashReports::systemReportsFolder() / "wine64-2027-01-15-080005-10.crash";
  // Collection runs in the background, so the test looks for the file up to 500 times, 10 ms
  // apart, which is about five seconds at most.
  for (int round = 0; round < 500 && !fs::exists(report); ++round)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  CrashReports::stop();
  EXPECT_TRUE(fs::exists(report));
  EXPECT_TRUE(fs::exists(CrashReports::payloadFolder()) &&
              !fs::is_empty(CrashReports::payloadFolder()));

  // A collector that hangs is let go at quit: stop() returns once the stop reaches it.
  std::atomic<bool> stopped = false;
  // Never gives a list and ends when it is asked to. The flag is atomic because it is set on the
  // collector's thread, and stop() has to wait for that thread: the lambda refers to a local of
  // this test.
  CrashReports::start([&](std::stop_token stop) -> std::optional<std::string> {
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stopped = true;
    return std::nullopt;
  });
  CrashReports::stop();
  EXPECT_TRUE(stopped);
}

TEST(CrashCollection, ReadsSystemdCoredumpsListWhereItIsInstalled) {
  if (!CrashReports::collector())
    GTEST_SKIP() << "coredumpctl (systemd-coredump) is not installed on this machine";
  // Whatever it holds, its answer is a list the readers take or "no coredumps".
  const std::optional<std::string> text = CrashReports::systemDumpList();
  if (text) {
    // A path that no program has, so the result is empty whatever this machine has recorded. What
    // is tested is that the real list can be read.
    const auto own = CrashReports::parseDumpList(*text, "/nonexistent/ombrel");
    EXPECT_TRUE(own.empty());
  }
  EXPECT_EQ(CrashReports::systemReports(), CrashReports::systemReportsFolder());
}

// The list as coredumpctl prints it, read through the program runner as the live collection
// reads it: the stand-in prints the fixture where this machine's journal holds no crash.
TEST(CrashCollection, ReadsCoredumpctlsListThroughTheProgramRunner) {
  TempDataRoot data;
  const fs::path fixtures = sourceDir() / "tests/fixtures/crash";
  // The second argument names the tool to run, so the test doesn't need systemd on the machine.
  const std::optional<std::string> text =
      CrashReports::systemDumpList({}, fixtures / "coredumpctl");
  ASSERT_TRUE(text);
  const auto own = CrashReports::parseDumpList(*text, "/usr/bin/ombrel");
  ASSERT_EQ(own.size(), 2u);
  // Compared with a tolerance, since a double can't hold a time of this size with its microseconds
  // exactly.
  EXPECT_NEAR(own[0].end.unixSeconds(), 1'800'000'000.123456, 1e-4);
  EXPECT_EQ(own[1].end.unixSeconds(), 1'800'000'061);
  EXPECT_NE(own[0].payload.find("\"pid\":48211"), std::string::npos);
  // A crash whose core wasn't kept is still a crash of the app.
  EXPECT_NE(own[1].payload.find("\"size\":null"), std::string::npos);
  const auto engines = CrashReports::parseEngineDumps(
      *text, {"/home/player/.local/share/Ombrel/runtimes/"});
  ASSERT_EQ(engines.size(), 1u);
  EXPECT_EQ(engines[0].executable,
            "/home/player/.local/share/Ombrel/runtimes/wine-9.0/bin/wine64-preloader");
  TempDir reports;
  const auto saved = CrashReports::saveReport(engines[0], reports.path());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->filename(), "wine64-preloader-2027-01-15-080042-48390.crash");

  // A list tool that fails gives no list, whatever it printed.
  TempDir tools;
  const fs::path failing = tools.path() / "coredumpctl";
  // Prints the same valid list as before and then exits with 1, so that the exit status alone
  // decides.
  writeFile(failing, "#!/bin/sh\ncat '" + (fixtures / "coredumpctl-list.json").string() +
                         "'\nexit 1\n");
  // The script needs the right to be executed; without it the run would fail for a different
  // reason than the one tested.
  fs::permissions(failing, fs::perms::owner_all);
  EXPECT_FALSE(CrashReports::systemDumpList({}, failing));
  // Without a tool there is nothing to run, which also gives no list.
  EXPECT_FALSE(CrashReports::systemDumpList({}, std::nullopt));
}

}  // namespace
}  // namespace ombrel::testing
