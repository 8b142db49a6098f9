// A run report from the running model up to the loopback web service, without and with its
// logs: the logs the model gathers carry a planted home folder, user and computer names and
// machine id, and the zip the service receives holds none of them in any member's name or
// text.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "base/log.h"
#include "community/player_reports.h"
#include "core/paths.h"
#include "launch/timeline.h"
#include "model/run_report_fakes.h"
#include "model/upkeep_fixture.h"
#include "support/community_service.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackCommunityService;

// The library entry and the run question both carry this id, so the report belongs to the game
// whose logs are gathered.
constexpr std::int64_t kAppID = 570;
const std::string kMachineID = "4f1c2a9be0d34c7f9a61b2c3d4e5f607";

// A player whose home folder is not named after the login, with a full name and a computer
// name outside ASCII, as a desktop's account and settings give them.
std::shared_ptr<FakeHostNames> plantedHost() {
  // The home folder's name differs from the login, so replacing the login alone would leave the
  // paths readable. The computer name has a typographic apostrophe that the two host names lack,
  // so each form has to be found separately.
  auto host = std::make_shared<FakeHostNames>();
  host->home = "/home/marisol";
  host->user = "mquintero";
  host->full = "Marisol Núñez Quintero";
  host->computer = "Marisol’s Desk";
  host->localHost = "Marisols-Desk.local";
  host->host = "marisols-desk";
  return host;
}

// The logs as the app, Wine and the launch timelines write them, with every planted value in
// the forms they show up in.
const std::string kAppLog =
    R"({"t":"2025-03-01T10:00:00Z","lvl":"info","cat":"launch","event":"start","exe":"/home/marisol/.local/share/ombrel/bottles/games/drive_c/Games/one/one.exe"})"
    "\n"
    R"({"t":"2025-03-01T10:00:01Z","lvl":"info","cat":"launch","event":"program","detail":"Z:\\home\\marisol\\Games\\one\\one.exe for Marisol Núñez Quintero"})"
    "\n"
    R"({"t":"2025-03-01T10:00:02Z","lvl":"info","cat":"host","event":"facts","detail":"Marisol’s Desk (marisols-desk, Marisols-Desk.local) id 4f1c2a9be0d34c7f9a61b2c3d4e5f607"})"
    "\n"
    R"({"t":"2025-03-01T10:00:03Z","lvl":"info","cat":"launch","event":"escaped","detail":"\/home\/marisol\/Games"})"
    "\n";
// Each value appears in several spellings: upper case, doubled backslashes, a dashed id, a name
// with combining accents, percent encoding and registry hex. The hex value is broken by a
// backslash and a new line, so a search within single lines would miss part of it.
const std::string kSessionLog =
    "0024:err:module:import_dll Library d3d11.dll (which is needed by "
    "L\"C:\\\\users\\\\mquintero\\\\AppData\\\\Local\\\\one\\\\one.exe\") not found\n"
    "0024:fixme:file:start Z:\\home\\marisol\\Games\\one\\one.exe on MARISOLS-DESK\n"
    "wine: user mquintero (Marisol Núñez Quintero) on marisols-desk, machine "
    "4f1c2a9be0d34c7f9a61b2c3d4e5f607\n"
    "dbus: MARISOL’S DESK answered from /home/marisol/.cache\n"
    // The game's own ids, the way launchers, anti-cheats and telemetry log them.
    "0024:fixme:file:start Z:\\HOME\\MARISOL\\SAVES\\slot1.sav\n"
    "[Launcher] Logged in as kestrel_88 (region eu)\n"
    "[Cloud] owner Marisol Nu\u0301n\u0303ez Quintero, GET /sync?u=%6D%71%75%69%6E%74%65%72%6F\n"
    "[Telemetry] {\"clientId\": \"c7e1f09a-launcher\", \"deviceId\":\"3b9d2f70\"}\n"
    "[AntiCheat] hwid=9c2f4e1ab37d05c8e6f1a2b3c4d5e6f7a8b9c0d1 session 5d41402abc4b2a76b9719d911017c592\n"
    "[Online] playerid: 88412 joined lobby 77, machine 4f1c2a9b-e0d3-4c7f-9a61-b2c3d4e5f607\n"
    // Wine's registry dump of the bottle, as a game's crash handler copies it.
    "[Software\\\\Microsoft\\\\Cryptography] 1735689600\n"
    "\"MachineGuid\"=\"{6F1C2A9B-E0D3-4C7F-9A61-B2C3D4E5F607}\"\n"
    "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1735689600\n"
    "\"RegisteredOwner\"=hex(2):6d,00,71,00,75,00,69,00,6e,00,74,00,65,00,72,00,\\\n"
    "  6f,00,00,00\n"
    "\"DigitalProductId\"=\"0e5b7a1c93d24f6e8a102b3c4d5e6f70aa\"\n";
