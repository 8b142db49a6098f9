// The saves list the settings window shows: one row for each game whose saves were found or
// that has backups, one for each environment with backups of its own, sorted by title as a
// file manager sorts names.
#pragma once

#include <string_view>
#include <vector>

#include "model/ports/saves_center.h"
#include "saves/save_archive.h"
#include "saves/save_settings.h"

namespace ombrel::SavesOverview {

SavesCenter::Backup backup(const SaveArchive& archive, Date now, std::string_view timeZone = {});
// Scans in library order, archives newest first.
SavesCenter::Overview make(const std::vector<SaveScan>& scans,
                           const std::vector<SaveArchive>& archives,
                           const SaveBackupSettings& settings, Date now,
                           std::string_view timeZone = {});

}  // namespace ombrel::SavesOverview
