#include "ui/adding/add_game_step_rules.h"

#include <algorithm>

#include "base/brand.h"
#include "base/unicode.h"
#include "core/app_phrase.h"

namespace ombrel {

namespace AddGameChooserRules {

std::vector<std::string> bringOverApps(const std::vector<ImportCandidateItem>& candidates) {
  std::vector<std::string> apps{"CrossOver"};
  for (const auto& candidate : candidates)
    if (std::find(apps.begin(), apps.end(), candidate.app) == apps.end())
      apps.push_back(candidate.app);
  return apps;
}

std::vector<ImportCandidateItem> candidatesOf(const std::vector<ImportCandidateItem>& candidates,
                                              const std::string& app) {
  std::vector<ImportCandidateItem> found;
  std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(found),
               [&](const ImportCandidateItem& candidate) { return candidate.app == app; });
  return found;
}

std::string foundText(const std::string& app, const std::vector<ImportCandidateItem>& ofApp) {
  if (ofApp.empty()) return "No games found in " + app + ".";
  std::size_t count = ofApp.size();
  std::size_t same = static_cast<std::size_t>(
      std::count_if(ofApp.begin(), ofApp.end(),
                    [](const ImportCandidateItem& candidate) { return candidate.sameVolume; }));
  std::string first = count == 1 ? "1 game found." : std::to_string(count) + " games found.";
  std::string second;
  if (same == count) {
    second = count == 1 ? " The copy shares the original’s data and takes no extra space."
                        : " Copies share the originals’ data and take no extra space.";
  } else if (count == 1) {
    second = " It’s on another volume, so copying it takes a while.";
  } else if (same > 0) {
    second = " Some are on another volume, so copying them takes a while.";
  } else {
    second = " They’re on another volume, so copying them takes a while.";
  }
  return first + second;
}

std::string bringOverSymbol(const std::string& app) {
  if (app == "CrossOver") return "arrow.down.doc";
  if (app == "Quarlo") return "tray.and.arrow.down";
  return "square.and.arrow.down.on.square";
}

bool steamIsSetUp(const std::vector<StoreItem>& stores) {
  auto steam = std::find_if(stores.begin(), stores.end(),
                            [](const StoreItem& item) { return item.store == Store::steam; });
  if (steam == stores.end()) return false;
  return !steam->state.is<StoreItem::State::NotSetUp>() &&
         !steam->state.is<StoreItem::State::SettingUp>();
}

std::string untestedFootnote() {
  return "Games " + std::string(Brand::name) + " hasn’t tested may not run. They’re marked Untested.";
}

std::string dropFootnote() {
  return "Tip: drop an installer or a game folder on the " + std::string(Brand::name) + " window.";
}

}  // namespace AddGameChooserRules

namespace AddGameDoneRules {

std::string explanation(const std::optional<GameItem::Support>& support) {
  const std::string tryOptions = "If it doesn’t start, Game Settings has options to try.";
  if (support) {
    if (const auto* compat = std::get_if<GameItem::Compat>(&*support)) {
      if (Unicode::lowercased(compat->tag) != "untested") {
        if (compat->blocksPlay) return compat->line;
        return Phrase::joinSentences({compat->line, tryOptions});
      }
    }
  }
  return Phrase::joinSentences({"It’s marked Untested until we’ve tried it.", tryOptions});
}

bool blocksPlay(const GameItem* game) {
  if (!game) return false;
  const auto* compat = std::get_if<GameItem::Compat>(&game->support);
  return compat && compat->blocksPlay;
}

bool showsPlay(const GameItem* game) {
  if (!game) return true;
  return !blocksPlay(game) && game->primary.kind != PrimaryAction::Kind::none;
}

}  // namespace AddGameDoneRules

}  // namespace ombrel
