/*
 * Builds the localized sentences about a chosen folder from its app name, folder name and two
 * flags, with no state kept. title and nothingFound also work without a folder, while notes needs
 * one and gathers the separate warnings.
 */
#include "ui/adding/bring_folder_copy.h"

#include "base/brand.h"
#include "core/app_phrase.h"
#include "core/localizer.h"

namespace ombrel::BringFolderCopy {

namespace {

constexpr std::string_view note = "Bringing games over from a folder";

// Wrapped in a list because localized takes its placeholder values that way.
std::vector<std::string> productName() { return {std::string(Brand::name)}; }

}  // namespace

std::string title(const std::optional<AddGameFlow::ChosenFolder>& folder) {
  if (!folder) return localized("Bring games over", note);
  return localized("Bring games from %@", note, {folder->appName()});
}

std::string otherWayHint() {
  return localized(
      "A game installed any other way can be added from its own folder with Add a Game Folder.",
      note);
}

// The values fill the two placeholders in order, product name first and folder second, so a change
// to the text must keep that order.
std::string nothingFound(const std::optional<AddGameFlow::ChosenFolder>& folder) {
  std::string first =
      folder ? localized("%@ looked for Windows Steam and Battle.net games in “%@” and found none.",
                         "The app's name, then the folder",
                         {std::string(Brand::name), folder->folderName()})
             : localized("%@ looked for Windows Steam and Battle.net games and found none.", note,
                         productName());
  return Phrase::joinSentences({first, otherWayHint()});
}

std::string stoppedEarly() {
  return localized(
      "This folder holds a lot, so %@ stopped looking early. Choose a folder closer to your games "
      "to look again.",
      note, productName());
}

std::string needsEpicStore() {
  return localized("Games from the Epic Games Store need that store, which %@ doesn’t offer yet.",
                   note, productName());
}

// The flags are independent: a partial folder from Heroic gives two lines, the early stop first,
// and a folder with neither flag gives an empty list.
std::vector<std::string> notes(const AddGameFlow::ChosenFolder& folder) {
  std::vector<std::string> lines;
  if (folder.partial) lines.push_back(stoppedEarly());
  if (folder.fromHeroic()) lines.push_back(needsEpicStore());
  return lines;
}

}  // namespace ombrel::BringFolderCopy
