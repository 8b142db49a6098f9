/*
 * Builds the sentences that save backup screens show, by filling localized templates with sizes,
 * places, dates and names. Small formatters for sizes, folders and days give the pieces, and the
 * sentence functions put them into their %@ slots in the order the English text uses them. Nothing
 * is stored between calls. The text depends on the arguments and on the app's language, its format
 * locale and, where no time zone is given, the system's.
 */
#include "saves/save_copy.h"

#include "base/brand.h"
#include "base/byte_count.h"
#include "base/day_formatters.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/view/facts_rows.h"

namespace ombrel {

namespace {

// Joins names with the localized list separator. The separator goes in only once some text is
// there, so an empty list gives an empty string and a single name stands alone.
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += localized(", ");
    text += name;
  }
  return text;
}

}  // namespace

std::string SaveCopy::size(std::int64_t bytes) { return ByteCount::fileText(bytes); }

// Shortens by comparing text alone, so the folder needn't exist and links aren't resolved. With
// the home folder /home/u, the folder /home/u/.local/share/App/Backups becomes "App › Backups",
// while /mnt/disk/Backups, outside the home folder, keeps all its parts: "mnt › disk › Backups".
std::string SaveCopy::place(const std::filesystem::path& folder,
                            const std::filesystem::path& home) {
  const std::string path = folder.lexically_normal().string();
  // Trailing slashes are cut because the prefixes below add their own; with two slashes in a row
  // no normalized path would start with them. A home of "/" stays as it is.
  std::string base = home.lexically_normal().string();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // A view into path, so path has to outlive the loops below; cutting the front off copies
  // nothing.
  std::string_view rest = path;
  // Where desktop applications keep their data, as the Library folder is elsewhere.
  for (const std::string& prefix : {base + "/.local/share/", base + "/"}) {
    // The longer prefix is tried first and the loop stops at the first hit. The other way round,
    // the home prefix would match first and ".local › share" would stay in the text.
    if (rest.starts_with(prefix)) {
      rest.remove_prefix(prefix.size());
      break;
    }
  }
  std::string text;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto piece = rest.substr(0, slash);
    // Skips the empty piece before a leading slash or after a trailing one, so the text never
    // starts or ends with the separator.
    if (!piece.empty()) {
      if (!text.empty()) text += " \u203a ";
      text += piece;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return text;
}

// Compares calendar days in the zone, not elapsed hours: a backup from 23:50 seen at 00:10 is
// "yesterday" after only twenty minutes. A date later than today, or one whose day can't be worked
// out, gets the day and month form.
std::string SaveCopy::dayText(Date date, Date now, bool capitalized, std::string_view timeZone) {
  const std::string zone = timeZone.empty() ? FactsRows::systemTimeZone() : std::string(timeZone);
  const std::string locale = Phrase::formatLocale();
  const std::string time = DayFormatters::format(date, {locale, zone, "jmm"});
  const auto day = FactsRows::calendarDay(date, zone);
  const auto today = FactsRows::calendarDay(now, zone);
  if (day && today && *day == *today) {
    // The capitalized and lower-case forms are separate templates, so each needs its own
    // translation.
    return localized(capitalized ? "Today at %@" : "today at %@", {}, {time});
  }
  if (day && today && *day == *today - 1) {
    return localized(capitalized ? "Yesterday at %@" : "yesterday at %@", {}, {time});
  }
  return localized("%@ at %@", {}, {DayFormatters::format(date, {locale, zone, "dMMM"}), time});
}

// One folder has its own phrase; zero takes the plural, "0 folders, ". The result ends in a full
// stop, unlike that of files, so it can't be put in the middle of a sentence.
std::string SaveCopy::folders(std::int64_t count, std::int64_t bytes) {
  const std::string counted =
      count == 1 ? localized("1 folder, ") : localized("%@ folders, ", {}, {std::to_string(count)});
  return counted + size(bytes) + ".";
}

std::string SaveCopy::files(std::int64_t count, std::int64_t bytes) {
  const std::string counted =
      count == 1 ? localized("1 file, ") : localized("%@ files, ", {}, {std::to_string(count)});
  return counted + size(bytes);
}

// The game's name is used only when the manifest has one; a removal without a name falls back to
// the general label of its reason.
std::string SaveCopy::reason(const SaveManifest& manifest) {
  if (manifest.reason == SaveBackupReason::removingGame && manifest.removedGame) {
    return localized("Before %@ was removed", {}, {*manifest.removedGame});
  }
  return label(manifest.reason);
}

// There are three cases: a removal without a game's name, a removal that names the game, and
// anything else, including no manifest, which speaks of removing the app itself.
std::string SaveCopy::environmentNote(const std::optional<SaveManifest>& manifest) {
  if (manifest && manifest->reason == SaveBackupReason::removingGame && !manifest->removedGame) {
    return localized("Every save folder in this Windows environment, from before its last game "
                     "was removed.");
  }
  // The dereference of removedGame relies on the return above, which has already taken the
  // removals without a name.
  const std::string before = manifest && manifest->reason == SaveBackupReason::removingGame
                                 ? *manifest->removedGame
                                 : std::string(Brand::name);
  return localized("Every save folder in this Windows environment, from before %@ was removed.",
                   {}, {before});
}

std::string SaveCopy::steamCloud() {
  return localized("Steam Cloud also keeps a copy of these saves.");
}

std::string SaveCopy::outside(const std::vector<std::string>& names) {
  return localized(
      "%@ in this Windows environment leads to a folder outside %@’s data folder. "
      "Saves there aren’t in these backups, and they stay when you remove %@.",
      {}, {listed(names), std::string(Brand::name), std::string(Brand::name)});
}

std::string SaveCopy::leftOut(const SaveLocation& location) {
  return localized("Left out: %@, %@. That’s more than saves usually take.", {},
                   {label(location), size(location.bytes)});
}

std::string SaveCopy::otherSaves(const std::string& title) {
  return localized("Other saves in %@", {}, {title});
}

std::string SaveCopy::leftOut(const std::string& title, const std::vector<SaveLocation>& locations) {
  std::vector<std::string> labels;
  std::int64_t bytes = 0;
  for (const auto& location : locations) {
    labels.push_back(label(location));
    // A saturating sum stays at the limit where a plain one would overflow, which is undefined for
    // signed numbers.
    bytes = ByteCount::saturatingAdd(bytes, location.bytes);
  }
  return localized("Left out of %@’s backup: %@, %@. That’s more than saves usually take, or more "
                   "files than a backup takes.",
                   {}, {title, listed(labels), size(bytes)});
}

std::string SaveCopy::coverage() {
  return localized("%@ looks in Windows’ usual save folders in each game’s environment: "
                   "Documents, Saved Games, AppData and Steam’s own save folder. Saves a game "
                   "keeps in Windows’ registry or in its own folder aren’t included.",
                   {}, {std::string(Brand::name)});
}

// Reasons without a case of their own share the general sentence, so a newly added reason still
// gets a text here.
std::string SaveCopy::backupFailed(SaveBackupReason reason) {
  switch (reason) {
    case SaveBackupReason::engineChange:
      return localized("Couldn’t back up every game’s saves before the engine change. Check the "
                       "backups folder, then use Back Up All.");
    case SaveBackupReason::windowsComponents:
      return localized("Couldn’t back up the game’s saves before installing Windows components. "
                       "Check the backups folder, then use Back Up All.");
    default:
      return localized("Couldn’t back up every game’s saves. Check the backups folder, then use "
                       "Back Up All.");
  }
}

std::string SaveCopy::stillBackingUp(SaveBackupReason reason) {
  switch (reason) {
    case SaveBackupReason::engineChange:
      return localized("Saves were still being backed up when the engine change started. The "
                       "backup keeps going.");
    case SaveBackupReason::windowsComponents:
      return localized("The game’s saves were still being backed up when the Windows components "
                       "started installing. The backup keeps going.");
    default:
      return localized("Saves are still being backed up. The backup keeps going.");
  }
}

// The sentence names the size before the place, so the arguments go in the opposite order to the
// parameters. Both are strings, and the compiler wouldn't notice a swap.
std::string SaveCopy::insideAppFolder(const std::string& placeText, const std::string& sizeText) {
  return localized("Some save folders are inside %@’s own folder, which goes to the Trash. "
                   "They’re backed up first, about %@, to %@.",
                   {}, {std::string(Brand::name), sizeText, placeText});
}

// Each %@ takes the next argument, which is why the app's name is passed twice, first and last.
std::string SaveCopy::beforeAppRemoval(const std::string& placeText, const std::string& sizeText) {
  return localized("Before anything moves, %@ backs up the save folders of every Windows "
                   "environment and their registry, about %@, to %@. That folder stays when %@ "
                   "is removed.",
                   {}, {std::string(Brand::name), sizeText, placeText, std::string(Brand::name)});
}

std::string SaveCopy::ownFolderNote() {
  return localized("Saves a game keeps in its own folder aren’t backed up.");
}

std::string SaveCopy::backedUpBeforeRemoval(const std::string& title) {
  return localized("%@’s saves were backed up before it was removed. You can restore them here.",
                   {}, {title});
}

std::string SaveCopy::bigBackup() { return localized("A backup this big takes a while."); }

std::string SaveCopy::removeWithoutBackup() {
  return localized("Remove without a backup of these saves");
}

// The folder is shown through place, so a home folder path is shortened the same way as in the
// other sentences.
std::string SaveCopy::trashRefused(const std::filesystem::path& folder,
                                   const std::filesystem::path& home) {
  // The file managers of Linux desktops show hidden folders with Ctrl+H.
  return localized("The Trash didn’t take the saves that were there, so they’re in %@. It’s a "
                   "hidden folder: in the file manager, press Ctrl+H to see it.",
                   {}, {place(folder, home)});
}

// Takes raw byte counts and formats both itself, unlike the sentences above that expect finished
// size text.
std::string SaveCopy::noRoom(std::int64_t needed, std::int64_t free) {
  return localized("There isn’t room for this backup. It needs about %@, and %@ is free. Free "
                   "some space, or pick another backups folder in Settings › Games.",
                   {}, {size(needed), size(free)});
}

}  // namespace ombrel