// These reach the zip through the launch timeline and not through a text log, so they test a
// separate way in for the same values.
const std::vector<std::string> kConditions = {
    "Game folder /home/marisol/Games/one on Marisol’s Desk",
    "Player mquintero (Marisol Núñez Quintero), machine 4f1c2a9be0d34c7f9a61b2c3d4e5f607",
    "Host marisols-desk, Marisols-Desk.local",
};

// Goes byte by byte, through unsigned char because std::tolower is undefined for negative values.
// In the C locale only ASCII letters change, so the bytes of accented letters must already match.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The zip's members, name to text, as libarchive reads them.
std::map<std::string, std::string> members(const std::string& zip) {
  std::map<std::string, std::string> found;
  // The deleter frees the reader on every way out of the function, and the entry pointer below
  // belongs to libarchive, so it is not freed here.
  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                archive_read_free);
  archive_read_support_format_zip(reader.get());
  EXPECT_EQ(archive_read_open_memory(reader.get(), zip.data(), zip.size()), ARCHIVE_OK);
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    std::string text;
    char buffer[4096];
    la_ssize_t got = 0;
    // A read returns 0 at the end of a member and a negative number on an error, so the check
    // after the loop tells a finished member from a damaged one.
    while ((got = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(got, 0) << archive_entry_pathname(entry);
    // Copies the name, since libarchive may reuse the entry at the next header. The map also sorts
    // the members, which the test's list of expected names relies on.
    found[archive_entry_pathname(entry)] = text;
  }
  return found;
}

class ReportLogsUpload : public testing::UpkeepTest {
 protected:
  // The order matters: the fake centre and the library file must be in place before settledModel()
  // builds the model. The report list and the log machine are set on the finished model
  // afterwards.
  ReportLogsUpload() {
    setup.ports.runReports = centre;
    LibraryEntry one = testing::addedGame("one");
    one.steamAppID = kAppID;
    writeLibrary({one});
    model = settledModel();
    // The real report client is used here, pointed at the loopback service, so the requests
    // checked below have gone over a connection and were not recorded by a fake.
    model->reportList = std::make_shared<LivePlayerReports>(
        LivePlayerReports::Service::live(service.link()), false,
        root / "community/reports-board.json", main);
    const fs::path idFile = root / "planted-machine-id";
    // The unnamed stream closes at the end of the statement, so the id is on disk before anything
    // reads the file.
    std::ofstream(idFile) << kMachineID << "\n";
    model->reportLogMachine = ReportLogs::Machine{
        .host = plantedHost(), .machineIDFile = idFile, .firmwareFolder = root / "no-firmware"};
  }

