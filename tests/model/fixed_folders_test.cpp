// Every folder the app lists, prunes, chmods or fills at a fixed place of the data root, with
// a link planted in its place (or in place of the folder above it) that leads to the player's
// own files: whatever the app does there, the player's files stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "base/brand.h"
#include "base/paths.h"
#include "base/redaction.h"
#include "core/paths.h"
#include "feed/feed_downloader.h"
#include "feed/feed_state_store.h"
#include "launch/timeline.h"
#include "model/crash_reports.h"
#include "model/diagnostics_export.h"
#include "model/game_page_facts.h"
#include "model/report_logs.h"
#include "model/tuning_sessions.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

struct FixedFolder {
  // The folder below the data root, as the app names it.
  std::string folder;
  // What the app does there; it may throw, refusing the folder.
  std::function<void()> act;
};

const std::vector<FixedFolder>& fixedFolders() {
  static const std::vector<FixedFolder> folders = {
      {"downloads/feeds",
       [] {
         FeedDownloader downloader;
         downloader.prune({}, std::chrono::system_clock::now() + std::chrono::hours(24 * 30));
       }},
      {"feeds",
       [] {
         FeedStateStore store(Paths::dataRoot() / "feeds");
         store.update("test", false, [](FeedState::State& state) { state.chosenVersion = "9.0"; });
       }},
      {"tmp/diagnostics",
       [] { DiagnosticsMailer::prepareFolder(DiagnosticsMailer::folder(), "Diagnostics.zip"); }},
      {"logs/sessions", [] { Timeline::prune(Paths::sessionLogs(), 0, std::nullopt); }},
      {"logs/sessions",
       [] {
         Timeline timeline("Game", std::nullopt, std::nullopt, Date::now(), Paths::sessionLogs(),
                           Timeline::Machine{});
         Timeline::waitForWrites();
       }},
      {"logs/frames", [] { pruneNewest(Paths::logs() / "frames", 0); }},
      {"logs/metrickit",
       [] { CrashReports::save("{\"x\":1}", Date::now(), CrashReports::payloadFolder()); }},
      {"logs/metrickit", [] { CrashReports::prune(CrashReports::payloadFolder(), 0); }},
      {"tmp/report-logs-preview",
       [] {
         ReportLogs::write({{"engine.log", "x"}, {"more/inner.log", "y"}},
                           Paths::tmp() / std::string(ReportLogs::previewFolderName));
       }},
      {"logs/perf/game-20260101-000000",
       [] { TuningSession::removeTree(Paths::logs() / "perf" / "game-20260101-000000"); }},
  };
  return folders;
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
  for (const char* name : {"letter.json", "archive.zip", "notes.txt", "a.part",
                           "20260101-000000-00000000.json"})
    testing::writeFile(folder / name, std::string("player's ") + name);
  testing::writeFile(folder / "photos" / "holiday.jpg", "jpeg");
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

TEST(FixedFolders, LinksInTheirPlaceLeaveThePlayersFilesUntouched) {
  for (const FixedFolder& fixed : fixedFolders()) {
    // The link in the folder's own place, then in place of each folder above it.
    const fs::path relative(fixed.folder);
    std::vector<fs::path> plantings;
    fs::path prefix;
    for (const fs::path& part : relative) plantings.push_back(prefix /= part);
    for (const fs::path& linked : plantings) {
      SCOPED_TRACE(fixed.folder + " with a link at " + linked.string());
      testing::TempDataRoot root;
      testing::TempDir players;
      const fs::path inside = players.path() / relative.lexically_relative(linked);
      plantPlayersFiles(inside);
      fs::create_directories((root / linked).parent_path());
      fs::create_directory_symlink(players.path(), root / linked);
      const Snapshot before = snapshot(players.path());
      try {
        fixed.act();
      } catch (const std::exception&) {
        // Refusing the folder is one sound answer.
      }
      EXPECT_EQ(snapshot(players.path()), before);
    }
  }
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
