// Every folder the app lists, prunes, chmods or fills at a fixed place of the data root, with
// a link planted in its place (or in place of the folder above it) that leads to the player's
// own files: whatever the app does there, the player's files stay as they were.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "base/brand.h"
#include "base/data_folders.h"
#include "base/paths.h"
#include "base/redaction.h"
#include "base/shell.h"
#include "base/whole_file.h"
#include "bottles/bottle.h"
#include "base/json_store.h"
#include "bottles/graphics_profile_files.h"
#include "bottles/windows_component_installer.h"
#include "bottles/windows_component_ledger.h"
#include "core/paths.h"
#include "engine/authenticode_installer.h"
#include "engine/runtime_folder.h"
#include "feed/feed_downloader.h"
#include "feed/feed_state_store.h"
#include "graphics/game_environment.h"
#include "graphics/overwatch_settings.h"
#include "launch/direct_launcher.h"
#include "launch/timeline.h"
#include "library/adding/import_leftovers.h"
#include "library/removal_guards.h"
#include "library/removal_plan.h"
#include "library/removal_run.h"
#include "library/uninstaller_lookup.h"
#include "model/crash_reports.h"
#include "model/diagnostics_export.h"
#include "model/game_page_facts.h"
#include "model/report_logs.h"
#include "model/shader_clearing.h"
#include "model/steam_store.h"
#include "model/tuning_sessions.h"
#include "platform/keychain.h"
#include "support/data_root.h"
#include "support/game_builder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The bottle (and store) the per-bottle folders are driven for.
const BottleID bottle(Store::steam);

// What the app's own code does at a folder of the data root's table. It may throw, refusing
// the folder; a read that hands back the player's file fails the test itself. Every folder is
// driven by code that writes there; a driver that only reads is marked so.
struct Driver {
  template <typename Run>
  Driver(Run driven, bool writing = true) : run(std::move(driven)), writes(writing) {}
  std::function<void()> run;
  bool writes;
};

Driver readsOnly(std::function<void()> run) { return Driver(std::move(run), false); }

// The players' settings of a game the settings backup is kept for: a users folder of a bottle
// elsewhere, so only the backup lands in the data root.
void applyOverwatchSettings() {
  testing::TempDir users;
  testing::writeFile(users / "player" / std::string(OverwatchSettings::settingsPath),
                     std::string(OverwatchSettings::section) + "\nFullScreenWidth = \"1\"\n");
  OverwatchSettings::apply(users.path(), 1920, 1080, OverwatchSettings::backupFile(Bottle(bottle)),
                           60);
}

void writeGameEnvironment() {
  GameEnvironment::write("game.exe", bottle, {{"WINENCPU", "4"}});
  GameEnvironment::write("other.exe", bottle, {});
}

// The start-up sweep of what interrupted imports left in the bottles.
void sweepImportLeftovers() { ImportSources::clearLeftovers(Paths::bottles()).join(); }