  // Answers as the question card would, and waits until the service took the report.
  RunReport reportAndWait(bool withLogs) {
    // The question is put both in the centre and in the model, since the answer is given through
    // the model while the centre keeps the report.
    centre->pending = RunQuestion{
        .context = RunContext{.gameID = "one", .steamAppID = kAppID}, .played = 600, .ended = now};
    model->runQuestion.set(centre->pending);
    const auto report = model->report("one", RunVerdict::great, "", UUID::random(), std::nullopt,
                                      false, withLogs);
    // ASSERT cannot be used in a function that returns a value, so a failed report is recorded and
    // an empty one returned before the optional is read.
    EXPECT_TRUE(report);
    if (!report) return {};
    EXPECT_EQ(report->withLogs, withLogs);
    // Sending finishes later, on its own, so the test keeps running the queued work until the
    // report is listed and nothing is left in sending. Counting requests before that could miss
    // one.
    EXPECT_TRUE(drainUntil([&] {
      const auto kept = centre->report(report->id);
      return kept && kept->listed && centre->sending.empty();
    }));
    return *report;
  }

  // Members are destroyed in reverse order, so the fixture lets go of the model before the service
  // it talks to and the centre it shares.
  std::shared_ptr<testing::FakeRunReportCenter> centre =
      std::make_shared<testing::FakeRunReportCenter>();
  LoopbackCommunityService service;
  std::shared_ptr<AppModel> model;
};

