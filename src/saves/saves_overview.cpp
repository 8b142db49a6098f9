/*
 * Joins what a scan found for each game with the archives already made, giving one list of rows
 * with its totals. The make function walks the scans first, then the archives whose game no scan
 * named, and sorts both kinds of rows together at the end. Both passes turn archives into display
 * entries through backup. Archives must arrive newest first, because their order alone decides
 * which one counts as the latest.
 */
#include "saves/saves_overview.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/collation.h"
#include "saves/save_copy.h"

namespace ombrel {

// A manifest that doesn't say whether it covers a whole environment counts as one that doesn't.
// The current time and the time zone affect only the day text.
SavesCenter::Backup SavesOverview::backup(const SaveArchive& archive, Date now,
                                          std::string_view timeZone) {
  return SavesCenter::Backup{
      .archive = archive.url,
      .game = archive.manifest.game,
      .title = archive.manifest.title,
      .created = archive.manifest.created,
      .reason = SaveCopy::reason(archive.manifest),
      .bytes = archive.bytes,
      .wholeEnvironment = archive.manifest.wholeEnvironment.value_or(false),
      .when = SaveCopy::dayText(archive.manifest.created, now, true, timeZone)};
}

SavesCenter::Overview SavesOverview::make(const std::vector<SaveScan>& scans,
                                          const std::vector<SaveArchive>& archives,
                                          const SaveBackupSettings& settings, Date now,
                                          std::string_view timeZone) {
  SavesCenter::Overview overview;
  overview.folder = settings.folderURL();
  overview.place = SaveCopy::place(overview.folder, SaveBackupSettings::homeFolder());
  overview.automatic = settings.automatic;
  overview.coverage = SaveCopy::coverage();
  // The total takes in every archive, also those of games no scan named.
  for (const auto& archive : archives) overview.backupBytes += archive.bytes;
  if (!archives.empty())
    overview.lastBackup = SaveCopy::dayText(archives.front().manifest.created, now, true, timeZone);

  // Walks all archives for each row and keeps their order, so a row's backups are newest first as
  // well.
  const auto backupsOf = [&](const GameID& game) {
    std::vector<SavesCenter::Backup> found;
    for (const auto& archive : archives)
      if (archive.manifest.game == game) found.push_back(backup(archive, now, timeZone));
    return found;
  };
  std::set<std::string> scanned;
  for (const auto& scan : scans) {
    // Recorded for every scan, so the archive pass below can't give the same game a second row.
    scanned.insert(scan.target.game.rawValue);
    // Worded as the backup's own note words it once it has left them out.
    if (scan.locations.empty() && !scan.leftOut.empty()) {
      overview.leftOut.push_back({.game = scan.target.game,
                                  .title = scan.target.title,
                                  .text = SaveCopy::leftOut(scan.target.title, scan.leftOut)});
    }
    SavesCenter::Row row{.game = scan.target.game,
                         .title = scan.target.title,
                         .summary = {},
                         .backups = backupsOf(scan.target.game),
                         .canBackUp = !scan.locations.empty()};
    // A game whose folders were all left out was found with saves: its row says what was left.
    if (scan.locations.empty() && scan.leftOut.empty() && row.backups.empty()) {
      // Such a game is counted instead of listed, as its row would have neither saves nor backups
      // nor a note on left-out folders.
      ++overview.gamesWithoutSaves;
      continue;
    }
    if (!scan.locations.empty())
      row.summary =
          SaveCopy::folders(static_cast<std::int64_t>(scan.locations.size()), scan.bytes());
    if (scan.steamCloud) row.notes.push_back(SaveCopy::steamCloud());
    if (!scan.outside.empty()) row.notes.push_back(SaveCopy::outside(scan.outside));
    for (const auto& location : scan.leftOut) row.notes.push_back(SaveCopy::leftOut(location));
    overview.rows.push_back(std::move(row));
  }
  // Backups of games no longer installed and of whole environments: one row for each key,
  // titled from its newest backup.
  std::vector<std::string> order;
  std::map<std::string, const SaveArchive*> newest;
  for (const auto& archive : archives) {
    const std::string& key = archive.manifest.game.rawValue;
    // The first archive seen for a key is its newest, so later ones are passed over. Archives of
    // A, B and A again give the order A, B, with A titled from the first.
    if (scanned.contains(key) || newest.contains(key)) continue;
    newest[key] = &archive;
    order.push_back(key);
  }
  for (const auto& key : order) {
    const SaveArchive& first = *newest[key];
    SavesCenter::Row row{.game = first.manifest.game,
                         .title = first.manifest.title,
                         .summary = {},
                         .backups = backupsOf(first.manifest.game),
                         .wholeEnvironment = SaveTargets::isEverything(key)};
    if (row.wholeEnvironment) row.summary = SaveCopy::environmentNote(first.manifest);
    overview.rows.push_back(std::move(row));
  }
  const TitleCollator collator(TitleCollator::Digits::asNumbers);
  std::vector<std::pair<std::string, SavesCenter::Row>> keyed;
  // The key is computed once for each row, not at each comparison. Reading the title beside
  // std::move is sound, since the row is moved inside emplace_back, after sortKey has returned.
  for (auto& row : overview.rows) keyed.emplace_back(collator.sortKey(row.title), std::move(row));
  // Rows with equal keys keep the order they were added in, so scanned games come before those
  // known from archives alone.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  overview.rows.clear();
  for (auto& [key, row] : keyed) overview.rows.push_back(std::move(row));
  return overview;
}

}  // namespace ombrel
