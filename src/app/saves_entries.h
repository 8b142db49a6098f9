// The library window's ways to the save backups: File ▸ "Back Up Saves…", the palette's row
// and each game's own row open the saves sheet the settings use, which looks for saves again
// as it opens and says how its backup ended. Asking again (before the sheet opens) looks for
// saves off the main thread; the games with saves found are those the palette offers a row of
// their own.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "ui/library/palette_sheets_host.h"

namespace ombrel {

class AppModel;

namespace SavesEntries {

// Looks for saves again; the latest overview and the games with saves follow when it is in.
std::function<void()> refresher(const std::shared_ptr<AppModel>& model);
// The games whose saves the last look found and that can be backed up.
std::function<std::set<std::string>()> gamesWithSaves(const std::shared_ptr<AppModel>& model);
// The backup sheet for the palette's sheet: one game's saves, or every game's.
PaletteSheetParts::Factory backupSheet(const std::shared_ptr<AppModel>& model);

}  // namespace SavesEntries

}  // namespace ombrel
