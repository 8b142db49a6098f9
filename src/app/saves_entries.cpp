#include "app/saves_entries.h"

#include <QPointer>
#include <map>
#include <optional>

#include "model/app_model.h"
#include "model/ports/saves_center.h"
#include "ui/settings/save_sheets.h"

namespace ombrel::SavesEntries {

namespace {

// What the saves centre found when last asked, per model (the app has one; tests make more).
struct Latest {
  // The model it is of: an entry whose model went is of no later one at the same address.
  std::weak_ptr<const AppModel> owner;
  std::optional<SavesCenter::Overview> overview;
  bool looking = false;
};

std::map<const AppModel*, Latest>& latest() {
  static auto* found = new std::map<const AppModel*, Latest>;
  return *found;
}

Latest& of(const std::shared_ptr<AppModel>& model) {
  Latest& entry = latest()[model.get()];
  if (entry.owner.lock() != model) entry = Latest{.owner = model, .overview = {}, .looking = false};
  return entry;
}

void lookForSaves(const std::shared_ptr<AppModel>& model) {
  if (!model || model->isDemo || !model->ports().saves) return;
  Latest& entry = of(model);
  if (entry.looking) return;
  entry.looking = true;
  const std::weak_ptr<AppModel> weak = model;
  const AppModel* key = model.get();
  model->ports().saves->lookForSaves([weak, key](SavesCenter::Overview overview) {
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held) {
      latest().erase(key);
      return;
    }
    Latest& done = of(held);
    done.looking = false;
    done.overview = std::move(overview);
    // The palette's rows and the menus are judged again with the games found.
    held->scheduleViewUpdate();
  });
}

}  // namespace

std::function<void()> refresher(const std::shared_ptr<AppModel>& model) {
  // A first look at once, so the palette knows the games with saves before it is opened.
  lookForSaves(model);
  return [weak = std::weak_ptr<AppModel>(model)] { lookForSaves(weak.lock()); };
}

std::function<std::set<std::string>()> gamesWithSaves(const std::shared_ptr<AppModel>& model) {
  return [weak = std::weak_ptr<AppModel>(model)] {
    std::set<std::string> games;
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held) return games;
    const Latest& entry = of(held);
    if (!entry.overview) return games;
    for (const SavesCenter::Row& row : entry.overview->rows)
      if (row.canBackUp && !row.wholeEnvironment) games.insert(row.game.rawValue);
    return games;
  };
}

PaletteSheetParts::Factory backupSheet(const std::shared_ptr<AppModel>& model) {
  return [weak = std::weak_ptr<AppModel>(model)](const PaletteSheet& sheet, SheetContext& made,
                                                 QWidget* host) -> QWidget* {
    const auto& asked = std::get<PaletteSheet::SaveBackup>(sheet.value);
    const std::shared_ptr<AppModel> held = weak.lock();
    SaveBackupSheet::Inputs inputs;
    if (asked.gameID) inputs.game = GameID{*asked.gameID};
    inputs.demo = !held || held->isDemo;
    if (held) {
      // The latest look, until the sheet's own one is in.
      inputs.overview = of(held).overview.value_or(SavesCenter::Overview{});
      inputs.saves = held->ports().saves;
      inputs.finished = [weak, saves = inputs.saves](const SavesCenter::Finished& result) {
        // Also where the saves centre keeps its other results; a fresh look follows.
        if (saves && !result.text.empty()) saves->showNote(result);
        lookForSaves(weak.lock());
      };
    }
    inputs.dismiss = made.dismiss;
    return new SaveBackupSheet(std::move(inputs), host);
  };
}

}  // namespace ombrel::SavesEntries