// One Windows component's installer downloaded into the cache, the server's answer made up.
void downloadComponent() {
  const WindowsComponentInstaller installer(
      WindowsComponentInstaller::cacheFolder(),
      [](const HttpRequest&, const WindowsComponentInstaller::Answer& answer, std::stop_token) {
        WindowsComponentInstaller::Body body = answer({200, "\"t\"", std::nullopt, 2});
        const std::string bytes = "MZ";
        body(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      },
      {}, {}, {}, WindowsComponentLedger::store());
  installer.download({WindowsComponent::Architecture::x86, "https://host/a.part", "a.part",
                      "Microsoft Corporation", {}, {}},
                     WindowsComponent::ID::visualC2010, 0, 1, {});
}

// A game of the bottle, for the caches kept per game.
Game gameOfTheBottle() {
  return testing::gameWith({.id = GameID{"steam:1"}, .bottle = bottle});
}

void mustNotRead(const fs::path& file) {
  if (const auto text = readWholeFileText(file, 1 << 20))
    ADD_FAILURE() << "read the player's " << file.filename() << ": " << *text;
}

// The drivers of every folder of the table, by the folder. A folder the table gains is driven
// here: the harness fails for a row with nothing to drive it and nothing below it that is.
std::map<DataFolder, std::vector<Driver>> drivers() {
  const std::string id = bottle.rawValue();
  return {
      {DataFolder::logs,
       {[] { Shell::openLog("wine.log", std::string("wine"), true); },
        [] { Shell::rotateLog("wine.log", 2); },
        [] { Shell::trimLog("wine.log", 0, 4); }}},
      {DataFolder::tmp,
       {[] {
         Removal::listUninstallers(Bottle(bottle), "/nonexistent-engine", {},
                                   {}, std::chrono::milliseconds(1));
       }}},
      {DataFolder::dxmt, {[] { DXMTConfig::withdrawMetalFX({"game.exe"}, bottle); }}},
      {DataFolder::metadata,
       {[] {
         SteamStoreWebClient client(HttpClient(HttpClient::Policy{}), "https://store.invalid",
                                    {.cacheFolder = DataFolders::path(DataFolder::metadata)});
         client.keep("letter.json", "{}");
       }}},
      {DataFolder::gameEnv, {writeGameEnvironment}},
      {DataFolder::gameEnvBottle, {writeGameEnvironment}},
      {DataFolder::settingsBackup, {applyOverwatchSettings}},
      {DataFolder::settingsBackupBottle, {applyOverwatchSettings}},
      {DataFolder::inputStats,
       {[] { DirectLauncher::clearInputStats(bottle, {}); },
        [] {
          DirectLauncher::prepareFolders(
              {{"WINEMAC_INPUT_STATS",
                (DataFolders::path(DataFolder::inputStats) / "steam-1.json").string()}});
        }}},
      {DataFolder::systemReports,
       {[] {
         CrashReports::saveReport({.payload = "{\"pid\":7}",
                                   .end = Date::now(),
                                   .executable = "/engine/bin/wine64-preloader"},
                                  CrashReports::systemReportsFolder());
       }}},
      {DataFolder::frameSummaries,
       {[] { pruneNewest(DataFolders::path(DataFolder::frameSummaries), 0); },
        [] { DirectLauncher::prepareFolders({{"DXMT_FRAME_SUMMARY_DIR", "/elsewhere"}}); }}},
      {DataFolder::sessionLogs,
       {[] { Timeline::prune(Paths::sessionLogs(), 0, std::nullopt); },
        [] {
          Timeline timeline("Game", std::nullopt, std::nullopt, Date::now(), Paths::sessionLogs(),
                            Timeline::Machine{});
          Timeline::waitForWrites();
        }}},
      {DataFolder::crashPayloads,
       {[] { CrashReports::save("{\"x\":1}", Date::now(), CrashReports::payloadFolder()); },
        [] { CrashReports::prune(CrashReports::payloadFolder(), 0); }}},
      {DataFolder::performance,
       {[] { TuningSession::removeTree(Paths::logs() / "perf" / "game-20260101-000000"); }}},
      {DataFolder::diagnostics,
       {[] { DiagnosticsMailer::prepareFolder(DiagnosticsMailer::folder(), "Diagnostics.zip"); }}},
      {DataFolder::reportPreview,
       {[] {
         ReportLogs::write({{"engine.log", "x"}, {"more/inner.log", "y"}},
                           Paths::tmp() / std::string(ReportLogs::previewFolderName));
       }}},
      {DataFolder::feedDownloads,
       {[] {
         FeedDownloader downloader;
         downloader.prune({}, std::chrono::system_clock::now() + std::chrono::hours(24 * 30));
       }}},
      {DataFolder::feeds,
       {[] {
         FeedStateStore store(DataFolders::path(DataFolder::feeds));
         store.update("test", false, [](FeedState::State& state) { state.chosenVersion = "9.0"; });
       }}},
      {DataFolder::runtimes,
       {[] {
         const RuntimeFolder runtimes = RuntimeFolder::live();
         if (auto lock = runtimes.tryLock()) runtimes.recoverLeftovers();
         runtimes.recoverLeftovers();
         EXPECT_TRUE(runtimes.installed().empty());
       }}},
      {DataFolder::downloads,
       {[] {
         // A file that is no installer is refused and removed.
         store::verifyInstaller(Store::steam, DataFolders::path(DataFolder::downloads) / "a.part",
                                Date::now());
       }}},
      {DataFolder::componentDownloads, {downloadComponent}},
      {DataFolder::bottles, {sweepImportLeftovers}},
      {DataFolder::stores,
       {[] { DirectLauncher::prepareCacheFolders(Paths::storeCache(bottle)); },
        [] { clearShaderCaches(bottle, {}); }}},
      {DataFolder::storeFolder,
       {[] { DirectLauncher::prepareCacheFolders(Paths::storeCache(bottle)); },
        [] { clearShaderCaches(bottle, {}); }}},
      {DataFolder::games, {[] { clearShaderCaches(bottle, {gameOfTheBottle()}); }}},
      {DataFolder::bottle,
       {sweepImportLeftovers,
        [] { Bottle(bottle).markSetupInProgress(); },
        [] { Bottle(bottle).markReady(); },
        [] { Bottle(bottle).clearSetupInProgress(); },
        [] {
         auto facts = std::make_shared<Removal::HostFacts>();
         facts->home = "/nonexistent-home";
         const auto useFacts = Removal::HostFacts::sharedHolder().override(facts);
         testing::TempDir trash;
         Removal::Context context;
         context.trash = [&](const FileHandle& folder, const std::string& name,
                             const EntryIdentity&, const fs::path&) -> std::optional<fs::path> {
           const FileHandle into(::open(trash.path().c_str(), O_RDONLY | O_DIRECTORY));
           if (::renameat(folder.fd(), name.c_str(), into.fd(), "bottle") != 0)
             throw std::system_error(errno, std::generic_category());
           return trash / "bottle";
         };
         RemovalPlan plan{.game = GameID{"steam:1"},
                          .title = "Game",
                          .steps = {RemovalPlan::TrashItem::of(Paths::bottle(bottle))}};
         Removal::run(plan, context);
       }}},
      {DataFolder::storeCache,
       {[] { clearShaderCaches(bottle, {}); },
        [] { DirectLauncher::prepareCacheFolders(Paths::storeCache(bottle)); },
        readsOnly([id] {
          mustNotRead(*DataFolders::path(DataFolder::storeCache, id) / "letter.json");
        })}},
      {DataFolder::community,
       {[] {
          // The store the frame-rate ledger is kept in.
          JSONStore(DataFolders::path(DataFolder::community) / "frame-rates.json")
              .save(nlohmann::json{{"schema", 1}});
        },
        readsOnly([] { mustNotRead(DataFolders::path(DataFolder::community) / "letter.json"); })}},
      {DataFolder::keychain,
       {[] {
         FileKeychain keychain(DataFolders::path(DataFolder::keychain), [](std::error_code& error) {
           return DataFolders::open(DataFolder::keychain, OwnFile::Create::yes, error);
         });
         const std::vector<std::uint8_t> key = {1, 2, 3};
         keychain.add({.service = "letter", .account = "json"}, key);
         EXPECT_NE(keychain.copyMatching({.service = "letter", .account = "json"}).data,
                   std::optional<std::vector<std::uint8_t>>(
                       std::vector<std::uint8_t>{'p', 'l', 'a', 'y', 'e', 'r'}));
       }}},
  };
}

// Driven by the code of a later folder, whose tests plant the links there.
const std::set<DataFolder> drivenLater = {
    DataFolder::hudLogs,         // the capture recorder: tests/play/capture_recorder_test.cpp
    DataFolder::tuningLogs,      // the tuning sessions: tests/play/tuning_folders_test.cpp
    DataFolder::tuningSessions,  // the same
};

// Folders whose writers still work them by path or can't be run here yet (a Wine run, the
// art and demo code above this folder's tests); each is to get a writing driver.
const std::set<DataFolder> notYetDriven = {
    DataFolder::art,  DataFolder::artIcons, DataFolder::home,
    DataFolder::registry, DataFolder::demoSteam,
};

// The table's place with the bottle filled in.
fs::path placeOf(const DataFolders::Row& row) {
  if (!DataFolders::isPerBottle(row.folder)) return fs::path(row.place);
  return DataFolders::path(row.folder, bottle.rawValue())->lexically_relative(Paths::dataRoot());
}

struct Snapshot {
  std::map<std::string, std::string> files;
  std::map<std::string, fs::perms> modes;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const fs::path& folder) {
  Snapshot taken;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), folder).string();
    taken.modes[name] = fs::symlink_status(it->path()).permissions();
    if (it->is_regular_file()) taken.files[name] = testing::readFile(it->path());
  }
  taken.modes["."] = fs::status(folder).permissions();
  return taken;
}

