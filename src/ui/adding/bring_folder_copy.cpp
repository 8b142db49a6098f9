#include "ui/adding/bring_folder_copy.h"

#include "base/brand.h"
#include "core/app_phrase.h"

namespace ombrel::BringFolderCopy {

std::string title(const std::optional<AddGameFlow::ChosenFolder>& folder) {
  if (!folder) return "Bring games over";
  return "Bring games from " + folder->appName();
}

std::string otherWayHint() {
  return "A game installed any other way can be added from its own folder with Add a Game "
         "Folder.";
}

std::string nothingFound(const std::optional<AddGameFlow::ChosenFolder>& folder) {
  const std::string name = Brand::name;
  std::string first =
      folder ? name + " looked for Windows Steam and Battle.net games in “" + folder->folderName() +
                   "” and found none."
             : name + " looked for Windows Steam and Battle.net games and found none.";
  return Phrase::joinSentences({first, otherWayHint()});
}

std::string stoppedEarly() {
  return "This folder holds a lot, so " + std::string(Brand::name) +
         " stopped looking early. Choose a folder closer to your games to look again.";
}

std::string needsEpicStore() {
  return "Games from the Epic Games Store need that store, which " + std::string(Brand::name) +
         " doesn’t offer yet.";
}

std::vector<std::string> notes(const AddGameFlow::ChosenFolder& folder) {
  std::vector<std::string> lines;
  if (folder.partial) lines.push_back(stoppedEarly());
  if (folder.fromHeroic()) lines.push_back(needsEpicStore());
  return lines;
}

}  // namespace ombrel::BringFolderCopy