TEST_F(ReportLogsUpload, AReportGoesUpWithoutAndWithLogsAndTheZipHoldsNoPlantedValue) {
  // The paths come from the model itself, so the planted text lands in the very files it gathers
  // later.
  const std::optional<ReportLogs::Sources> sources = model->reportLogSources("one");
  ASSERT_TRUE(sources && sources->sessionLog);
  fs::create_directories(sources->appLog.parent_path());
  // Appends, because the app log may already hold lines; the session log is written afresh.
  std::ofstream(sources->appLog, std::ios::app) << kAppLog;
  fs::create_directories(sources->sessionLog->parent_path());
  std::ofstream(*sources->sessionLog) << kSessionLog;
  {
    // The block finishes the timeline before any report is made. Its record is what the zip later
    // holds as session-1.json.
    Timeline timeline("one", std::nullopt, "ombrel-9.0", now, Paths::sessionLogs(),
                      Timeline::Machine{.app = "1.4.0", .macos = "12.0", .chip = "Ryzen 7"});
    timeline.record(Timeline::Step::gameExited);
    timeline.setConditions(kConditions);
    timeline.end(Timeline::Outcome::played);
  }

  // Without logs: the report leaves alone and nothing is offered or uploaded.
  service.answer("/v1/report", {.status = 200, .body = "{}"});
  reportAndWait(false);
  ASSERT_EQ(service.count("/v1/report"), 1);
  EXPECT_FALSE(service.requests("/v1/report")[0].json()["report"].is_null());
  EXPECT_FALSE(service.requests("/v1/report")[0].json().contains("logs"));
  // The path with the closing slash matches by its beginning, since the upload id follows it,
  // while "/v1/report" counts exact matches only. That is why an upload does not raise the report
  // count.
  EXPECT_EQ(service.count("/v1/report/logs/"), 0);

  // With logs: the offer is granted and the zip goes up to its upload id.
  const std::string upload(43, 'U');
  // Replaces the earlier plain answer, so it has to be set before the second report is made. The
  // upload id in it is what the client must put at the end of the upload's path.
  service.answer("/v1/report", {.status = 200, .body = R"({"logs":{"upload":")" + upload + R"("}})"});
  service.answer("/v1/report/logs/", {.status = 200, .body = ""});
  reportAndWait(true);
  // The counts run over the whole test: two reports, but a single upload, from the second.
  ASSERT_EQ(service.count("/v1/report"), 2);
  ASSERT_EQ(service.count("/v1/report/logs/"), 1);
  const auto sent = service.requests("/v1/report/logs/").front();
  EXPECT_EQ(sent.path, "/v1/report/logs/" + upload);
  // The size announced with the report must equal the body uploaded afterwards, so the zip has to
  // be complete before the report is sent.
  const nlohmann::json offer = service.requests("/v1/report")[1].json()["logs"];
  EXPECT_EQ(offer["bytes"], static_cast<std::int64_t>(sent.body.size()));
  ASSERT_TRUE(model->reportList->thanks());
  EXPECT_EQ(model->reportList->thanks()->logs, PlayerReports::LogsOutcome::sent);

  const std::map<std::string, std::string> zip = members(sent.body);
  std::vector<std::string> names;
  for (const auto& [name, text] : zip) names.push_back(name);
  ASSERT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
  EXPECT_EQ(names, (std::vector<std::string>{"about.txt", "app.log", "game-launch.log",
                                             "session-1.json"}));
  // The logs are still the logs: what isn't private is kept.
  EXPECT_NE(zip.at("app.log").find("drive_c/Games/one/one.exe"), std::string::npos);
  // Only the private part of a line may go. The account name becomes <id> while the region stays,
  // the GUID's quotes remain, and the lobby number survives next to a player id that is removed.
  const std::string& game = zip.at("game-launch.log");
  EXPECT_NE(game.find("import_dll Library d3d11.dll"), std::string::npos);
  EXPECT_NE(game.find("Logged in as <id> (region eu)"), std::string::npos) << game;
  EXPECT_NE(game.find(R"("MachineGuid"="<id>")"), std::string::npos) << game;
  EXPECT_NE(game.find("joined lobby 77"), std::string::npos) << game;
  // Shows that the conditions did reach the zip, so finding no planted value in this member means
  // they were replaced and not simply left out.
  EXPECT_NE(zip.at("session-1.json").find("Game folder"), std::string::npos)
      << zip.at("session-1.json");

  struct Planted {
    const char* what;
    std::string value;
  };
  // Long values are listed by their first part, such as the start of the GUID or of the registry
  // hex, so a remnant is caught even if the rest was replaced. In these literals "\\" is one
  // backslash and "\\\\" is two.
  const std::vector<Planted> planted = {
      {"home folder", "/home/marisol"},
      {"home folder, slashes escaped", "\\/home\\/marisol"},
      {"home folder on Wine's Z: drive", "\\home\\marisol"},
      {"home folder on Wine's Z: drive, in JSON", "\\\\home\\\\marisol"},
      {"login name", "mquintero"},
      {"full name", "Marisol Núñez Quintero"},
      {"computer name", "Marisol’s Desk"},
      {"local host name", "Marisols-Desk.local"},
      {"host name", "marisols-desk"},
      {"machine id", kMachineID},
      {"machine id as a UUID", "4f1c2a9b-e0d3-4c7f-9a61-b2c3d4e5f607"},
      {"game account after \"Logged in as\"", "kestrel_88"},
      {"client id", "c7e1f09a"},
      {"device id", "3b9d2f70"},
      {"hardware id of 40 hex digits", "9c2f4e1ab37d05c8e6f1a2b3c4d5e6f7a8b9c0d1"},
      {"session hex id", "5d41402abc4b2a76b9719d911017c592"},
      {"player id", "88412"},
      {"Windows machine GUID", "6F1C2A9B-E0D3"},
      {"login as UTF-16 hex in the registry", "6d,00,71,00,75,00"},
      {"product id", "0e5b7a1c93d24f6e"},
      {"full name, decomposed", "Marisol Nu\u0301n\u0303ez Quintero"},
      {"login, URL-encoded", "%6D%71%75%69"},
  };
  // Both sides are put in lower case, so "MARISOLS-DESK" counts as a find for "marisols-desk".
  // Member names are searched as well as texts, because a file name could carry a value too.
  for (const Planted& p : planted) {
    const std::string value = lowered(p.value);
    for (const auto& [name, text] : zip) {
      EXPECT_EQ(lowered(name).find(value), std::string::npos)
          << p.what << " in the member name " << name;
      EXPECT_EQ(lowered(text).find(value), std::string::npos)
          << p.what << " (" << p.value << ") in " << name << ":\n"
          << text;
    }
  }
}

}  // namespace
}  // namespace ombrel
