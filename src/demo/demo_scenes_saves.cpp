/*
 * Builds the scenes of the save backup screens out of invented games, folders and backups.
 * fullScans says which saves were found, fullArchives builds backups upon those scans, and
 * overview hands both to SavesOverview::make to get what the section and the backup sheet show.
 * Each root function returns a closure that makes its data and its widget when it is called with a
 * parent, so the scenes share no changing state. The restore scene goes round the overview and
 * plans from a single archive's manifest.
 */
#include <QWidget>

#include "base/brand.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "saves/save_copy.h"
#include "saves/saves_overview.h"
#include "ui/settings/save_sheets.h"
#include "ui/settings/saves_section.h"

namespace ombrel {

namespace {

// Scans and archives are matched by these ids, so both lists must take them from here. Celeste is
// used for an archive only, which gives a game with a backup and no scan.
const GameID hadesID{"hades"};
const GameID eldenRingID{"elden-ring"};
const GameID hollowKnightID{"hollow-knight"};
const GameID palworldID{"palworld"};
const GameID celesteID{"celeste"};

SaveTarget target(const GameID& game, std::string title) {
  return SaveTarget{.game = game, .title = std::move(title), .bottle = BottleID::steam(), .prefix = "/demo"};
}

// Each folder's newest file is dated 3,600 seconds, one hour, before the demo clock. Leaving out
// sharedWith means no other game uses the folder, and restoreRoot reads that as an empty list.
SaveLocation location(SaveLocation::Kind kind, std::string path, std::int64_t files, std::int64_t bytes,
                      std::optional<std::vector<std::string>> sharedWith = std::nullopt) {
  return SaveLocation{.kind = kind,
                      .relativePath = std::move(path),
                      .files = files,
                      .bytes = bytes,
                      .newest = DemoFixtures::now().adding(-3'600),
                      .sharedWith = std::move(sharedWith)};
}

using Kind = SaveLocation::Kind;

// The games differ on purpose in what a scan can hold: Hades has a folder shared with Hades II,
// ELDEN RING has two folders and Steam Cloud, Palworld has a large folder left out, and Railway
// Simulator has no folders at all.
std::vector<SaveScan> fullScans() {
  const auto scan = [](SaveTarget target, std::vector<SaveLocation> locations,
                       std::vector<SaveLocation> leftOut, bool steamCloud) {
    // The title is copied before target is moved into the scan below. Fields are initialised in
    // order, so reading the title at the fingerprint would find a moved-from string.
    std::string fingerprint = target.title;
    return SaveScan{.target = std::move(target),
                    .locations = std::move(locations),
                    .leftOut = std::move(leftOut),
                    .steamCloud = steamCloud,
                    .fingerprint = std::move(fingerprint)};
  };
  return {
      scan(target(hadesID, "Hades"),
           {location(Kind::myGames, "users/player/Documents/My Games/Hades", 6, 2'400'000),
            location(Kind::appDataRoaming, "users/player/AppData/Roaming/Supergiant Games/Hades", 2,
                     18'000, std::vector<std::string>{"Hades II"})},
           {}, false),
      scan(target(eldenRingID, "ELDEN RING"),
           {location(Kind::steamUserdata, "Program Files (x86)/Steam/userdata/48213577/1245620", 3,
                     28'600'000),
            location(Kind::appDataRoaming, "users/steamuser/AppData/Roaming/EldenRing", 2, 28'700'000)},
           {}, true),
      scan(target(hollowKnightID, "Hollow Knight"),
           {location(Kind::appDataLocalLow, "users/player/AppData/LocalLow/Team Cherry/Hollow Knight", 9,
                     1'100'000)},
           {}, false),
      scan(target(palworldID, "Palworld"),
           {location(Kind::appDataLocal, "users/steamuser/AppData/Local/Pal", 41, 96'000'000)},
           {location(Kind::appDataLocal, "users/steamuser/AppData/Local/Pal Mods", 12, 3'400'000'000)},
           false),
      scan(target(GameID{"user:demo-sim"}, "Railway Simulator"), {}, {}, false),
  };
}

// The archives run from newest to oldest: 2 hours, 20 hours, 26 hours, 9 days and 12 days back.
// restoreRoot takes the first one as Hades's newest backup, so a new entry has to keep this order.
std::vector<SaveArchive> fullArchives(const std::vector<SaveScan>& scans) {
  const auto archive = [&](const GameID& game, std::string title, double offset,
                           SaveBackupReason reason, bool steamCloud, std::int64_t bytes,
                           SaveLocation fallback) {
    // The fallback folder stays only when no scan has the same game, as for Celeste. For Hades the
    // scan's two folders replace it, so its backup holds the same paths as the scan, the shared
    // one included.
    std::vector<SaveLocation> locations{std::move(fallback)};
    for (const auto& scan : scans) {
      if (scan.target.game == game) {
        locations = scan.locations;
        break;
      }
    }
    // The cast drops the decimals that std::to_string would print for a double. An offset of
    // -7,200 gives "-7200", so the path is /demo/Hades/-7200.zip and the fingerprint is
    // "Hades--7200.0". The offset also keeps the three Hades archives apart.
    const std::string offsetText = std::to_string(static_cast<long long>(offset));
    return SaveArchive{
        .url = std::filesystem::path("/demo") / title / (offsetText + ".zip"),
        .manifest = SaveManifest{.game = game,
                                 .title = title,
                                 .bottle = BottleID::steam(),
                                 .created = DemoFixtures::now().adding(offset),
                                 .reason = reason,
                                 .steamCloud = steamCloud,
                                 .locations = std::move(locations),
                                 .fingerprint = title + "-" + offsetText + ".0"},
        .bytes = bytes};
  };
  return {
      archive(hadesID, "Hades", -7'200, SaveBackupReason::manual, false, 1'900'000,
              location(Kind::appDataLocal, "users/player/AppData/Local/Hades", 4, 3'800'000)),
      archive(eldenRingID, "ELDEN RING", -72'000, SaveBackupReason::engineChange, true, 41'000'000,
              location(Kind::appDataLocal, "users/player/AppData/Local/ELDEN RING", 4, 82'000'000)),
      archive(hadesID, "Hades", -93'600, SaveBackupReason::engineChange, false, 1'850'000,
              location(Kind::appDataLocal, "users/player/AppData/Local/Hades", 4, 3'700'000)),
      archive(celesteID, "Celeste", -777'600, SaveBackupReason::removingGame, false, 240'000,
              location(Kind::appDataLocal, "users/player/AppData/Local/Celeste", 4, 480'000)),
      archive(hadesID, "Hades", -1'036'800, SaveBackupReason::windowsComponents, false, 1'400'000,
              location(Kind::appDataLocal, "users/player/AppData/Local/Hades", 4, 2'800'000)),
  };
}

// What the section shows over the fixtures: every game with saves or backups, or one game
// whose saves were not found. Nothing is read or written.
SavesCenter::Overview overview(bool full) {
  std::vector<SaveScan> scans;
  std::vector<SaveArchive> archives;
  if (full) {
    scans = fullScans();
    archives = fullArchives(scans);
  } else {
    // A scan with a target and no locations is the case of saves that were not found. The archives
    // stay empty too.
    scans = {SaveScan{.target = target(hollowKnightID, "Hollow Knight"), .fingerprint = "Hollow Knight"}};
  }
  // The time zone is passed by name instead of being taken from the machine.
  SavesCenter::Overview made =
      SavesOverview::make(scans, archives, SaveBackupSettings{}, DemoFixtures::now(), "UTC");
  made.folder = SaveBackupSettings::homeFolder() / ".local/share" /
                (std::string(Brand::name) + " Saves");
  // The place is worked out from the folder, so the folder has to be set first.
  made.place = SaveCopy::place(made.folder, SaveBackupSettings::homeFolder());
  return made;
}

DemoRootKind sectionRoot(bool full) {
  return DemoRootKind::content([full](QWidget* parent) -> QWidget* {
    auto* section = new SavesSection({.saves = std::make_shared<SavesCenterStandIn>(), .demo = true},
                                     parent);
    // The section is built without an overview and gets it here, before the closure hands the
    // widget over.
    section->show(overview(full));
    return section;
  });
}

DemoRootKind backUpAllRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    return new SaveBackupSheet({.game = std::nullopt, .overview = overview(true), .demo = true},
                               parent);
  });
}

// Hades's newest backup, planned from its manifest alone: a folder another game shares is
// left unticked.
DemoRootKind restoreRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    const std::vector<SaveScan> scans = fullScans();
    // This is the Hades archive from two hours back. Its locations were taken from the scan, so
    // the preview gets two folders.
    const SaveArchive archive = fullArchives(scans).front();
    SavesCenter::RestorePreview preview{.archive = archive.url};
    for (const SaveLocation& location : archive.manifest.locations) {
      // The present size is made 4,096 bytes larger than the backed-up one, so the two sides
      // differ: 2,400,000 bytes in the backup stand against 2,404,096 now.
      SavesCenter::RestoreFolder folder{.key = location.relativePath,
                                        .place = label(location),
                                        .fromBackup = SaveCopy::files(location.files, location.bytes),
                                        .now = SaveCopy::size(location.bytes + 4'096),
                                        .sharedWith = location.sharedWith.value_or(
                                            std::vector<std::string>{})};
      // A folder is ticked only when its list of other games is empty. The My Games folder is
      // ticked, and the Roaming one, shared with Hades II, is not.
      folder.include = folder.sharedWith.empty();
      preview.folders.push_back(std::move(folder));
    }
    return new SaveRestoreSheet(
        {.backup = SavesOverview::backup(archive, DemoFixtures::now(), "UTC"),
         .preview = preview,
         .demo = true},
        parent);
  });
}

}  // namespace

// The saves section of the Games pane, with backups of several games and with none.
std::vector<DemoScene> DemoScenes::saves() {
  // Only the two section scenes get the settings window named Games. The two sheets are planned
  // without a window argument.
  const auto games = DemoScene::Window::settings("Games");
  return {
      planned("saves-r2-section", {620, 820}, sectionRoot(true), DemoFixtures::baseState(), games),
      planned("saves-r2-empty", {620, 520}, sectionRoot(false), DemoFixtures::baseState(), games),
      planned("saves-r2-backup-all", {520, 600}, backUpAllRoot(), DemoFixtures::baseState()),
      planned("saves-r2-restore", {540, 680}, restoreRoot(), DemoFixtures::baseState()),
  };
}

}  // namespace ombrel