// The player's folder: files of every kind the app's clean-ups look for, and a folder.
void plantPlayersFiles(const fs::path& folder) {
  fs::create_directories(folder / "photos");
  // Names the clean-ups look for: the bottle's input statistics, an interrupted engine install
  // and a backup, the shader caches' entries, a keychain item.
  for (const char* name : {"letter.json", "archive.zip", "notes.txt", "a.part",
                           "20260101-000000-00000000.json", "steam-1.json", "warmed.json",
                           ".incoming-0F8FAD5B-D9CB-469F-A165-70867728950E", "letter.json.key"})
    testing::writeFile(folder / name, std::string("player's ") + name);
  testing::writeFile(folder / "photos" / "holiday.jpg", "jpeg");
  // Files by the names the app rewrites: a graphics profile with keys to withdraw, a log.
  testing::writeFile(folder / (bottle.rawValue() + ".conf"), "[game.exe]\ndxgi.metalfxDLSS = 1\n");
  testing::writeFile(folder / "wine.log", "player's log\n");
  // A bottle's set-up marker, and the leftovers of imports the start-up sweep looks for, below
  // a bottle's place and below a folder that would be a bottle.
  testing::writeFile(folder / "ombrel-setup-in-progress", "player's");
  testing::writeFile(folder / "drive_c" / "Program Files (x86)" / "Steam" / "steamapps" / "common" /
                         ".ombrel-import-theirs" / "keep.txt",
                     "player's");
  testing::writeFile(folder / "photos" / "drive_c" / "Games" / ".ombrel-copy-theirs" / "keep.txt",
                     "player's");
  for (const char* name : {"shaders", "pipelines", "steam-photos",
                           ".old-1.0-0F8FAD5B-D9CB-469F-A165-70867728950E"})
    testing::writeFile(folder / name / "keep.txt", "player's");
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

TEST(FixedFolders, EveryFolderOfTheTableIsDrivenByCodeThatWrites) {
  const auto driven = drivers();
  for (const DataFolders::Row& row : DataFolders::table()) {
    const auto found = driven.find(row.folder);
    const bool written = found != driven.end() &&
                         std::any_of(found->second.begin(), found->second.end(),
                                     [](const Driver& driver) { return driver.writes; });
    EXPECT_TRUE(written || drivenLater.contains(row.folder) || notYetDriven.contains(row.folder))
        << row.place << " has nothing that writes there";
    EXPECT_FALSE(written && notYetDriven.contains(row.folder)) << row.place << " is driven now";
  }
}

// Folders the app removes whole below a folder of the table, linked in their own place too.
const std::vector<std::pair<fs::path, std::function<void()>>> foldersBelowTheTable = {
    {"logs/perf/game-20260101-000000",
     [] { TuningSession::removeTree(Paths::logs() / "perf" / "game-20260101-000000"); }},
};

TEST(FixedFolders, LinksInTheirPlaceLeaveThePlayersFilesUntouched) {
  std::vector<std::pair<fs::path, std::function<void()>>> places = foldersBelowTheTable;
  const auto driven = drivers();
  for (const DataFolders::Row& row : DataFolders::table()) {
    const auto found = driven.find(row.folder);
    if (found == driven.end()) continue;
    for (const Driver& driver : found->second) places.emplace_back(placeOf(row), driver.run);
  }
  for (std::size_t index = 0; index < places.size(); ++index) {
    const auto& [relative, driver] = places[index];
    // The link in the folder's own place, then in place of each folder above it.
    std::vector<fs::path> plantings;
    fs::path prefix;
    for (const fs::path& part : relative) plantings.push_back(prefix /= part);
    for (const fs::path& linked : plantings) {
      SCOPED_TRACE(relative.string() + " (driver " + std::to_string(index) + ") with a link at " +
                   linked.string());
      testing::TempDataRoot root;
      testing::TempDir players;
      const fs::path inside = players.path() / relative.lexically_relative(linked);
      plantPlayersFiles(inside);
      fs::create_directories((root / linked).parent_path());
      fs::create_directory_symlink(players.path(), root / linked);
      const Snapshot before = snapshot(players.path());
      try {
        driver();
      } catch (const std::exception&) {
        // Refusing the folder is one sound answer.
      }
      EXPECT_EQ(snapshot(players.path()), before);
    }
  }
}

TEST(FixedFolders, ALinkInPlaceOfALogIsPutAsideNotAppendedTo) {
  testing::TempDataRoot root;
  testing::TempDir players;
  testing::writeFile(players / "notes.txt", "player's");
  fs::create_directories(root / "logs");
  fs::create_symlink(players / "notes.txt", root / "logs" / "wine.log");
  const std::optional<FileHandle> log = Shell::openLog("wine.log", std::string("wine"), true);
  ASSERT_TRUE(log);
  EXPECT_EQ(testing::readFile(players / "notes.txt"), "player's");
  EXPECT_FALSE(fs::is_symlink(root / "logs" / "wine.log"));
  EXPECT_NE(testing::readFile(root / "logs" / "wine.log").find("wine"), std::string::npos);
}

TEST(FixedFolders, TheirOwnFoldersStillWork) {
  testing::TempDataRoot root;
  Paths::createFolders();
  // The sessions folder is made 0700 and pruned; the preview folder filled.
  Timeline timeline("Game", std::nullopt, std::nullopt, Date::now(), Paths::sessionLogs(),
                    Timeline::Machine{});
  Timeline::waitForWrites();
  EXPECT_EQ(fs::status(Paths::sessionLogs()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(Timeline::files(Paths::sessionLogs()).size(), 1u);
  const fs::path preview = Paths::tmp() / std::string(ReportLogs::previewFolderName);
  ReportLogs::write({{"engine.log", "x"}, {"more/inner.log", "y"}}, preview);
  EXPECT_EQ(testing::readFile(preview / "more" / "inner.log"), "y");
  ASSERT_TRUE(CrashReports::save("{}", Date::now(), CrashReports::payloadFolder()));
  EXPECT_EQ(fs::status(CrashReports::payloadFolder()).permissions() & fs::perms::all,
            fs::perms::owner_all);
  testing::writeFile(DiagnosticsMailer::folder() / "old.zip", "z");
  testing::writeFile(DiagnosticsMailer::folder() / "keep.txt", "t");
  DiagnosticsMailer::prepareFolder(DiagnosticsMailer::folder(), "new.zip");
  EXPECT_EQ(testing::folderNames(DiagnosticsMailer::folder()), std::vector<std::string>{"keep.txt"});
}

TEST(FixedFolders, CrashCopiesComeOnlyFromTheAppsOwnFilesWithOneName) {
  testing::TempDataRoot root;
  Paths::createFolders();
  testing::TempDir elsewhere;
  const fs::path reports = elsewhere / "reports";
  fs::create_directories(reports);
  const std::string name = std::string(Brand::name) + "_2026-01-01-000000.ips";
  testing::writeFile(reports / name, "{\"bundleID\":\"x\"}\nreport");
  testing::writeFile(elsewhere / "secret.txt", "player's");
  fs::create_hard_link(elsewhere / "secret.txt", reports / (std::string(Brand::name) +
                                                            "_2026-01-02-000000.ips"));
  fs::create_directories(CrashReports::payloadFolder());
  testing::writeFile(CrashReports::payloadFolder() / "20260101-000000-00000000.json", "{}");
  fs::create_hard_link(elsewhere / "secret.txt",
                       CrashReports::payloadFolder() / "20260102-000000-00000000.json");
  std::vector<std::string> copied;
  for (const auto& copy : CrashReports::collect(Date::now(), reports, CrashReports::payloadFolder(),
                                                root / "runtimes", Redaction{}))
    copied.push_back(copy.path);
  EXPECT_EQ(copied, (std::vector<std::string>{"crash/" + name,
                                              "metrickit/20260101-000000-00000000.json"}));

  // The payload folder swapped for a link: nothing of what it points at is copied.
  fs::remove_all(CrashReports::payloadFolder());
  fs::create_directory_symlink(elsewhere.path(), CrashReports::payloadFolder());
  testing::writeFile(elsewhere / "20260103-000000-00000000.json", "{}");
  EXPECT_TRUE(CrashReports::collect(Date::now(), std::nullopt, CrashReports::payloadFolder(),
                                    root / "runtimes", Redaction{})
                  .empty());
}

}  // namespace
}  // namespace ombrel
